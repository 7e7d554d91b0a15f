#pragma once
#include <string>
#include <string_view>

namespace qm {

class TMeuProgress;

// What a front end implements to draw one progress row: a bar and two labels
// in the window, a status line on a terminal. Called on every change; a view
// that draws slowly should throttle itself.
class TProgressView {
 public:
  virtual ~TProgressView() = default;
  virtual void progressChanged(const TMeuProgress& p) = 0;
};

// Model of one progress row: maximum, current value (always kept within
// 0..maximum), marquee, text. The stepping operations never raise: a view
// that fails turns the reporter inactive and the work goes on.
class TMeuProgress {
 public:
  TMeuProgress& ConfigAll(TProgressView* view, int AMaxValue, bool AUseMarquee);
  TMeuProgress& ConfigMaxValue(int AMax);
  TMeuProgress& ConfigMarquee(bool AUseMarquee);
  void setTexto(std::string_view aTexto);
  void Step(std::string_view ATexto, int qtd);
  void Zerar();

  int MaxValue() const { return FMaxValue; }
  int CurrentValue() const { return FCurrentValue; }
  bool Marquee() const { return FMarquee; }
  const std::string& Texto() const { return FTexto; }
  // The count label, "1.234 / 5.000" style with the given thousands separator.
  std::string countText(char separator = '.') const;

  bool gInativo = false;

 private:
  void setCurrent(int v);
  void notify();

  TProgressView* FView = nullptr;
  int FMaxValue = 100;
  int FCurrentValue = 0;
  bool FMarquee = false;
  std::string FTexto;
};

// "#,##0": thousands grouped, at least one digit.
std::string formatThousands(long long v, char separator = '.');

}  // namespace qm
