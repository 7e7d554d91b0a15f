// Writes the structured inputs of bench/run-structured.sh:
//   json OUT MB  a JSON array of objects (same members in the same order)
//   xml  OUT MB  an XML document of repeated records
// Deterministic: the same bytes on every run and machine. Values carry
// Portuguese accented text, escapes, entities and CDATA, so that the readers
// do the work real files ask of them. Sizes are in MiB; a file stops at the
// first record that reaches the size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// An xorshift step on 64-bit state from a fixed start. json and xml each make their own Rng, so
// both walk the same sequence.
struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // Returns bits 11 to 42 of the new state.
    return static_cast<std::uint32_t>(s >> 11);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// The literals 8 and 6 in the below() calls are the sizes of kNomes and kCidades.
const char* const kNomes[] = {"João da Silva", "Maria Conceição", "José Araújo", "Ana Lúcia Gonçalves",
                              "Luís Fernando", "Bárbara Sá", "Cecília Ávila", "Antônio Pereira"};
const char* const kCidades[] = {"São Paulo", "Belo Horizonte", "Florianópolis", "Maceió", "Ribeirão Preto",
                                "Curitiba"};

// Cents are below 10,000,000 and printed with a dot and two digits: 1234567 gives "12345.67" and 5
// gives "0.05".
std::string money(Rng& r) {
  const std::uint32_t cents = r.below(10000000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%02u", cents / 100, cents % 100);
  return buf;
}

// Years run from 2010 to 2024, since "20" is followed by a draw from 10 to 24. Days stop at 28.
std::string date(Rng& r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "20%02u-%02u-%02u", 10 + r.below(15), 1 + r.below(12), 1 + r.below(28));
  return buf;
}

// Counts the bytes written and stops at the first record that reaches the target. The closing
// "\n]\n" is not counted.
void json(std::ofstream& out, std::uint64_t target) {
  Rng r;
  std::uint64_t written = 0;
  std::string rec;
  out << "[\n";
  written += 2;
  for (std::uint64_t id = 1; written < target; ++id) {
    rec.clear();
    // Every record after the first is preceded by ",\n".
    rec += id == 1 ? "  {" : ",\n  {";
    rec += "\"id\": " + std::to_string(id);
    rec += ", \"nome\": \"" + std::string(kNomes[r.below(8)]) + "\"";
    rec += ", \"cidade\": \"" + std::string(kCidades[r.below(6)]) + "\"";
    rec += ", \"valor\": " + money(r);
    rec += ", \"ativo\": " + std::string(r.below(2) ? "true" : "false");
    // Three outcomes in four give a nota from 0 to 10, drawn separately. The fourth gives null.
    rec += ", \"nota\": " + (r.below(4) ? std::to_string(r.below(11)) : std::string("null"));
    rec += ", \"data\": \"" + date(r) + "\"";
    switch (r.below(4)) {
      case 0: rec += ", \"obs\": \"pedido \\\"urgente\\\"; entregar até às 18h\""; break;
      case 1: rec += ", \"obs\": \"caf\\u00e9 com p\\u00e3o\""; break;
      case 2: rec += ", \"obs\": \"  espaços em volta  \""; break;
      default: rec += ", \"obs\": \"\""; break;
    }
    rec += "}";
    out << rec;
    written += rec.size();
  }
  out << "\n]\n";
}

void xml(std::ofstream& out, std::uint64_t target) {
  Rng r;
  std::uint64_t written = 0;
  std::string rec;
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- gerado para medir -->\r\n<dados>\r\n";
  out << head;
  written += head.size();
  for (std::uint64_t id = 1; written < target; ++id) {
    rec.clear();
    // Every thousandth record is preceded by a comment: id 1000 gives "lote 1".
    if (id % 1000 == 0) rec += "  <!-- lote " + std::to_string(id / 1000) + " -->\r\n";
    rec += "  <registro>\r\n";
    rec += "    <id>" + std::to_string(id) + "</id>\r\n";
    rec += "    <nome>" + std::string(kNomes[r.below(8)]) + "</nome>\r\n";
    rec += "    <cidade>" + std::string(kCidades[r.below(6)]) + "</cidade>\r\n";
    rec += "    <valor>" + money(r) + "</valor>\r\n";
    rec += "    <data>" + date(r) + "</data>\r\n";
    switch (r.below(4)) {
      // Entity and character references, CDATA and an empty element, one of them chosen per
      // record.
      case 0: rec += "    <obs>Ferragens &amp; cia &#8212; &lt;atacado&gt;</obs>\r\n"; break;
      case 1: rec += "    <obs><![CDATA[<b>frágil</b>]]></obs>\r\n"; break;
      case 2: rec += "    <obs/>\r\n"; break;
      default: rec += "    <obs>sem observações</obs>\r\n"; break;
    }
    rec += "  </registro>\r\n";
    out << rec;
    written += rec.size();
  }
  out << "</dados>\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[1]) != "json" && std::string(argv[1]) != "xml")) {
    std::cerr << "usage: quillmar-bench-gen-structured json|xml OUT MB\n";
    return 2;
  }
  // atof turns text that is not a number into 0, which the check below rejects.
  const double mb = std::atof(argv[3]);
  if (!(mb > 0)) {
    std::cerr << "MB must be a positive number\n";
    return 2;
  }
  // Opened in binary mode, so the XML's CRLF reaches the file unchanged.
  std::ofstream out(argv[2], std::ios::binary);
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  // MiB are converted to bytes and truncated.
  const auto target = static_cast<std::uint64_t>(mb * 1048576.0);
  if (std::string(argv[1]) == "json") json(out, target);
  else xml(out, target);
  // Checking the stream after close also catches failures while the remaining data is flushed.
  out.close();
  if (!out) {
    std::cerr << "write failed: " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
