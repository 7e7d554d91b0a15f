#include "cli/TTerminal.h"

#include <algorithm>
#include <chrono>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/TLogColor.h"
#include "core/TextUtils.h"

namespace qm {

namespace {
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
int termColumns(std::FILE* f) {
  winsize ws{};
  if (::ioctl(::fileno(f), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}
}  // namespace

TTerminal::TTerminal(std::FILE* out, bool quiet) : FOut(out), FTty(::isatty(::fileno(out)) != 0), FQuiet(quiet) {}

TTerminal::~TTerminal() { finish(); }

std::string TTerminal::render(const TLogLine& line) const {
  std::string s;
  for (const auto& r : line) {
    if (FTty) {
      if (r.cor == lcPreto) {
        s += "\033[39m";  // the terminal's own text colour: black may not show on a dark background
      } else {
        TRgb c = logColorRgb(r.cor);
        s += "\033[38;2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b) + "m";
      }
    }
    s += r.texto;
  }
  if (FTty) s += "\033[0m";
  return s;
}

int TTerminal::rowsOf(const TLogLine& line) const {
  std::size_t len = 0;
  for (const auto& r : line) len += text::utf8Length(r.texto);
  int cols = termColumns(FOut);
  return len == 0 ? 1 : static_cast<int>((len + static_cast<std::size_t>(cols) - 1) / static_cast<std::size_t>(cols));
}

void TTerminal::clearStatus() {
  if (FStatusShown) {
    std::fputs("\r\033[K", FOut);
    FStatusShown = false;
  }
}

void TTerminal::drawStatus() {
  if (!FTty || FQuiet) return;
  // The bar follows the finest row that has a maximum; the texts of all rows.
  const RowState* bar = nullptr;
  for (int i = 2; i >= 0 && !bar; --i)
    if (FState[i].max > 0 && !FState[i].marquee && FState[i].cur > 0) bar = &FState[i];
  std::string s = "\r\033[K";
  const int width = 20;
  int filled = bar ? static_cast<int>(static_cast<long long>(bar->cur) * width / bar->max) : 0;
  s += "[";
  for (int i = 0; i < width; ++i) s += i < filled ? "#" : "-";
  s += "] ";
  std::string texts;
  for (const auto& st : FState) {
    if (st.texto.empty()) continue;
    if (!texts.empty()) texts += " | ";
    texts += st.texto;
  }
  if (bar) texts += "  " + formatThousands(bar->cur) + " / " + formatThousands(bar->max);
  int room = termColumns(FOut) - width - 4;
  if (room < 0) room = 0;
  s += std::string(text::utf8Prefix(texts, static_cast<std::size_t>(room)));
  std::fputs(s.c_str(), FOut);
  std::fflush(FOut);
  FStatusShown = true;
}

void TTerminal::appendLine(const TLogLine& line) {
  std::lock_guard lock(FMutex);
  if (!FTty || FQuiet) {
    // A line is written once the next one starts: until then a suffix such
    // as "[FALHA]" may still change it, and decide whether a quiet run shows it.
    writePending();
    FPending = line;
    FHasPending = true;
    return;
  }
  clearStatus();
  std::fprintf(FOut, "%s\n", render(line).c_str());
  FLastRows = rowsOf(line);
  drawStatus();
}

void TTerminal::replaceLastLine(const TLogLine& line) {
  std::lock_guard lock(FMutex);
  if (!FTty || FQuiet) {
    FPending = line;
    FHasPending = true;
    return;
  }
  clearStatus();
  for (int i = 0; i < FLastRows; ++i) std::fputs("\033[1A\r\033[K", FOut);
  std::fprintf(FOut, "%s\n", render(line).c_str());
  FLastRows = rowsOf(line);
  drawStatus();
}

void TTerminal::writePending() {
  if (!FHasPending) return;
  FHasPending = false;
  // Quiet leaves out the story of the run, never what went wrong in it.
  if (FQuiet && std::none_of(FPending.begin(), FPending.end(), [](const TLogRun& r) { return r.cor == lcErro; }))
    return;
  std::fprintf(FOut, "%s\n", render(FPending).c_str());
}

void TTerminal::rowChanged(int index, const TMeuProgress& p) {
  if (!FTty || FQuiet) return;
  std::lock_guard lock(FMutex);
  RowState& st = FState[index];
  st.cur = p.CurrentValue();
  st.max = p.MaxValue();
  st.marquee = p.Marquee();
  bool textChanged = st.texto != p.Texto();
  if (textChanged) st.texto = p.Texto();
  // Redrawing on every step would cost more than the work it shows.
  long long now = nowMs();
  if (!textChanged && now - FLastDraw < 100) return;
  FLastDraw = now;
  drawStatus();
}

void TTerminal::finish() {
  std::lock_guard lock(FMutex);
  writePending();
  clearStatus();
  std::fflush(FOut);
}

}  // namespace qm
