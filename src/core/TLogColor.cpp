/*
 * Maps a log colour ordinal to a text colour and to the symbol written before the line. Values it
 * does not list get black and the small square symbol.
 */
#include "core/TLogColor.h"

namespace qm {

TRgb logColorRgb(int cor) {
  switch (cor) {
    case lcCinza: return {128, 128, 128};
    case lcErro: return {255, 0, 0};
    case lcSucesso: return {0, 128, 0};
    case lcImportante: return {0, 102, 204};
    case lcRoxo: return {128, 0, 128};
    case lcAlerta: return {204, 102, 0};
    case lcInfo: return {0, 0, 255};
    case lcAviso: return {255, 165, 0};
    case lcDebug: return {128, 0, 0};
    case lcDestaque: return {255, 0, 255};
    case lcTeal: return {0, 128, 128};
    // lcPreto has no case of its own and reaches black through this default, as do values outside
    // the enumeration.
    default: return {0, 0, 0};
  }
}

std::string_view logColorSymbol(int cor) {
  switch (cor) {
    // Only these four colours have a symbol of their own; every other value gets the square.
    case lcErro: return "\u274C ";
    case lcSucesso: return "\u2714 ";
    case lcImportante: return "\u2139\uFE0F";
    case lcAlerta: return "\u26A0\uFE0F";
    default: return "\u25AA\uFE0F ";
  }
}

}  // namespace qm
