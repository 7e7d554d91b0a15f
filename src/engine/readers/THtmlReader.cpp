#include "engine/readers/THtmlReader.h"

#include <cstdint>
#include <initializer_list>
#include <unordered_map>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/readers/THtmlEntityDecoder.h"
#include "engine/readers/TPcrePattern.h"

namespace qm {

namespace {

// The patterns of the reader, compiled on first use and shared from then on.
const TPcrePattern& padraoTabela() {
  static const TPcrePattern p("(?is)<table[^>]*>.*?</table>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoLinha() {
  static const TPcrePattern p("(?is)<tr[^>]*>(.*?)</tr>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoCelula() {
  static const TPcrePattern p("(?is)<t[dh][^>]*>(.*?)</t[dh]>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoBr() {
  static const TPcrePattern p("(?i)<br\\s*/?>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoFimParagrafo() {
  static const TPcrePattern p("(?i)</p>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoScript() {
  static const TPcrePattern p("(?is)<script[^>]*>.*?</script>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoStyle() {
  static const TPcrePattern p("(?is)<style[^>]*>.*?</style>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoTag() {
  static const TPcrePattern p("<[^>]+>", TPcrePattern::kNaoVazio);
  return p;
}
const TPcrePattern& padraoLinhaEmBranco() {
  static const TPcrePattern p("^\\s+$[\\r\\n]*", TPcrePattern::kMultiLinha);
  return p;
}
const TPcrePattern& padraoQuebras() {
  static const TPcrePattern p("([\\r\\n]){2,}", TPcrePattern::kNaoVazio);
  return p;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether s holds `lit` (lower case) at i, ignoring the case of ASCII letters.
bool hasAt(std::string_view s, std::size_t i, std::string_view lit) {
  if (i > s.size() || s.size() - i < lit.size()) return false;
  for (std::size_t k = 0; k < lit.size(); ++k)
    if (lowerAscii(s[i + k]) != lit[k]) return false;
  return true;
}

// Where the matches of a pattern "<name[^>]*>.*?</closing>" can lie. A match
// ends at the first closing after its opening's ">", so none ends past the
// last closing, and none starts after the last ">" before that closing: its
// own ">" would come too late to be followed by a closing. Searching within
// these bounds finds the same matches, and a start that cannot succeed is
// never tried against the rest of the text, which on a page with an
// unclosed element would cost the whole remaining text once per candidate.
struct TBounds {
  bool any = false;
  std::size_t end = 0;        // no match ends past here
  std::size_t lastStart = 0;  // no match starts past here
};

TBounds boundsOfClosing(std::string_view s, std::initializer_list<std::string_view> closings) {
  TBounds b;
  std::size_t lastClose = 0, closeEnd = 0;
  for (std::string_view c : closings) {
    for (std::size_t p = s.size(); p > 0;) {
      p = s.rfind('<', p - 1);
      if (p == std::string_view::npos) break;
      if (hasAt(s, p, c)) {
        if (!b.any || p > lastClose) {
          lastClose = p;
          closeEnd = p + c.size();
        }
        b.any = true;
        break;
      }
    }
  }
  if (!b.any || lastClose == 0) return TBounds{};
  const std::size_t gt = s.rfind('>', lastClose - 1);
  if (gt == std::string_view::npos) return TBounds{};
  b.end = closeEnd;
  b.lastStart = gt;
  return b;
}

// Every match of `pattern` within the bounds, from left to right: the spans
// of group 0 and group `grupo`.
template <class Visit>
void eachMatch(const TPcrePattern& pattern, std::string_view s, const TBounds& b, int grupo, Visit&& visit) {
  if (!b.any) return;
  const std::string_view sub = s.substr(0, b.end);
  TPcreSpan g[2];
  std::size_t from = 0;
  while (pattern.find(sub, from, g, grupo + 1, b.lastStart)) {
    visit(g[0], g[grupo]);
    // The patterns never match the empty text; step on regardless.
    from = g[0].end > g[0].begin ? g[0].end : g[0].begin + 1;
  }
}

std::string deleteMatches(const TPcrePattern& pattern, std::string_view s, const TBounds& b) {
  std::string out;
  std::size_t copiado = 0;
  eachMatch(pattern, s, b, 0, [&](TPcreSpan m, TPcreSpan) {
    if (copiado == 0) out.reserve(s.size());
    out.append(s.substr(copiado, m.begin - copiado));
    copiado = m.end;
  });
  if (copiado == 0) return std::string(s);
  out.append(s.substr(copiado));
  return out;
}

// Tag removal: a match ends at a ">", so none ends past the last one, and
// one that starts after it can never be completed.
std::string deleteTags(std::string_view s) {
  const std::size_t gt = s.rfind('>');
  if (gt == std::string_view::npos) return std::string(s);
  return deleteMatches(padraoTag(), s, TBounds{true, gt + 1, gt});
}

// A hash of a text read backwards from its end, with ASCII letters folded, so
// that every suffix of a table's text gets its hash in one walk.
class TFoldedHash {
 public:
  void prepend(char c) {
    const std::uint64_t v = static_cast<unsigned char>(lowerAscii(c)) + 1u;
    FA = (FA * kBaseA + v) % kModA;
    FB = (FB * kBaseB + v) % kModB;
  }
  std::uint64_t value() const { return (FA << 32) | FB; }

 private:
  static constexpr std::uint64_t kModA = 2147483647u, kBaseA = 1000003u;
  static constexpr std::uint64_t kModB = 4294967291u, kBaseB = 911382323u;
  std::uint64_t FA = 0, FB = 0;
};

struct TKey {
  std::size_t size;
  std::uint64_t hash;
  bool operator==(const TKey& o) const { return size == o.size && hash == o.hash; }
};
struct TKeyHash {
  std::size_t operator()(const TKey& k) const { return std::hash<std::uint64_t>()(k.hash ^ (k.size * 0x9E3779B97F4A7C15ull)); }
};

}  // namespace

TNormalisedText THtmlReader::read(const std::string& path, TReadContext& ctx) const {
  TNormalisedText out;
  out.text = HTMLGetText(TFileText(path).LoadContent(), ctx.progress);
  return out;
}

std::string THtmlReader::HTMLGetText(std::string_view aTexto, TMeuProgress* progress) {
  struct TMarqueeOff {
    TMeuProgress* p;
    ~TMarqueeOff() {
      if (!p) return;
      try {
        p->ConfigMarquee(false);
      } catch (...) {
        // A view that cannot draw must not hide the reader's own outcome.
      }
    }
  } marqueeOff{progress};
  if (progress) {
    progress->Zerar();
    progress->setTexto(t("Obtendo conteúdo..."));
    progress->ConfigMaxValue(1);
  }
  std::string texto = HTMLTablesToCSV(aTexto);
  texto = padraoBr().replaceAll(texto, "\r\n");
  texto = padraoFimParagrafo().replaceAll(texto, "\r\n");
  texto = deleteMatches(padraoScript(), texto, boundsOfClosing(texto, {"</script>"}));
  texto = deleteMatches(padraoStyle(), texto, boundsOfClosing(texto, {"</style>"}));
  texto = deleteTags(texto);
  texto = THtmlEntityDecoder::decode(texto, true);
  texto = padraoLinhaEmBranco().replaceAll(texto, "");
  texto = padraoQuebras().replaceAll(texto, "\r\n");
  return std::string(text::trim(texto));
}

// Each table text is replaced, wherever it occurs and in any letter case, by
// the block of the last table of the page with that text; the tables are
// numbered from the last (1) to the first. Done in one pass over the page:
// an occurrence of a table's text is either one of the tables found or the
// tail of one (a table that holds the start of another ends at the inner
// one's "</table>"), so each table found gives way to the block that the
// replacement made first reaches there — that of the latest table among its
// own text and its tails — with the part before that tail left as it was.
std::string THtmlReader::HTMLTablesToCSV(std::string_view aTexto) {
  struct TTabela {
    TPcreSpan span;
    int classe = -1;
  };
  std::vector<TTabela> tabelas;
  eachMatch(padraoTabela(), aTexto, boundsOfClosing(aTexto, {"</table>"}), 0,
            [&](TPcreSpan m, TPcreSpan) { tabelas.push_back({m, -1}); });
  if (tabelas.empty()) return std::string(aTexto);

  // Tables of the same text, ignoring case, form one class; the class keeps
  // its first table's text to compare with and its last table's index.
  struct TClasse {
    std::size_t primeira, ultima;
  };
  std::vector<TClasse> classes;
  std::unordered_map<TKey, std::vector<int>, TKeyHash> porChave;
  auto texto = [&](std::size_t i) { return aTexto.substr(tabelas[i].span.begin, tabelas[i].span.size()); };
  auto classeDe = [&](const TKey& k, std::string_view t) {
    auto it = porChave.find(k);
    if (it != porChave.end())
      for (int c : it->second)
        if (text::equalsIgnoreCaseAscii(texto(classes[c].primeira), t)) return c;
    return -1;
  };
  struct TCauda {
    std::size_t tabela, inicio;
    TKey chave;
  };
  std::vector<TCauda> caudas;
  for (std::size_t i = 0; i < tabelas.size(); ++i) {
    const TPcreSpan m = tabelas[i].span;
    TFoldedHash h;
    for (std::size_t p = m.end; p-- > m.begin;) {
      h.prepend(aTexto[p]);
      if (p > m.begin && aTexto[p] == '<' && hasAt(aTexto, p, "<table")) caudas.push_back({i, p, {m.end - p, h.value()}});
    }
    const TKey k{m.size(), h.value()};
    int c = classeDe(k, texto(i));
    if (c < 0) {
      c = static_cast<int>(classes.size());
      classes.push_back({i, i});
      porChave[k].push_back(c);
    }
    classes[c].ultima = i;
    tabelas[i].classe = c;
  }

  std::vector<std::size_t> corte(tabelas.size());
  std::vector<int> escolhida(tabelas.size());
  for (std::size_t i = 0; i < tabelas.size(); ++i) {
    corte[i] = tabelas[i].span.begin;
    escolhida[i] = tabelas[i].classe;
  }
  for (const TCauda& c : caudas) {
    const int k = classeDe(c.chave, aTexto.substr(c.inicio, tabelas[c.tabela].span.end - c.inicio));
    if (k >= 0 && classes[k].ultima > classes[escolhida[c.tabela]].ultima) {
      escolhida[c.tabela] = k;
      corte[c.tabela] = c.inicio;
    }
  }

  std::vector<std::string> blocos(classes.size());
  std::string out;
  out.reserve(aTexto.size());
  std::size_t copiado = 0;
  for (std::size_t i = 0; i < tabelas.size(); ++i) {
    std::string& bloco = blocos[escolhida[i]];
    if (bloco.empty()) {
      const std::size_t ultima = classes[escolhida[i]].ultima;
      bloco = "##table" + std::to_string(tabelas.size() - ultima) + "\r\n" + HTMLTableToCSV(texto(ultima)) + "\r\n##/";
    }
    // The block's markers stand on lines of their own even where the page
    // runs text up to the table or on from it: glued to a word, "##table1"
    // would be no marker and "##/" would open a table of its own. The
    // breaks added where the page had them already are merged away below.
    out.append(aTexto.substr(copiado, corte[i] - copiado));
    out.append("\r\n");
    out.append(bloco);
    out.append("\r\n");
    copiado = tabelas[i].span.end;
  }
  out.append(aTexto.substr(copiado));
  return out;
}

std::string THtmlReader::HTMLTableToCSV(std::string_view aTabela) {
  std::string out;
  eachMatch(padraoLinha(), aTabela, boundsOfClosing(aTabela, {"</tr>"}), 1, [&](TPcreSpan, TPcreSpan g) {
    const std::string_view linha = aTabela.substr(g.begin, g.size());
    std::string campos;
    int i = 0;
    eachMatch(padraoCelula(), linha, boundsOfClosing(linha, {"</td>", "</th>"}), 1, [&](TPcreSpan, TPcreSpan c) {
      if (i++ > 0) campos += ';';
      const std::string valor = HTMLDecodeEntities(linha.substr(c.begin, c.size()));
      const std::string_view v = text::trim(valor);
      if (!v.empty()) {
        campos += '"';
        campos.append(v);
        campos += '"';
      }
    });
    if (!campos.empty()) {
      out += campos;
      out += "\r\n";
    }
  });
  return out;
}

// The references a cell's text is cleared of before it becomes a field.
std::string THtmlReader::HTMLDecodeEntities(std::string_view aTexto) {
  struct TRef {
    std::string_view ref, by;
  };
  static constexpr TRef kRefs[] = {
      {"&aacute;", "\xC3\xA1"}, {"&eacute;", "\xC3\xA9"}, {"&iacute;", "\xC3\xAD"}, {"&oacute;", "\xC3\xB3"},
      {"&uacute;", "\xC3\xBA"}, {"&agrave;", "\xC3\xA0"}, {"&egrave;", "\xC3\xA8"}, {"&igrave;", "\xC3\xAC"},
      {"&ograve;", "\xC3\xB2"}, {"&ugrave;", "\xC3\xB9"}, {"&acirc;", "\xC3\xA2"},  {"&ecirc;", "\xC3\xAA"},
      {"&icirc;", "\xC3\xAE"},  {"&ocirc;", "\xC3\xB4"},  {"&ucirc;", "\xC3\xBB"},  {"&atilde;", "\xC3\xA3"},
      {"&otilde;", "\xC3\xB5"}, {"&ccedil;", "\xC3\xA7"}, {"&Aacute;", "\xC3\x81"}, {"&Eacute;", "\xC3\x89"},
      {"&Iacute;", "\xC3\x8D"}, {"&Oacute;", "\xC3\x93"}, {"&Uacute;", "\xC3\x9A"}, {"&Ccedil;", "\xC3\x87"},
      {"&nbsp;", " "}};
  // References never overlap one another (each is "&", letters, ";") and
  // what replaces them holds no "&", so one pass gives what replacing them
  // one after the other would.
  std::size_t amp = aTexto.find('&');
  if (amp == std::string_view::npos) return std::string(aTexto);
  std::string out;
  out.reserve(aTexto.size());
  std::size_t copiado = 0;
  while (amp != std::string_view::npos) {
    std::size_t fim = amp + 1;
    for (const TRef& r : kRefs)
      if (aTexto.compare(amp, r.ref.size(), r.ref) == 0) {
        out.append(aTexto.substr(copiado, amp - copiado));
        out.append(r.by);
        copiado = fim = amp + r.ref.size();
        break;
      }
    amp = aTexto.find('&', fim);
  }
  out.append(aTexto.substr(copiado));
  return out;
}

}  // namespace qm
