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

// What a "<" opens, read the same way wherever the scan meets it.
enum class TMarca { Instrucao, Comentario, CData, Declaracao, Fim, Inicio };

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
  marca = startsWith(s, at, "<!") ? TMarca::Declaracao : startsWith(s, at, "</") ? TMarca::Fim : TMarca::Inicio;
  return after(s, at + 1, ">");
}

// Decodes the five predefined entities and numeric character references in
// one pass ("&amp;lt;" gives "&lt;"); anything else is kept as written.
void appendDecoded(std::string& out, std::string_view s) {
  std::size_t from = 0;
  for (std::size_t amp = s.find('&'); amp != npos; amp = s.find('&', from)) {
    out.append(s, from, amp - from);
    from = amp + 1;
    const std::size_t semi = s.substr(0, std::min(s.size(), amp + 12)).find(';', amp + 1);
    if (semi == npos) {
      out += '&';
      continue;
    }
    const std::string_view ref = s.substr(amp + 1, semi - amp - 1);
    const char* named = ref == "lt" ? "<" : ref == "gt" ? ">" : ref == "amp" ? "&" : ref == "quot" ? "\"" : ref == "apos" ? "'" : nullptr;
    if (named) {
      out += named;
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
        text::appendUtf8(out, static_cast<char32_t>(cp));
        from = semi + 1;
        continue;
      }
    }
    out += '&';
  }
  out.append(s, from, npos);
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
  // Every record's entries one after the other: column and quoted value.
  std::vector<std::pair<std::uint32_t, std::string_view>> entradas;
  std::vector<std::size_t> inicios;  // first entry of each record
};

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

std::string TXMLParser::gerarCSVFromFile(const std::string& aFile) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(aFile, ec)) throw std::runtime_error(t("Arquivo não encontrado: ") + aFile);
  const TLoadedText texto = TFileText(aFile).Load();
  return gerarCSVFromText(texto.view());
}

std::string TXMLParser::gerarCSVFromText(std::string_view aText) {
  gProgresso1->ConfigMaxValue(4);
  gProgresso1->Zerar();
  gProgresso1->setTexto(t("Processando..."));
  gProgresso1->Step("", 1);

  logar(t("Processando o arquivo XML..."));
  const TLinhas linhas = gerarLinhas(aText);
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

  gProgresso1->Step("", 1);
  logar(t("Montando a saída de dados..."));
  std::string saida = montarSaida(registros);
  logarOK();
  return saida;
}

TXMLParser::TLinhas TXMLParser::gerarLinhas(std::string_view aText) {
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
  TLinhas linhas;
  // Room for what a document of records usually makes, taken as it is used.
  linhas.buffer.reserve(texto.size() + texto.size() / 2);
  linhas.spans.reserve(texto.size() / 24);
  lerElementos(texto, linhas);
  return linhas;
}

