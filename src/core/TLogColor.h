#pragma once
#include <cstdint>
#include <string_view>

namespace qm {

// Ordinals are part of the contract: callers sometimes pass them as numbers.
enum TLogColor : int {
  lcPreto = 0,
  lcCinza = 1,
  lcErro = 2,
  lcSucesso = 3,
  lcImportante = 4,
  lcRoxo = 5,
  lcAlerta = 6,
  lcInfo = 7,
  lcAviso = 8,
  lcDebug = 9,
  lcDestaque = 10,
  lcTeal = 11,
};

struct TRgb {
  std::uint8_t r, g, b;
};

// Text colour of a log colour; values outside the enumeration are black.
TRgb logColorRgb(int cor);
// Exact code points written after the time stamp; two of them carry no trailing blank.
std::string_view logColorSymbol(int cor);

}  // namespace qm
