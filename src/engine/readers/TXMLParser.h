#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
// A "<" that begins no tag (no name after it, or another "<" before its
// ">") is text of the value it stands in.
//
// With a node name (gXmlNode), the document is read by its elements of that
// name instead: each one, at whatever depth, is one record, and nothing
// outside them is data. A record's columns are
// - its attributes, by their names;
// - each element inside it that holds only text (a leaf), by its path below
//   the record: "phone", or "address.city" for a city inside an address;
// - the attributes of the elements inside it, by the element's path, "."
//   and the attribute's name ("price.currency");
// - for a record that holds only text, the text under the node's name.
// An element without text or attributes is an empty value. A name met
// again in the same record goes to the column of that name followed by
// "_2", "_3", ...; a column a record lacks is empty there. Records do not
// nest: an element of the node's name inside a record is part of that
// record. Attribute values are data, never a way to tell records apart.
// Names are compared without regard to case, and a node name without a
// namespace prefix also finds the elements that carry one ("customer"
// finds "c:customer"). Elements end at their own closing tag, each inside
// the one that holds it.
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
  // The element whose every occurrence is a record; empty: the path lines
  // and their most repeated prefix find the records.
  std::string gXmlNode;

  // `antes` and `depois` are put around the table (markers of a table
  // block): the table is written where the file's text was read, and the
  // markers go there too instead of into a copy.
  std::string gerarCSVFromFile(const std::string& aFile, std::string_view antes = {}, std::string_view depois = {});
  // The header line and one line per record, each ended by CR LF; no markers.
  std::string gerarCSVFromText(std::string_view aText);

 private:
  // A value in the text: values are decoded where they lie.
  struct TValor {
    std::size_t inicio = 0;
    std::size_t tamanho = 0;
  };
  struct TAtributo {
    std::string_view nome;
    TValor valor;
  };
  // A path line: a path ("a.b.c") and the value it holds.
  struct TLinha {
    std::uint32_t caminho;  // index in TLinhas::caminhos
    TValor valor;
  };
  // The path lines; each distinct path is kept once, with its number of lines.
  struct TLinhas {
    struct THash {
      using is_transparent = void;
      std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, THash, std::equal_to<>> porCaminho;
    std::vector<const std::string*> caminhos;  // in the order first met
    std::vector<std::size_t> contagens;
    std::vector<TLinha> linhas;
    std::size_t bytes = 0;  // of all distinct paths
    // The path's index, counting one more line of it; throws past `limite` bytes of paths.
    std::uint32_t id(std::string_view caminho, std::size_t limite);
  };
  struct TRegistros;

  // The text is the file's, CR LF pairs already taken out; it is worked in.
  std::string gerar(std::string texto, std::string_view antes, std::string_view depois);
  void lerElementos(std::string& texto, TLinhas& linhas);
  static void lerAtributos(std::string& texto, std::string_view atributos, std::vector<TAtributo>& lidos);
  // The text of an element that holds no element, decoded where it lies and
  // trimmed; `fecha` is where its closing tag begins.
  static TValor valorEmLugar(std::string& texto, std::size_t pos, std::size_t fecha);
  // The records of the elements named `no`, read in one pass over the text.
  static TRegistros lerRegistrosDoNo(std::string& texto, std::string_view no);
  // Attributes in double or single quotes, namespace declarations left out.
  static void lerAtributosDoNo(std::string& texto, std::string_view atributos, std::vector<TAtributo>& lidos);
  static std::string identificarPrefixo(const TLinhas& linhas);
  static TRegistros agruparRegistros(const TLinhas& linhas, std::string_view prefixo);
  static std::string montarSaida(const TRegistros& registros, std::string& texto, std::string_view antes,
                                 std::string_view depois);

  void logar(std::string_view texto);
  void logarOK();

  TMeuProgress FProgresso1;
  TMeuProgress FProgresso2;
};

}  // namespace qm