void TXMLParser::lerElementos(std::string_view texto, TLinhas& linhas) {
  TFechamentos fechamentos(texto);
  // One level per open element; a level ends where its element's closing
  // tag stands, and the scan goes on after that tag one level up.
  struct TNivel {
    std::size_t pos;
    std::size_t fim;
    std::size_t caminho;  // length of the level's path in `caminho`
  };
  std::vector<TNivel> niveis{{0, texto.size(), 0}};
  std::string caminho;
  std::string valor;

  // Every path line carries its whole path, so a document nested very deep
  // would make lines whose size grows with the square of its own: such a
  // document is refused before it takes memory out of all proportion.
  const std::size_t limite = (std::size_t{64} << 20) + 32 * texto.size();
  auto linha = [&](std::string_view nome, std::string_view v) {
    if (linhas.buffer.size() + caminho.size() + nome.size() + v.size() + 4 > limite)
      throw std::runtime_error(t("Documento XML aninhado fundo demais para ser lido."));
    const std::size_t begin = linhas.buffer.size();
    linhas.buffer += caminho;
    if (!nome.empty()) {
      linhas.buffer += '.';
      linhas.buffer += nome;
    }
    linhas.buffer += "=\"";
    linhas.buffer += v;
    linhas.buffer += '"';
    linhas.spans.emplace_back(begin, linhas.buffer.size() - begin);
  };

  while (!niveis.empty()) {
    TNivel& nivel = niveis.back();
    const std::size_t lt = texto.substr(0, nivel.fim).find('<', nivel.pos);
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

    const std::string_view tag = texto.substr(lt, fimTag - lt);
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
      const auto lidos = lerAtributos(atributos);
      if (lidos.empty()) linha({}, {});
      for (const auto& [n, v] : lidos) linha(n, v);
      nivel.pos = pos;
      continue;
    }
    if (!atributos.empty()) {
      // The first attribute's value tells apart elements of the same name,
      // as a further step of the path.
      const auto lidos = lerAtributos(atributos);
      if (!lidos.empty()) {
        caminho += '.';
        caminho += lidos.front().second;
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
    valor.clear();
    bool elementos = false;
    std::size_t p = pos;
    while (p < fecha) {
      std::size_t q = texto.substr(0, fecha).find('<', p);
      if (q == npos) q = fecha;
      appendDecoded(valor, texto.substr(p, q - p));
      if (q == fecha) break;
      TMarca dentro;
      const std::size_t fimDentro = fimDaMarca(texto, q, dentro);
      if (fimDentro == npos || fimDentro > fecha || dentro == TMarca::Inicio || dentro == TMarca::Fim) {
        elementos = true;
        break;
      }
      if (dentro == TMarca::CData) valor.append(texto, q + 9, fimDentro - q - 12);
      p = fimDentro;
    }
    if (elementos) {
      const std::size_t base = caminho.size();
      niveis.push_back({pos, fecha, base});
    } else {
      linha({}, text::trim(valor));
    }
  }
}

std::vector<std::pair<std::string, std::string>> TXMLParser::lerAtributos(std::string_view texto) {
  static const TPcrePattern kAtributos("([^=\\s]+)\\s*=\\s*\"([^\"]*)\"", TPcrePattern::kNaoVazio);
  std::vector<std::pair<std::string, std::string>> lidos;
  TPcreSpan grupos[3];
  std::size_t inicio = 0;
  while (inicio <= texto.size() && kAtributos.find(texto, inicio, grupos, 3)) {
    const std::string_view nome = texto.substr(grupos[1].begin, grupos[1].size());
    const std::string_view valor = texto.substr(grupos[2].begin, grupos[2].size());
    if (!startsWithIgnoringCase(nome, 0, "xmlns")) {
      std::string decodificado;
      appendDecoded(decodificado, valor);
      lidos.emplace_back(std::string(nome), std::move(decodificado));
    }
    inicio = grupos[0].end > inicio ? grupos[0].end : inicio + 1;
  }
  return lidos;
}

std::string TXMLParser::identificarPrefixo(const TLinhas& linhas) {
  struct TContagem {
    std::size_t vezes = 0;
    std::size_t ordem = 0;
  };
  std::unordered_map<std::string, TContagem> candidatos;
  std::string candidato;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const std::string_view s = text::trim(linhas[i]);
    const std::size_t igual = s.find('=');
    if (s.empty() || igual == npos || s.find('.') == npos) continue;
    const std::string_view p = s.substr(0, igual);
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
    ++it->second.vezes;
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
  // The record each column was last filled in, to see a name repeat.
  std::vector<std::size_t> preenchida;
  r.inicios.push_back(0);
  r.entradas.reserve(linhas.size());
  const std::size_t sem = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const std::string_view s = text::trim(linhas[i]);
    const std::size_t igual = s.find('=');
    if (igual == npos) continue;
    const std::string_view chave = text::trim(s.substr(0, igual));
    if (chave.substr(0, prefixo.size()) != prefixo) continue;
    const std::string_view nome = chave.substr(prefixo.size());
    const std::uint32_t coluna = nomes.find(nome).column;
    if (coluna >= preenchida.size()) preenchida.resize(coluna + 1, sem);
    const std::size_t atual = r.inicios.size() - 1;
    if (preenchida[coluna] == atual) r.inicios.push_back(r.entradas.size());
    preenchida[coluna] = r.inicios.size() - 1;
    r.entradas.emplace_back(coluna, s.substr(igual + 1));
  }
  if (r.inicios.back() == r.entradas.size()) r.inicios.pop_back();  // the last record holds nothing
  r.colunas = nomes.names();
  return r;
}

std::string TXMLParser::montarSaida(const TRegistros& registros) {
  // Output columns: every name but the empty one, in the order first met.
  std::vector<std::uint32_t> saida(registros.colunas.size(), 0);
  std::uint32_t largura = 0;
  std::size_t tamanho = 0;
  std::string out;
  for (std::size_t c = 0; c < registros.colunas.size(); ++c) {
    if (registros.colunas[c].empty()) continue;
    if (largura) out += ';';
    out += registros.colunas[c];
    saida[c] = ++largura;  // 1-based; 0 is no column
  }
  if (!largura) return {};
  out += "\r\n";
  for (const auto& e : registros.entradas) tamanho += e.second.size();
  // Slack at both ends, so that the caller can put markers around the table in place.
  out.reserve(out.size() + tamanho + registros.inicios.size() * (largura + 2) + 64);
  std::vector<std::string_view> celulas(largura);
  for (std::size_t k = 0; k < registros.inicios.size(); ++k) {
    const std::size_t fim = k + 1 < registros.inicios.size() ? registros.inicios[k + 1] : registros.entradas.size();
    std::fill(celulas.begin(), celulas.end(), std::string_view());
    for (std::size_t e = registros.inicios[k]; e < fim; ++e) {
      const std::uint32_t c = saida[registros.entradas[e].first];
      if (c) celulas[c - 1] = registros.entradas[e].second;
    }
    for (std::uint32_t c = 0; c < largura; ++c) {
      if (c) out += ';';
      out.append(celulas[c]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace qm
