#include "engine/readers/TXMLParser.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/readers/TColumnNames.h"
#include "engine/readers/TPcrePattern.h"

namespace qm {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// What a "<" opens, read the same way wherever the scan meets it. Texto is a
// "<" that opens nothing: a bare one in a value ("a < b").
enum class TMarca { Instrucao, Comentario, CData, Declaracao, Fim, Inicio, Texto };

bool startsWith(std::string_view s, std::size_t at, std::string_view what) {
  return s.size() - at >= what.size() && s.compare(at, what.size(), what) == 0;
}

bool startsWithIgnoringCase(std::string_view s, std::size_t at, std::string_view what) {
  return s.size() - at >= what.size() && text::equalsIgnoreCaseAscii(s.substr(at, what.size()), what);
}

// Whether "http:" stands anywhere in s, in any case.
bool holdsHttp(std::string_view s) {
  for (std::size_t c = s.find(':'); c != npos; c = s.find(':', c + 1))
    if (c >= 4 && text::equalsIgnoreCaseAscii(s.substr(c - 4, 4), "http")) return true;
  return false;
}

// Past the end of "what" from `from` on, or npos.
std::size_t after(std::string_view s, std::size_t from, std::string_view what) {
  const std::size_t at = s.find(what, from);
  return at == npos ? npos : at + what.size();
}

// The document type runs to its ">", its internal subset included: quoted
// literals and comments in it may hold "]" and ">".
std::size_t afterDoctype(std::string_view s, std::size_t from) {
  bool subset = false;
  for (std::size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      i = s.find(c, i + 1);
      if (i == npos) return npos;
    } else if (subset && startsWith(s, i, "<!--")) {
      i = s.find("-->", i + 4);
      if (i == npos) return npos;
      i += 2;
    } else if (c == '[') {
      subset = true;
    } else if (c == ']') {
      subset = false;
    } else if (c == '>' && !subset) {
      return i + 1;
    }
  }
  return npos;
}

// Whether a tag's name may begin with c: a letter, "_", ":" or any byte of
// a character beyond ASCII.
bool comecaNome(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

// A start or closing tag at `at`, or a bare "<". A tag begins with a name
// and runs to its ">" (one inside an attribute's quotes included); a "<"
// that no name follows, or that meets another "<" before its ">", is text
// written without its entity: were it a tag, it would hide the closing tag
// after it and take the element's end, and the record around it, with it.
std::size_t fimDaTag(std::string_view s, std::size_t at, TMarca& marca) {
  const bool fim = startsWith(s, at, "</");
  const std::size_t nome = at + (fim ? 2 : 1);
  marca = TMarca::Texto;
  if (nome >= s.size() || !comecaNome(s[nome])) return at + 1;
  for (std::size_t i = nome + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '>') {
      marca = fim ? TMarca::Fim : TMarca::Inicio;
      return i + 1;
    }
    if (c == '<') return at + 1;
    if (!fim && (c == '"' || c == '\'')) {
      // An attribute's value, when an "=" stands before the quote.
      std::size_t k = i;
      while (k > nome && static_cast<unsigned char>(s[k - 1]) <= ' ') --k;
      if (k > nome && s[k - 1] == '=') {
        const std::size_t fecha = s.find(c, i + 1);
        if (fecha == npos) return at + 1;
        i = fecha;
      }
    }
  }
  // No ">" at all: the tag never ends, as a truncated document's last one.
  marca = fim ? TMarca::Fim : TMarca::Inicio;
  return npos;
}

// What the "<" at `at` opens and where it ends (past its last character),
// npos when it never ends.
std::size_t fimDaMarca(std::string_view s, std::size_t at, TMarca& marca) {
  if (startsWith(s, at, "<?")) {
    marca = TMarca::Instrucao;
    return after(s, at + 2, "?>");
  }
  if (startsWith(s, at, "<!--")) {
    marca = TMarca::Comentario;
    return after(s, at + 4, "-->");
  }
  if (startsWith(s, at, "<![CDATA[")) {
    marca = TMarca::CData;
    return after(s, at + 9, "]]>");
  }
  if (startsWithIgnoringCase(s, at, "<!DOCTYPE")) {
    marca = TMarca::Declaracao;
    return afterDoctype(s, at + 9);
  }
  if (startsWith(s, at, "<!")) {
    marca = TMarca::Declaracao;
    return after(s, at + 2, ">");
  }
  return fimDaTag(s, at, marca);
}

