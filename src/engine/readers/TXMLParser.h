#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/TMeuProgress.h"

namespace qm {

class TMemoLog;

// Reads any XML document into one table: flattens it into path lines
// ("a.b.c" = "value"), takes the path prefix that repeats most for the
// records, and writes a header of the record's member names and one line
// per record. Comments, processing instructions and the document type are
// skipped, a CDATA section is text, and character references are decoded.
class TXMLParser {
 public:
  TXMLParser();
  ~TXMLParser();
  TXMLParser(const TXMLParser&) = delete;
  TXMLParser& operator=(const TXMLParser&) = delete;

  // Where the steps are reported: the parser's own silent row until the
  // caller points it at the run's; the log may stay null.
  TMeuProgress* gProgresso1;
  TMeuProgress* gProgresso2;
  TMemoLog* gLog = nullptr;

  std::string gerarCSVFromFile(const std::string& aFile);
  // The header line and one line per record, each ended by CR LF; no markers.
  std::string gerarCSVFromText(std::string_view aText);

 private:
  // Path lines, kept in one buffer: each is "path=" and the value in quotes.
  struct TLinhas {
    std::string buffer;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // begin, length
    std::string_view operator[](std::size_t i) const { return std::string_view(buffer).substr(spans[i].first, spans[i].second); }
    std::size_t size() const { return spans.size(); }
  };
  struct TRegistros;

  TLinhas gerarLinhas(std::string_view aText);
  void lerElementos(std::string_view texto, TLinhas& linhas);
  std::vector<std::pair<std::string, std::string>> lerAtributos(std::string_view texto);
  static std::string identificarPrefixo(const TLinhas& linhas);
  static TRegistros agruparRegistros(const TLinhas& linhas, std::string_view prefixo);
  static std::string montarSaida(const TRegistros& registros);

  void logar(std::string_view texto);
  void logarOK();

  TMeuProgress FProgresso1;
  TMeuProgress FProgresso2;
};

}  // namespace qm
