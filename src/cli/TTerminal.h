#pragma once
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/TLogView.h"
#include "core/TMeuProgress.h"

namespace qm {

// Standard error as the CLI's window: log lines above, one status line with
// the progress rows under them (only on a terminal). Off a terminal, a line
// is written once it can no longer change, without colours. Quiet shows
// only the lines that tell of an error.
class TTerminal : public TLogView {
 public:
  explicit TTerminal(std::FILE* out, bool quiet);
  ~TTerminal() override;

  bool isTty() const { return FTty; }

  void appendLine(const TLogLine& line) override;
  void replaceLastLine(const TLogLine& line) override;
  void clear() override {}
  // Writes what is still pending and removes the status line.
  void finish();

  // One progress row of the status line (0 stage, 1 step, 2 engine).
  class Row : public TProgressView {
   public:
    Row(TTerminal& t, int index) : FTerm(t), FIndex(index) {}
    void progressChanged(const TMeuProgress& p) override { FTerm.rowChanged(FIndex, p); }

   private:
    TTerminal& FTerm;
    int FIndex;
  };
  Row& row(int i) { return FRows[i]; }

 private:
  void rowChanged(int index, const TMeuProgress& p);
  std::string render(const TLogLine& line) const;
  void clearStatus();
  void writePending();
  void drawStatus();
  int rowsOf(const TLogLine& line) const;

  std::FILE* FOut;
  bool FTty;
  bool FQuiet;
  std::mutex FMutex;
  TLogLine FPending;       // off a terminal: the last line, still open to suffixes
  bool FHasPending = false;
  int FLastRows = 1;       // terminal rows taken by the last line written
  bool FStatusShown = false;
  struct RowState {
    std::string texto;
    int cur = 0, max = 0;
    bool marquee = false;
  } FState[3];
  Row FRows[3] = {Row(*this, 0), Row(*this, 1), Row(*this, 2)};
  long long FLastDraw = 0;
};

}  // namespace qm
