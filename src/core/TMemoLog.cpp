/*
 * Writes log lines to the bound TLogView under a mutex, and keeps the last line as coloured runs
 * so that LogExtra can add suffixes to it through replaceLastLine. LogAdd starts a new line and
 * resets the suffix state. LogExtra needs a line written since the last clear.
 */
#include "core/TMemoLog.h"

#include <ctime>
#include <stdexcept>

#include "core/TIdiomaCaptions.h"

namespace qm {

std::string TMemoLog::currentStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  // "hh:nn" is 5 characters plus the terminator, since tm_hour stays within 0..23.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tmv.tm_hour, tmv.tm_min);
  return buf;
}

std::string TMemoLog::formatLine(std::string_view stamp, int cor, std::string_view texto) {
  std::string s;
  std::string_view sym = logColorSymbol(cor);
  s.reserve(stamp.size() + sym.size() + texto.size() + 2);
  // Example: stamp "09:05", lcErro, text "x" gives "09:05 ❌  x", with two blanks because that
  // symbol carries its own trailing blank.
  s.append(stamp).append(" ").append(sym).append(" ").append(texto);
  return s;
}

void TMemoLog::LogAdd(int Cor, std::string_view Texto, bool showTime) {
  std::lock_guard lock(FMutex);
  if (!FLogMemo) throw std::runtime_error(t("Erro ao acessar o painel de Log"));
  // Clearing the flag makes the next LogExtra take this new line as its base.
  gLogExtra = false;
  // A colour out of range becomes black, so it never counts as an error.
  int cor = (Cor >= lcPreto && Cor <= lcTeal) ? Cor : lcPreto;
  if (cor == lcErro) ++FErrors;
  std::string line = showTime ? formatLine(FClock ? FClock() : currentStamp(), cor, Texto) : std::string(Texto);
  FLast = {TLogRun{std::move(line), cor}};
  FHasLines = true;
  FLogMemo->appendLine(FLast);
}

void TMemoLog::LogExtra(int Cor, std::string_view Texto, bool Incrementar) {
  std::lock_guard lock(FMutex);
  if (!FLogMemo) throw std::runtime_error(t("Erro ao acessar o painel de Log"));
  int cor = (Cor >= lcPreto && Cor <= lcTeal) ? Cor : lcPreto;
  if (cor == lcErro) ++FErrors;
  // Errors are counted even when there is no line to attach the suffix to.
  if (!FHasLines) return;
  if (!gLogExtra) {
    gLogValue.clear();
    // The base is the concatenation of every run of the last line at the first LogExtra after it
    // was written.
    for (const auto& r : FLast) gLogValue += r.texto;
    gLogExtra = true;
  }
  // Example: after "Copying" and then LogExtraOK, the line becomes "Copying" followed by " [OK]".
  // When Incrementar is true, each suffix is added after the previous ones instead.
  if (!Incrementar) {
    // Only the most recent suffix stays; the base keeps its own colour.
    int baseCor = FLast.empty() ? lcPreto : FLast.front().cor;
    FLast = {TLogRun{gLogValue, baseCor}};
  }
  FLast.push_back(TLogRun{" " + std::string(Texto), cor});
  FLogMemo->replaceLastLine(FLast);
}

void TMemoLog::LogClear() {
  std::lock_guard lock(FMutex);
  if (!FLogMemo) return;
  // Once this is cleared, LogExtra does nothing until LogAdd writes a new line. The error count is
  // kept.
  FHasLines = false;
  FLast.clear();
  FLogMemo->clear();
}

}  // namespace qm
