#include "engine/readers/THtmlEntityDecoder.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/TextUtils.h"

namespace qm {

namespace {

struct TEntity {
  std::string_view name;  // with its ";", or without it for a legacy form
  char32_t first;
  char32_t second;        // 0 when the reference stands for one character
};

constexpr TEntity kEntities[] = {
#include "engine/readers/THtmlEntityTable.inc"
};

constexpr bool sortedAndUnique() {
  for (std::size_t i = 1; i < std::size(kEntities); ++i)
    if (!(kEntities[i - 1].name < kEntities[i].name)) return false;
  return true;
}
static_assert(sortedAndUnique(), "the entity table must be sorted by name for the binary search");

constexpr std::size_t longestName() {
  std::size_t n = 0;
  for (const TEntity& e : kEntities) n = std::max(n, e.name.size());
  return n;
}
constexpr std::size_t kLongest = longestName();
// The legacy names that need no ";" are all this short or shorter.
constexpr std::size_t kLongestLegacy = 6;

const TEntity* lookup(std::string_view name) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const TEntity& e, std::string_view n) { return e.name < n; });
  return it != std::end(kEntities) && it->name == name ? it : nullptr;
}

void appendEntity(std::string& out, const TEntity& e) {
  text::appendUtf8(out, e.first);
  if (e.second) text::appendUtf8(out, e.second);
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What HTML makes of the C1 control codes 80h to 9Fh in a numeric reference:
// the Windows-1252 character of that byte, which pages mean by them; the
// five codes that Windows-1252 leaves unassigned stay as they are.
constexpr char32_t kC1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

char32_t THtmlEntityDecoder::numeric(unsigned long valor) {
  if (valor == 0 || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)) return 0xFFFD;
  if (valor >= 0x80 && valor <= 0x9F) return kC1[valor - 0x80];
  return static_cast<char32_t>(valor);
}

std::string THtmlEntityDecoder::named(std::string_view nome) {
  std::string out;
  if (const TEntity* e = lookup(nome)) appendEntity(out, *e);
  return out;
}

std::string THtmlEntityDecoder::decode(std::string_view s, bool nbspAsSpace) {
  auto emit = [nbspAsSpace](std::string& out, char32_t c) { text::appendUtf8(out, nbspAsSpace && c == 0xA0 ? U' ' : c); };
  const std::size_t n = s.size();
  std::size_t amp = s.find('&');
  if (amp == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(n);
  std::size_t copiado = 0;
  while (amp != std::string_view::npos) {
    std::size_t j = amp + 1;
    std::size_t fim = 0;  // past the reference; 0 while none is found
    if (j < n && s[j] == '#') {
      std::size_t k = j + 1;
      const bool hex = k < n && (s[k] == 'x' || s[k] == 'X');
      if (hex) ++k;
      const std::size_t digitos = k;
      unsigned long valor = 0;
      for (; k < n; ++k) {
        const int d = hex ? hexDigit(s[k]) : (s[k] >= '0' && s[k] <= '9' ? s[k] - '0' : -1);
        if (d < 0) break;
        // Anything past the last code point is as invalid as the next one.
        valor = std::min<unsigned long>(valor * (hex ? 16 : 10) + static_cast<unsigned long>(d), 0x110000);
      }
      if (k > digitos) {
        if (k < n && s[k] == ';') ++k;
        out.append(s.substr(copiado, amp - copiado));
        emit(out, numeric(valor));
        fim = k;
      }
    } else {
      std::size_t k = j;
      while (k < n && k - j <= kLongest && isAlnum(s[k])) ++k;
      const TEntity* e = nullptr;
      std::size_t usado = 0;
      if (k > j && k < n && s[k] == ';' && k + 1 - j <= kLongest) {
        e = lookup(s.substr(j, k + 1 - j));
        usado = k + 1 - j;
      }
      // Otherwise the longest legacy name the letters begin with.
      for (std::size_t len = std::min(k - j, kLongestLegacy); !e && len >= 2; --len) {
        e = lookup(s.substr(j, len));
        usado = len;
      }
      if (e) {
        out.append(s.substr(copiado, amp - copiado));
        emit(out, e->first);
        if (e->second) emit(out, e->second);
        fim = j + usado;
      }
    }
    if (fim) copiado = fim;
    amp = s.find('&', fim ? fim : amp + 1);
  }
  out.append(s.substr(copiado));
  return out;
}

}  // namespace qm