// Decodes the five predefined entities and numeric character references of
// base[from, to) in one pass ("&amp;lt;" gives "&lt;"), writing at base + w
// (w <= from) and giving where the writing ended; anything else is kept as
// written. A reference is never shorter than what it stands for, so the
// writing never overtakes the reading: a value is decoded where it lies.
std::size_t decodeInPlace(char* base, std::size_t from, std::size_t to, std::size_t w) {
  const std::string_view s(base, to);
  auto keep = [&](std::size_t b, std::size_t n) {
    if (w != b) std::memmove(base + w, base + b, n);
    w += n;
  };
  for (std::size_t amp = s.find('&', from); amp != npos; amp = s.find('&', from)) {
    keep(from, amp - from);
    from = amp + 1;
    const std::size_t semi = s.substr(0, std::min(s.size(), amp + 12)).find(';', amp + 1);
    if (semi == npos) {
      base[w++] = '&';
      continue;
    }
    const std::string_view ref = s.substr(amp + 1, semi - amp - 1);
    const char named = ref == "lt" ? '<' : ref == "gt" ? '>' : ref == "amp" ? '&' : ref == "quot" ? '"' : ref == "apos" ? '\'' : 0;
    if (named) {
      base[w++] = named;
      from = semi + 1;
      continue;
    }
    if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      std::uint32_t cp = 0;
      bool ok = ref.size() > (hex ? 2u : 1u);
      for (std::size_t i = hex ? 2 : 1; ok && i < ref.size(); ++i) {
        const char c = ref[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        ok = d >= 0 && cp <= 0x10FFFF;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d < 0 ? 0 : d);
      }
      if (ok && cp != 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        char utf8[4];
        std::size_t n = 0;
        if (cp < 0x80) {
          utf8[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
          utf8[n++] = static_cast<char>(0xC0 | (cp >> 6));
          utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          utf8[n++] = static_cast<char>(0xE0 | (cp >> 12));
          utf8[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          utf8[n++] = static_cast<char>(0xF0 | (cp >> 18));
          utf8[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          utf8[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        std::memcpy(base + w, utf8, n);
        w += n;
        from = semi + 1;
        continue;
      }
    }
    base[w++] = '&';
  }
  keep(from, to - from);
  return w;
}

// Where each closing tag stands, by the exact text between "</" and ">",
// found once for the whole text: an element's end is then looked up instead
// of searched for, and tags inside comments and CDATA are not taken.
class TFechamentos {
 public:
  explicit TFechamentos(std::string_view s) {
    for (std::size_t p = s.find('<'); p != npos; p = s.find('<', p)) {
      TMarca marca;
      const std::size_t fim = fimDaMarca(s, p, marca);
      if (fim == npos) break;
      if (marca == TMarca::Fim) FPorNome[s.substr(p + 2, fim - p - 3)].posicoes.push_back(p);
      p = fim;
    }
  }
  // The first "</nome>" at or after `de` and before `ate`. The elements are
  // met in the order of the text, so each name's positions are gone
  // through once.
  std::size_t primeiro(std::string_view nome, std::size_t de, std::size_t ate) {
    auto it = FPorNome.find(nome);
    if (it == FPorNome.end()) return npos;
    TLista& l = it->second;
    while (l.proxima < l.posicoes.size() && l.posicoes[l.proxima] < de) ++l.proxima;
    if (l.proxima == l.posicoes.size() || l.posicoes[l.proxima] >= ate) return npos;
    return l.posicoes[l.proxima];
  }

 private:
  struct TLista {
    std::vector<std::size_t> posicoes;
    std::size_t proxima = 0;
  };
  std::unordered_map<std::string_view, TLista> FPorNome;
};

}  // namespace

struct TXMLParser::TRegistros {
  std::vector<std::string> colunas;
  // Every record's entries one after the other: column and value (in the text).
  struct TEntrada {
    std::uint32_t coluna;
    TValor valor;
  };
  std::vector<TEntrada> entradas;
  std::vector<std::size_t> inicios;  // first entry of each record
};

std::uint32_t TXMLParser::TLinhas::id(std::string_view caminho, std::size_t limite) {
  auto it = porCaminho.find(caminho);
  if (it == porCaminho.end()) {
    // Every distinct path is kept whole, so a document nested very deep
    // would keep paths whose size grows with the square of its own: such a
    // document is refused before it takes memory out of all proportion.
    bytes += caminho.size() + 1;
    if (bytes > limite) throw std::runtime_error(t("Documento XML aninhado fundo demais para ser lido."));
    it = porCaminho.emplace(std::string(caminho), static_cast<std::uint32_t>(caminhos.size())).first;
    caminhos.push_back(&it->first);
    contagens.push_back(0);
  }
  ++contagens[it->second];
  return it->second;
}

TXMLParser::TXMLParser() : gProgresso1(&FProgresso1), gProgresso2(&FProgresso2) {
  FProgresso1.gInativo = true;
  FProgresso2.gInativo = true;
}

TXMLParser::~TXMLParser() = default;

void TXMLParser::logar(std::string_view texto) {
  if (gLog) gLog->LogAdd(lcTeal, texto);
}

void TXMLParser::logarOK() {
  if (gLog) gLog->LogExtraOK();
}

std::string TXMLParser::gerarCSVFromFile(const std::string& aFile, std::string_view antes, std::string_view depois) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(aFile, ec)) throw std::runtime_error(t("Arquivo não encontrado: ") + aFile);
  // The text is read into a block that the reading then works in: values
  // are decoded where they lie and the table is written over the text.
  std::string texto = TFileText(aFile).LoadContent();
  std::size_t w = 0;
  for (std::size_t from = 0, at = texto.find("\r\n"); from < texto.size(); at = texto.find("\r\n", from)) {
    const std::size_t end = at == npos ? texto.size() : at;
    if (w != from) std::memmove(texto.data() + w, texto.data() + from, end - from);
    w += end - from;
    if (at == npos) break;
    from = at + 2;
  }
  texto.resize(w);
  return gerar(std::move(texto), antes, depois);
}

std::string TXMLParser::gerarCSVFromText(std::string_view aText) {
  // A CR LF pair goes without trace, so a value written over two lines is
  // joined; a lone CR or LF stays.
  std::string texto;
  texto.reserve(aText.size());
  std::size_t from = 0;
  for (std::size_t at = aText.find("\r\n"); at != npos; at = aText.find("\r\n", from)) {
    texto.append(aText, from, at - from);
    from = at + 2;
  }
  texto.append(aText, from, npos);
  return gerar(std::move(texto), {}, {});
}

std::string TXMLParser::gerar(std::string texto, std::string_view antes, std::string_view depois) {
  const std::string_view no = text::trim(gXmlNode);
  if (!no.empty()) {
    gProgresso1->ConfigMaxValue(2);
    gProgresso1->Zerar();
    gProgresso1->setTexto(t("Processando..."));
    gProgresso1->Step("", 1);
    logar(t("Processando o arquivo XML..."));
    const TRegistros registros = lerRegistrosDoNo(texto, no);
    if (registros.inicios.empty()) throw std::runtime_error(t("Nó não encontrado no arquivo XML: ") + std::string(no));
    logarOK();

    gProgresso1->Step("", 1);
    logar(t("Montando a saída de dados..."));
    std::string saida = montarSaida(registros, texto, antes, depois);
    logarOK();
    return saida;
  }

  gProgresso1->ConfigMaxValue(4);
  gProgresso1->Zerar();
  gProgresso1->setTexto(t("Processando..."));
  gProgresso1->Step("", 1);

  logar(t("Processando o arquivo XML..."));
  TLinhas linhas;
  lerElementos(texto, linhas);
  logarOK();

  gProgresso1->Step("", 1);
  logar(t("Identificando padrões de dados estruturados..."));
  const std::string prefixo = identificarPrefixo(linhas);
  logarOK();
  if (prefixo.empty()) throw std::runtime_error(t("Prefixo repetido não identificado."));

  gProgresso1->Step("", 1);
  logar(t("Agrupando dados..."));
  const TRegistros registros = agruparRegistros(linhas, prefixo);
  logarOK();
  linhas = TLinhas();

  gProgresso1->Step("", 1);
  logar(t("Montando a saída de dados..."));
  std::string saida = montarSaida(registros, texto, antes, depois);
  logarOK();
  return saida;
}

void TXMLParser::lerElementos(std::string& texto, TLinhas& linhas) {
  TFechamentos fechamentos(texto);
  char* const base = texto.data();
  // One level per open element; a level ends where its element's closing
  // tag stands, and the scan goes on after that tag one level up.
  struct TNivel {
    std::size_t pos;
    std::size_t fim;
    std::size_t caminho;  // length of the level's path in `caminho`
  };
  std::vector<TNivel> niveis{{0, texto.size(), 0}};
  std::string caminho;
  std::string comNome;
  std::vector<TAtributo> lidos;

  const std::size_t limite = (std::size_t{64} << 20) + 32 * texto.size();
  auto linha = [&](std::string_view nome, TValor v) {
    std::string_view c = caminho;
    if (!nome.empty()) {
      comNome.assign(caminho);
      comNome += '.';
      comNome += nome;
      c = comNome;
    }
    linhas.linhas.push_back({linhas.id(c, limite), v});
  };

  while (!niveis.empty()) {
    TNivel& nivel = niveis.back();
    const std::size_t lt = std::string_view(texto).substr(0, nivel.fim).find('<', nivel.pos);
    if (lt == npos) {
      niveis.pop_back();
      continue;
    }
    TMarca marca;
    const std::size_t fimTag = fimDaMarca(texto, lt, marca);
    if (fimTag == npos || fimTag > nivel.fim) {
      niveis.pop_back();
      continue;
    }
    if (marca != TMarca::Inicio) {
      // A stray closing tag ends the level; the rest is not data.
      if (marca == TMarca::Fim) niveis.pop_back();
      else nivel.pos = fimTag;
      continue;
    }

    const std::string_view tag = std::string_view(texto).substr(lt, fimTag - lt);
    const bool autoFechada = tag.size() >= 3 && tag.substr(tag.size() - 2) == "/>";
    const std::string_view interno = tag.substr(1, tag.size() - (autoFechada ? 3 : 2));
    const std::size_t espaco = interno.find(' ');
    const std::string_view nome = text::trim(interno.substr(0, espaco));
    const std::string_view atributos = espaco == npos ? std::string_view() : text::trim(interno.substr(espaco + 1));

    caminho.resize(nivel.caminho);
    const bool semPasso =
        text::equalsIgnoreCaseAscii(nome, "xml") || startsWithIgnoringCase(nome, 0, "http:") || nome.find('/') != npos;
    if (!semPasso) {
      if (!caminho.empty()) caminho += '.';
      caminho += nome;
    }
    const std::size_t pos = fimTag;

    if (autoFechada) {
      lerAtributos(texto, atributos, lidos);
      if (lidos.empty()) linha({}, {});
      for (const TAtributo& a : lidos) linha(a.nome, a.valor);
      nivel.pos = pos;
      continue;
    }
    if (!atributos.empty()) {
      // The first attribute's value tells apart elements of the same name,
      // as a further step of the path.
      lerAtributos(texto, atributos, lidos);
      if (!lidos.empty()) {
        caminho += '.';
        caminho.append(base + lidos.front().valor.inicio, lidos.front().valor.tamanho);
      }
    }
    const std::size_t fecha = fechamentos.primeiro(nome, pos, nivel.fim);
    if (fecha == npos) {
      niveis.pop_back();
      continue;
    }
    nivel.pos = fecha + nome.size() + 3;

    // An element whose content holds only text, CDATA, comments and
    // processing instructions is a value; anything else is read as elements.
    bool elementos = false;
    for (std::size_t p = pos; p < fecha;) {
      const std::size_t q = std::string_view(texto).substr(0, fecha).find('<', p);
      if (q == npos) break;
      TMarca dentro;
      const std::size_t fimDentro = fimDaMarca(texto, q, dentro);
      if (fimDentro == npos || fimDentro > fecha || dentro == TMarca::Inicio || dentro == TMarca::Fim) {
        elementos = true;
        break;
      }
      p = fimDentro;
    }
    if (elementos) {
      const std::size_t nivelCaminho = caminho.size();
      niveis.push_back({pos, fecha, nivelCaminho});
      continue;
    }
    linha({}, valorEmLugar(texto, pos, fecha));
  }
}

TXMLParser::TValor TXMLParser::valorEmLugar(std::string& texto, std::size_t pos, std::size_t fecha) {
  // The value is decoded where it lies: nothing reads this part of the
  // text again, and the decoded text is never longer.
  char* const base = texto.data();
  std::size_t w = pos;
  for (std::size_t p = pos; p < fecha;) {
    std::size_t q = std::string_view(texto).substr(0, fecha).find('<', p);
    if (q == npos) q = fecha;
    w = decodeInPlace(base, p, q, w);
    if (q == fecha) break;
    TMarca dentro;
    const std::size_t fimDentro = fimDaMarca(texto, q, dentro);
    if (dentro == TMarca::CData) {
      std::memmove(base + w, base + q + 9, fimDentro - q - 12);
      w += fimDentro - q - 12;
    } else if (dentro == TMarca::Texto) {
      base[w++] = '<';
    }
    p = fimDentro;
  }
  std::size_t b = pos, e = w;
  while (b < e && static_cast<unsigned char>(base[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(base[e - 1]) <= ' ') --e;
  return {b, e - b};
}

TXMLParser::TRegistros TXMLParser::lerRegistrosDoNo(std::string& texto, std::string_view no) {
  const bool semPrefixo = no.find(':') == npos;
  auto ehNo = [&](std::string_view nome) {
    if (text::equalsIgnoreCaseAscii(nome, no)) return true;
    const std::size_t dois = nome.find(':');
    return semPrefixo && dois != npos && text::equalsIgnoreCaseAscii(nome.substr(dois + 1), no);
  };

  TRegistros r;
  TColumnNames nomes;
  // The record each column was last filled in, to see a name repeat.
  std::vector<std::size_t> preenchida;
  const std::size_t nenhum = static_cast<std::size_t>(-1);
  // Column names are paths inside a record: a record nested very deep with
  // a value at every level would make names whose size grows with the
  // square of the document's, so such a document is refused.
  const std::size_t limite = (std::size_t{64} << 20) + 32 * texto.size();
  std::size_t bytesDeNomes = 0;
  std::string repetido;
  auto entrada = [&](std::string_view nome, TValor v) {
    const std::size_t atual = r.inicios.size() - 1;
    std::uint32_t coluna = 0;
    for (int n = 1;; ++n) {
      std::string_view tentativa = nome;
      if (n > 1) {
        repetido.assign(nome);
        repetido += '_';
        repetido += std::to_string(n);
        tentativa = repetido;
      }
      const std::size_t antes = nomes.names().size();
      coluna = nomes.find(tentativa).column;
      if (nomes.names().size() != antes) {
        bytesDeNomes += 3 * (tentativa.size() + 1);  // the names keep three copies
        if (bytesDeNomes > limite) throw std::runtime_error(t("Documento XML aninhado fundo demais para ser lido."));
      }
      if (coluna >= preenchida.size()) preenchida.resize(coluna + 1, nenhum);
      if (preenchida[coluna] != atual) break;
    }
    preenchida[coluna] = atual;
    r.entradas.push_back({coluna, v});
  };

  // The open elements, outermost first; `registro` is the record's place
  // among them, or none outside a record. `caminho` is the path below the
  // record of the innermost open element.
  struct TAberto {
    std::string_view nome;
    std::size_t conteudo;  // where its content begins
    std::size_t caminho;   // length of `caminho` before its step
    bool filhos = false;   // holds an element
  };
  std::vector<TAberto> abertos;
  // How many elements of each name are open: a closing tag that ends
  // nothing is seen without a walk down the open elements.
  std::unordered_map<std::string_view, std::size_t> abertosPorNome;
  std::size_t registro = nenhum;
  std::string caminho;
  std::string comNome;
  std::vector<TAtributo> lidos;
  auto nomeNoCaminho = [&](std::string_view nome) -> std::string_view {
    if (caminho.empty()) return nome;
    comNome.assign(caminho);
    comNome += '.';
    comNome += nome;
    return comNome;
  };
  for (std::size_t lt = texto.find('<'); lt != npos; lt = texto.find('<', lt)) {
    TMarca marca;
    const std::size_t fimTag = fimDaMarca(texto, lt, marca);
    if (fimTag == npos) break;  // a document cut short ends here
    if (marca == TMarca::Inicio) {
      const std::string_view tag = std::string_view(texto).substr(lt, fimTag - lt);
      const bool autoFechada = tag.size() >= 3 && tag.substr(tag.size() - 2) == "/>";
      const std::string_view interno = tag.substr(1, tag.size() - (autoFechada ? 3 : 2));
      std::size_t fimNome = 0;
      while (fimNome < interno.size() && static_cast<unsigned char>(interno[fimNome]) > ' ') ++fimNome;
      const std::string_view nome = interno.substr(0, fimNome);
      const std::string_view atributos = interno.substr(fimNome);
      if (!abertos.empty()) abertos.back().filhos = true;

      const std::size_t caminhoAntes = caminho.size();
      bool noRegistro = registro != nenhum;
      if (!noRegistro && ehNo(nome)) {
        noRegistro = true;
        registro = abertos.size();
        r.inicios.push_back(r.entradas.size());
        caminho.clear();
      } else if (noRegistro) {
        if (!caminho.empty()) caminho += '.';
        caminho += nome;
      }
      if (noRegistro) {
        lerAtributosDoNo(texto, atributos, lidos);
        for (const TAtributo& a : lidos) entrada(nomeNoCaminho(a.nome), a.valor);
        if (autoFechada && lidos.empty()) entrada(caminho.empty() ? nome : std::string_view(caminho), {});
      }
      if (autoFechada) {
        caminho.resize(noRegistro && registro != abertos.size() ? caminhoAntes : 0);
        if (registro == abertos.size()) registro = nenhum;
      } else {
        abertos.push_back({nome, fimTag, caminhoAntes});
        ++abertosPorNome[nome];
      }
    } else if (marca == TMarca::Fim) {
      const std::string_view nome = text::trim(std::string_view(texto).substr(lt + 2, fimTag - lt - 3));
      // The innermost open element of that name ends, and with it every
      // element opened inside it and not closed; a closing tag that ends
      // nothing open is left alone.
      const auto aberto = abertosPorNome.find(nome);
      if (aberto != abertosPorNome.end() && aberto->second > 0) {
        std::size_t k = abertos.size() - 1;
        while (abertos[k].nome != nome) --k;
        const TAberto& e = abertos[k];
        if (registro != nenhum) {
          // The innermost element, closed here or left open, is a value
          // when it holds no element.
          const std::size_t dentro = abertos.size() - 1;
          if (dentro >= registro && !abertos[dentro].filhos)
            entrada(dentro == registro ? abertos[dentro].nome : std::string_view(caminho),
                    valorEmLugar(texto, abertos[dentro].conteudo, lt));
          if (k <= registro) {
            // The record ends (with an element around it, when its own
            // closing tag is missing); one that gave nothing still is a row.
            if (r.entradas.size() == r.inicios.back()) entrada(abertos[registro].nome, {});
            registro = nenhum;
            caminho.clear();
          } else {
            caminho.resize(e.caminho);
          }
        }
        for (std::size_t i = k; i < abertos.size(); ++i) --abertosPorNome[abertos[i].nome];
        abertos.resize(k);
      }
    }
    lt = fimTag;
  }
  // A record the document leaves open ends with it.
  if (!r.inicios.empty() && r.entradas.size() == r.inicios.back() && registro != nenhum)
    entrada(abertos[registro].nome, {});
  r.colunas = nomes.names();
  return r;
}

void TXMLParser::lerAtributosDoNo(std::string& texto, std::string_view atributos, std::vector<TAtributo>& lidos) {
  lidos.clear();
  char* const base = texto.data();
  const std::size_t offset = static_cast<std::size_t>(atributos.data() - base);
  auto branco = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t i = 0;
  const std::size_t n = atributos.size();
  while (i < n) {
    while (i < n && branco(atributos[i])) ++i;
    const std::size_t ini = i;
    while (i < n && !branco(atributos[i]) && atributos[i] != '=') ++i;
    const std::string_view nome = atributos.substr(ini, i - ini);
    while (i < n && branco(atributos[i])) ++i;
    if (nome.empty()) {
      // An "=" with no name before it.
      ++i;
      continue;
    }
    if (i >= n || atributos[i] != '=') continue;  // a name without a value: the next one starts here
    ++i;
    while (i < n && branco(atributos[i])) ++i;
    if (i >= n || (atributos[i] != '"' && atributos[i] != '\'')) {
      while (i < n && !branco(atributos[i])) ++i;
      continue;
    }
    const std::size_t fecha = atributos.find(atributos[i], i + 1);
    if (fecha == npos) break;
    if (!startsWithIgnoringCase(nome, 0, "xmlns")) {
      // Decoded where it lies, inside its tag: the reading goes on after it.
      const std::size_t de = offset + i + 1;
      const std::size_t ate = decodeInPlace(base, de, offset + fecha, de);
      lidos.push_back({nome, {de, ate - de}});
    }
    i = fecha + 1;
  }
}

void TXMLParser::lerAtributos(std::string& texto, std::string_view atributos, std::vector<TAtributo>& lidos) {
  static const TPcrePattern kAtributos("([^=\\s]+)\\s*=\\s*\"([^\"]*)\"", TPcrePattern::kNaoVazio);
  lidos.clear();
  char* const base = texto.data();
  const std::size_t offset = static_cast<std::size_t>(atributos.data() - base);
  TPcreSpan grupos[3];
  std::size_t inicio = 0;
  while (inicio <= atributos.size() && kAtributos.find(atributos, inicio, grupos, 3)) {
    const std::string_view nome = atributos.substr(grupos[1].begin, grupos[1].size());
    if (!startsWithIgnoringCase(nome, 0, "xmlns")) {
      // Decoded where it lies, inside its tag: the matching goes on after it.
      const std::size_t de = offset + grupos[2].begin;
      const std::size_t ate = decodeInPlace(base, de, de + grupos[2].size(), de);
      lidos.push_back({nome, {de, ate - de}});
    }
    inicio = grupos[0].end > inicio ? grupos[0].end : inicio + 1;
  }
}

std::string TXMLParser::identificarPrefixo(const TLinhas& linhas) {
  struct TContagem {
    std::size_t vezes = 0;
    std::size_t ordem = 0;
  };
  std::unordered_map<std::string, TContagem> candidatos;
  std::string candidato;
  // Path by path, in the order first met, each counted for all its lines.
  for (std::size_t i = 0; i < linhas.caminhos.size(); ++i) {
    std::string_view p = *linhas.caminhos[i];
    while (!p.empty() && static_cast<unsigned char>(p.front()) <= ' ') p.remove_prefix(1);
    const std::size_t ultimo = p.rfind('.');
    if (ultimo == npos) continue;  // fewer than two parts
    const std::size_t primeiroPonto = p.find('.');
    if (text::equalsIgnoreCaseAscii(p.substr(0, primeiroPonto), "xml")) continue;
    // Every part but the last, less those that hold "http:" or "/".
    candidato.clear();
    std::size_t partes = 0;
    std::size_t b = 0;
    while (b <= ultimo) {
      const std::size_t e = p.find('.', b);
      const std::string_view parte = p.substr(b, e - b);
      if (!holdsHttp(parte) && parte.find('/') == npos) {
        if (partes++) candidato += '.';
        candidato += parte;
      }
      b = e + 1;
    }
    if (!partes) continue;
    candidato += '.';
    auto [it, novo] = candidatos.try_emplace(candidato);
    if (novo) it->second.ordem = candidatos.size();
    it->second.vezes += linhas.contagens[i];
  }
  // Most lines first, then the longer prefix, then the one met first.
  const std::string* melhor = nullptr;
  const TContagem* m = nullptr;
  for (const auto& [c, n] : candidatos) {
    if (!m || n.vezes > m->vezes || (n.vezes == m->vezes && (c.size() > melhor->size() ||
                                                           (c.size() == melhor->size() && n.ordem < m->ordem)))) {
      melhor = &c;
      m = &n;
    }
  }
  return melhor ? *melhor : std::string();
}

TXMLParser::TRegistros TXMLParser::agruparRegistros(const TLinhas& linhas, std::string_view prefixo) {
  TRegistros r;
  TColumnNames nomes;
  // The column of each path, or none when it lies outside the prefix.
  const std::uint32_t fora = static_cast<std::uint32_t>(-1);
  std::vector<std::uint32_t> colunaDe(linhas.caminhos.size(), fora);
  // Columns are made in the order their names are first met in the lines.
  std::vector<bool> visto(linhas.caminhos.size(), false);
  // The record each column was last filled in, to see a name repeat.
  std::vector<std::size_t> preenchida;
  r.inicios.push_back(0);
  r.entradas.reserve(linhas.linhas.size());
  const std::size_t sem = static_cast<std::size_t>(-1);
  for (const TLinha& l : linhas.linhas) {
    if (!visto[l.caminho]) {
      visto[l.caminho] = true;
      const std::string_view chave = text::trim(*linhas.caminhos[l.caminho]);
      if (chave.substr(0, prefixo.size()) == prefixo) colunaDe[l.caminho] = nomes.find(chave.substr(prefixo.size())).column;
    }
    const std::uint32_t coluna = colunaDe[l.caminho];
    if (coluna == fora) continue;
    if (coluna >= preenchida.size()) preenchida.resize(coluna + 1, sem);
    const std::size_t atual = r.inicios.size() - 1;
    if (preenchida[coluna] == atual) r.inicios.push_back(r.entradas.size());
    preenchida[coluna] = r.inicios.size() - 1;
    r.entradas.push_back({coluna, l.valor});
  }
  if (r.inicios.back() == r.entradas.size()) r.inicios.pop_back();  // the last record holds nothing
  r.colunas = nomes.names();
  return r;
}

std::string TXMLParser::montarSaida(const TRegistros& registros, std::string& texto, std::string_view antes,
                                    std::string_view depois) {
  // Output columns: every name but the empty one, in the order first met.
  std::vector<std::uint32_t> saida(registros.colunas.size(), 0);
  std::uint32_t largura = 0;
  std::string cabecalho(antes);
  for (std::size_t c = 0; c < registros.colunas.size(); ++c) {
    if (registros.colunas[c].empty()) continue;
    if (largura) cabecalho += ';';
    cabecalho += registros.colunas[c];
    saida[c] = ++largura;  // 1-based; 0 is no column
  }
  if (!largura) return std::string(antes) + std::string(depois);
  cabecalho += "\r\n";

  // The table is written over the text while it goes behind every value
  // still to be copied: a value is copied to an earlier place (or its own),
  // and the bytes before the next value are markup already read. Where the
  // table would overtake a value, the rest goes to a text of its own, to
  // which what was written so far is moved.
  char* const base = texto.data();
  std::size_t w = 0;
  std::string fora;
  bool noTexto = true;
  auto para = [&](std::size_t ate) {  // leaves the text for a block of its own
    std::size_t total = ate;
    for (const auto& e : registros.entradas) total += e.valor.tamanho + 3;
    fora.reserve(total + registros.inicios.size() * (largura + 2) + depois.size() + 64);
    fora.assign(base, ate);
    noTexto = false;
  };
  // The first byte of a value still to be copied, at or after entry e
  // (asked of entries further on each time), or where the end must fit.
  std::size_t cursor = 0;
  auto proximo = [&](std::size_t e) {
    if (cursor < e) cursor = e;
    while (cursor < registros.entradas.size() && !registros.entradas[cursor].valor.tamanho) ++cursor;
    if (cursor < registros.entradas.size()) return registros.entradas[cursor].valor.inicio;
    return texto.size() > depois.size() ? texto.size() - depois.size() : std::size_t{0};
  };
  if (cabecalho.size() <= proximo(0)) {
    std::memcpy(base, cabecalho.data(), cabecalho.size());
    w = cabecalho.size();
  } else {
    para(0);
    fora += cabecalho;
  }

  std::vector<const TRegistros::TEntrada*> celulas(largura);
  for (std::size_t k = 0; k < registros.inicios.size(); ++k) {
    const std::size_t ini = registros.inicios[k];
    const std::size_t fim = k + 1 < registros.inicios.size() ? registros.inicios[k + 1] : registros.entradas.size();
    std::fill(celulas.begin(), celulas.end(), nullptr);
    for (std::size_t e = ini; e < fim; ++e) {
      const std::uint32_t c = saida[registros.entradas[e].coluna];
      if (c) celulas[c - 1] = &registros.entradas[e];
    }
    if (noTexto) {
      // In the text only when, value by value in column order, each lands
      // at or before its own place and the values come in the order they
      // lie: then nothing is written over a value before it is copied.
      std::size_t d = w;
      std::size_t anterior = 0;
      bool cabe = true;
      for (std::uint32_t c = 0; c < largura && cabe; ++c) {
        if (c) ++d;
        if (!celulas[c]) continue;
        const TValor& v = celulas[c]->valor;
        if (v.tamanho) {
          if (d + 1 > v.inicio || v.inicio < anterior) cabe = false;
          anterior = v.inicio;
        }
        d += v.tamanho + 2;
      }
      // The record ends before the next record's first value.
      if (cabe && d + 2 > proximo(fim)) cabe = false;
      if (!cabe) para(w);
    }
    if (noTexto) {
      for (std::uint32_t c = 0; c < largura; ++c) {
        if (c) base[w++] = ';';
        if (!celulas[c]) continue;
        const TValor& v = celulas[c]->valor;
        base[w++] = '"';
        if (v.tamanho && w != v.inicio) std::memmove(base + w, base + v.inicio, v.tamanho);
        w += v.tamanho;
        base[w++] = '"';
      }
      base[w++] = '\r';
      base[w++] = '\n';
    } else {
      for (std::uint32_t c = 0; c < largura; ++c) {
        if (c) fora += ';';
        if (!celulas[c]) continue;
        fora += '"';
        fora.append(base + celulas[c]->valor.inicio, celulas[c]->valor.tamanho);
        fora += '"';
      }
      fora += "\r\n";
    }
  }
  if (!noTexto) {
    fora += depois;
    return fora;
  }
  texto.resize(w);
  texto += depois;
  return std::move(texto);
}

}  // namespace qm
