#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/TLogColor.h"
#include "core/TLogView.h"

namespace qm {

// The activity-log writer: the only way the program writes to the log.
// It builds each line (stamp, symbol, text), keeps the suffix state of the
// last line, and hands finished lines to the bound view.
class TMemoLog {
 public:
  using Clock = std::function<std::string()>;  // "hh:nn" of now

  TMemoLog() = default;
  explicit TMemoLog(TLogView* view) : FLogMemo(view) {}

  void bind(TLogView* view) { FLogMemo = view; }
  TLogView* view() const { return FLogMemo; }
  // Tests pin the time stamp.
  void setClock(Clock clock) { FClock = std::move(clock); }

  void LogAdd(int Cor, std::string_view Texto, bool showTime = true);
  void LogExtra(int Cor, std::string_view Texto, bool Incrementar);
  void LogExtraOK() { LogExtra(lcSucesso, "[OK]", false); }
  void LogExtraFALHA() { LogExtra(lcErro, "[FALHA]", false); }
  void LogLinha() { LogAdd(lcPreto, "", false); }
  void LogClear();

  // The text of a new line: "hh:nn", blank, symbol, blank, text.
  static std::string formatLine(std::string_view stamp, int cor, std::string_view texto);
  static std::string currentStamp();

  // Error lines and error suffixes written so far; a clear of the view does
  // not undo them, so a front end can tell that a run went wrong.
  int errorCount() const { return FErrors.load(); }

  bool gLogExtra = false;
  std::string gLogValue;

 private:
  TLogView* FLogMemo = nullptr;
  Clock FClock;
  TLogLine FLast;
  bool FHasLines = false;
  std::mutex FMutex;  // a run on a worker thread and the window may both write
  std::atomic<int> FErrors{0};
};

}  // namespace qm
