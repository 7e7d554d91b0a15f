/*
 * Keeps one progress row's maximum, its clamped current value, the marquee flag and the text, and
 * tells the TProgressView after each change. Step, setTexto and ConfigMaxValue catch any exception
 * from the view and set gInativo. After that, they and Zerar return without doing anything.
 * ConfigAll, ConfigMarquee and Zerar let view exceptions pass through.
 */
#include "core/TMeuProgress.h"

namespace qm {

std::string formatThousands(long long v, char separator) {
  bool neg = v < 0;
  // The value is negated in unsigned arithmetic, so the most negative long long does not overflow.
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digits = std::to_string(u);
  std::string out;
  // Example: 1234567 has 7 digits, so lead is 1 and separators go before indexes 1 and 4, giving
  // "1.234.567". For 123456, lead is 0 and the only separator falls at index 3.
  int lead = static_cast<int>(digits.size() % 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (static_cast<int>(i) - lead) % 3 == 0) out += separator;
    out += digits[i];
  }
  return neg ? "-" + out : out;
}

std::string TMeuProgress::countText(char separator) const {
  return formatThousands(FCurrentValue, separator) + " / " + formatThousands(FMaxValue, separator);
}

void TMeuProgress::setCurrent(int v) {
  if (v < 0) v = 0;
  if (v > FMaxValue) v = FMaxValue;
  FCurrentValue = v;
}

void TMeuProgress::notify() {
  if (FView) FView->progressChanged(*this);
}

TMeuProgress& TMeuProgress::ConfigAll(TProgressView* view, int AMaxValue, bool AUseMarquee) {
  FView = view;
  FMaxValue = AMaxValue;
  FMarquee = AUseMarquee;
  // The view sees the new maximum with the old value first, then gets a second call at zero.
  // ConfigAll does not clear gInativo, so Zerar is skipped while the reporter is inactive.
  if (FCurrentValue > FMaxValue) FCurrentValue = FMaxValue;
  notify();
  Zerar();
  return *this;
}

TMeuProgress& TMeuProgress::ConfigMaxValue(int AMax) {
  // Once the reporter is inactive, the new maximum is not stored either.
  if (gInativo) return *this;
  FMaxValue = AMax;
  try {
    notify();
  } catch (...) {
    gInativo = true;
  }
  return *this;
}

TMeuProgress& TMeuProgress::ConfigMarquee(bool AUseMarquee) {
  FMarquee = AUseMarquee;
  // The value is clamped to the maximum only when the marquee is turned off.
  if (!FMarquee && FCurrentValue > FMaxValue) FCurrentValue = FMaxValue;
  notify();
  return *this;
}

void TMeuProgress::setTexto(std::string_view aTexto) {
  if (gInativo) return;
  FTexto.assign(aTexto);
  try {
    notify();
  } catch (...) {
    gInativo = true;
  }
}

void TMeuProgress::Step(std::string_view ATexto, int qtd) {
  if (gInativo) return;
  // qtd may be negative; setCurrent clamps the result to 0..maximum. An empty text keeps the
  // previous one.
  setCurrent(FCurrentValue + qtd);
  if (!ATexto.empty()) FTexto.assign(ATexto);
  try {
    notify();
  } catch (...) {
    gInativo = true;
  }
}

void TMeuProgress::Zerar() {
  if (gInativo) return;
  setCurrent(0);
  FTexto.clear();
  notify();
}

}  // namespace qm
