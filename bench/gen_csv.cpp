// Writes the benchmark inputs:
// - four large CSV files with the same eight columns, each in its own column
//   order and header letter case, so that a merge has to match columns by
//   name rather than by position or exact spelling;
// - many small ";"-delimited files of the same columns, each in an order of
//   its own, for the cost a run pays per source;
// - one wide file of a few rows with millions of columns.
//
// The output must be byte-identical on every run and machine, so the random
// source is a hand-written splitmix64 and every number is formatted by hand:
// <random> distributions and locale-aware formatting are free to differ
// between standard libraries.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Converts the MB arguments into bytes.
constexpr double kBytesPerMb = 1024.0 * 1024.0;
// A buffer is written out once it holds at least this many bytes. Every chunk except the last is
// therefore at least 1 MiB.
constexpr std::size_t kFlushAt = 1 << 20;

// The generator's whole state is one word. Seeding `state` directly gives each layout a stream of
// its own that repeats exactly.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    // The state moves by a fixed odd increment on each call. The output therefore depends only on
    // the seed and on how many draws came before.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Modulo bias is irrelevant here; only reproducibility matters.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // True for p of the 100 outcomes. For example, percent(15) holds when below(100) returns 0 to
  // 14.
  bool percent(unsigned p) { return below(100) < p; }
};

template <std::size_t N>
std::string_view pick(SplitMix64& rng, const std::array<std::string_view, N>& items) {
  // Picks an element by index, with N taken from the array type.
  return items[rng.below(N)];
}

constexpr std::array<std::string_view, 20> kFirst{
    "João", "Maria", "José", "Ana", "Luís", "Márcia", "André", "Ângela", "Conceição", "Sebastião",
    "Inês", "Tomás", "Lúcia", "Fábio", "Cláudia", "Rafael", "Beatriz", "Gonçalo", "Mônica", "Paulo"};
// kFirst and kLast are drawn by index, and the same indices select the ASCII spellings for the
// address.
constexpr std::array<std::string_view, 16> kLast{
    "Silva", "Gonçalves", "Araújo", "Simões", "Magalhães", "Conceição", "Pereira", "Fernandes",
    "Guimarães", "Brandão", "Assunção", "Lima", "Castro", "Falcão", "Souza", "Peixoto"};
// ASCII spellings for e-mail addresses, index-aligned with the lists above.
constexpr std::array<std::string_view, 20> kFirstAscii{
    "joao", "maria", "jose", "ana", "luis", "marcia", "andre", "angela", "conceicao", "sebastiao",
    "ines", "tomas", "lucia", "fabio", "claudia", "rafael", "beatriz", "goncalo", "monica", "paulo"};
constexpr std::array<std::string_view, 16> kLastAscii{
    "silva", "goncalves", "araujo", "simoes", "magalhaes", "conceicao", "pereira", "fernandes",
    "guimaraes", "brandao", "assuncao", "lima", "castro", "falcao", "souza", "peixoto"};
// One domain is picked per address, independently of the name.
constexpr std::array<std::string_view, 6> kDomains{
    "exemplo.com.br", "correio.pt", "mail.example.org", "empresa.com", "provedor.net", "uol.example"};

// Keeps each city with its state, so the Cidade and Estado columns of a row agree.
struct City {
  std::string_view name;
  std::string_view state;
};
constexpr std::array<City, 14> kCities{{{"São Paulo", "SP"},
                                        {"Rio de Janeiro", "RJ"},
                                        {"Brasília", "DF"},
                                        {"Belo Horizonte", "MG"},
                                        {"Florianópolis", "SC"},
                                        {"Belém", "PA"},
                                        {"Maceió", "AL"},
                                        {"Goiânia", "GO"},
                                        {"Niterói", "RJ"},
                                        {"Ribeirão Preto", "SP"},
                                        {"São Luís", "MA"},
                                        {"Vitória", "ES"},
                                        {"Cuiabá", "MT"},
                                        {"João Pessoa", "PB"}}};

// None of these notes holds a comma or a semicolon. Any quoting comes from how gen_observacao
// combines them.
constexpr std::array<std::string_view, 10> kNotes{
    "Cliente antigo", "Pagamento à vista", "Aguardando confirmação", "Entrega na próxima semana",
    "Sem observações", "Ligação não atendida", "Pedido urgente", "Endereço atualizado",
    "Emissão de nota fiscal", "Atenção ao horário"};
// Words that gen_observacao wraps in doubled quotes inside quoted fields.
constexpr std::array<std::string_view, 6> kWords{
    "ótimo", "promoção", "não", "pendente", "orçamento", "devolução"};

// Produces digits from least to most significant into buf, pads with zeros up to min_digits, then
// appends them in reverse. For example, append_uint(out, 7, 3) appends "007".
void append_uint(std::string& out, std::uint64_t v, int min_digits = 1) {
  char buf[24];
  int n = 0;
  // A do-while, so that 0 still yields "0".
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < min_digits) buf[n++] = '0';
  while (n > 0) out.push_back(buf[--n]);
}

// The canonical column order; each file writes a permutation of it. The
// large files have the first kCols; the small ones three short numbers more,
// which the normalised text quotes, so that it comes out longer than the file.
enum Col { Nome, Email, Cidade, Estado, Valor, Data, Codigo, Observacao, Qtd, Lote, Nota, kAllCols };
// Eight: the columns a large file has, from Nome to Observacao.
constexpr int kCols = Observacao + 1;
// Indexed by Col, so layout.order values map straight to header text.
constexpr std::array<std::string_view, kAllCols> kHeaderNames{
    "Nome", "Email", "Cidade", "Estado", "Valor", "Data", "Codigo", "Observacao", "Qtd", "Lote", "Nota"};

enum class Case { Title, Upper, Lower, Alternating };

// `order` lists Col values, and only its first `columns` entries are written. `seed` starts the
// file's row generator.
struct FileLayout {
  std::array<int, kAllCols> order;
  Case header_case;
  std::uint64_t seed;
  // The kFiles entries give eight orders and keep this default of 8. Their three unused order
  // slots are zero.
  int columns = kCols;  // how many of `order` the file has
};

// Four layouts, each a different permutation with a different header case and seed, so no two
// files share rows or headers.
constexpr std::array<FileLayout, 4> kFiles{{
    {{Nome, Email, Cidade, Estado, Valor, Data, Codigo, Observacao}, Case::Title, 0x5155494C4C4D4152ULL},
    {{Codigo, Data, Nome, Valor, Observacao, Cidade, Email, Estado}, Case::Upper, 0x0123456789ABCDEFULL},
    {{Observacao, Estado, Valor, Email, Codigo, Nome, Data, Cidade}, Case::Lower, 0x2545F4914F6CDD1DULL},
    {{Email, Valor, Cidade, Nome, Estado, Observacao, Data, Codigo}, Case::Alternating, 0x9E3779B97F4A7C15ULL},
}};

// Only ASCII letters change case. With Alternating, odd positions go up and even ones go down:
// "Valor" becomes "vAlOr". Upper turns "Codigo" into "CODIGO".
std::string header_name(std::string_view name, Case c) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    char& ch = out[i];
    bool upper = false;
    switch (c) {
      case Case::Title: upper = (i == 0); break;
      case Case::Upper: upper = true; break;
      case Case::Lower: upper = false; break;
      case Case::Alternating: upper = (i % 2 == 1); break;
    }
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// fi and li are drawn by build_row and shared with gen_email, so the name and the address belong
// to the same person.
void gen_nome(SplitMix64& rng, std::string& f, std::size_t fi, std::size_t li) {
  if (rng.percent(15)) {  // "Last, First" forces quoting around the delimiter
    f += '"';
    f += kLast[li];
    f += ", ";
    f += kFirst[fi];
    f += '"';
  } else {
    f += kFirst[fi];
    f += ' ';
    f += kLast[li];
  }
}

void gen_email(SplitMix64& rng, std::string& f, std::size_t fi, std::size_t li) {
  f += kFirstAscii[fi];
  f += '.';
  f += kLastAscii[li];
  append_uint(f, rng.below(1000));
  f += '@';
  f += pick(rng, kDomains);
}

// Cents are below 10,000,000, so the whole part is at most 99,999 and one thousands dot is enough.
// For example, 1234567 gives "12.345,67" quoted, or 12345.67 plain.
void gen_valor(SplitMix64& rng, std::string& f) {
  std::uint64_t cents = rng.below(10'000'000);
  std::uint64_t whole = cents / 100;
  if (rng.percent(30)) {  // Brazilian format: decimal comma, needs quoting
    f += '"';
    if (whole >= 1000) {
      append_uint(f, whole / 1000);
      f += '.';
      // Three digits keep the inner zeros: a whole part of 1005 gives "1.005".
      append_uint(f, whole % 1000, 3);
    } else {
      append_uint(f, whole);
    }
    f += ',';
    append_uint(f, cents % 100, 2);
    f += '"';
  } else {
    append_uint(f, whole);
    f += '.';
    append_uint(f, cents % 100, 2);
  }
}

// Years run from 2015 to 2025, and days stop at 28 so every month is valid. Half the dates are
// yyyy-mm-dd and half dd/mm/yyyy. All three parts are drawn before the format is chosen.
void gen_data(SplitMix64& rng, std::string& f) {
  std::uint64_t y = 2015 + rng.below(11), m = 1 + rng.below(12), d = 1 + rng.below(28);
  if (rng.percent(50)) {
    append_uint(f, y, 4);
    f += '-';
    append_uint(f, m, 2);
    f += '-';
    append_uint(f, d, 2);
  } else {
    append_uint(f, d, 2);
    f += '/';
    append_uint(f, m, 2);
    f += '/';
    append_uint(f, y, 4);
  }
}

// `sep` is the file's delimiter: values that hold it must be quoted.
void gen_observacao(SplitMix64& rng, std::string& f, char sep) {
  // The joiner matches the delimiter, so the joined values contain the file's own separator and
  // must stay quoted.
  const std::string_view join = sep == ';' ? "; " : ", ";
  // kind splits the 100 outcomes: 20 empty, 20 a plain note, 20 two quoted notes, 15 with embedded
  // doubled quotes, 13 with a LF inside, and 12 with a CRLF inside and trailing doubled quotes.
  std::uint64_t kind = rng.below(100);
  if (kind < 20) return;  // empty
  if (kind < 40) {
    f += pick(rng, kNotes);
  } else if (kind < 60) {
    f += '"';
    f += pick(rng, kNotes);
    f += join;
    f += pick(rng, kNotes);
    f += '"';
  } else if (kind < 75) {
    // In a ";" file this gives "Cliente disse ""não""; retornar ligação", which reads back as:
    // Cliente disse "não"; retornar ligação.
    f += "\"Cliente disse \"\"";
    f += pick(rng, kWords);
    f += "\"\"";
    f += join;
    f += "retornar ligação\"";
  } else if (kind < 88) {
    f += '"';
    f += pick(rng, kNotes);
    // A bare LF inside the quotes makes one record span two physical lines.
    f += '\n';
    f += pick(rng, kNotes);
    f += '"';
  } else {
    // The field ends with three quotes: a doubled quote closing the quoted word, then the quote
    // that closes the field.
    f += "\"Portão ";
    append_uint(f, 1 + rng.below(9));
    f += "\r\n";
    f += pick(rng, kNotes);
    f += join;
    f += "\"\"";
    f += pick(rng, kWords);
    f += "\"\"\"";
  }
}

// Fills every field in the canonical order whatever the layout, so the sequence of draws per row
// is fixed. Only the final join follows layout.order. The row is appended to `row`, which is the
// caller's write buffer.
void build_row(SplitMix64& rng, std::string& row, std::array<std::string, kAllCols>& fields,
               const FileLayout& layout, std::uint64_t row_no, char sep) {
  // The field strings are reused from row to row and cleared here, which keeps their allocations.
  for (auto& s : fields) s.clear();
  std::size_t fi = rng.below(kFirst.size()), li = rng.below(kLast.size());
  gen_nome(rng, fields[Nome], fi, li);
  gen_email(rng, fields[Email], fi, li);
  const City& city = kCities[rng.below(kCities.size())];
  // In 20 of 100 rows the city becomes "Name, ST" in quotes. The comma inside forces quoting in
  // comma files.
  if (rng.percent(20)) {
    fields[Cidade] += '"';
    fields[Cidade] += city.name;
    fields[Cidade] += ", ";
    fields[Cidade] += city.state;
    fields[Cidade] += '"';
  } else {
    fields[Cidade] += city.name;
  }
  fields[Estado] += city.state;
  gen_valor(rng, fields[Valor]);
  gen_data(rng, fields[Data]);
  fields[Codigo] += "QM-";
  // Unique within a file: row 42 gives QM-0000042.
  append_uint(fields[Codigo], row_no, 7);
  gen_observacao(rng, fields[Observacao], sep);
  // Only the small files, whose `columns` is 11, draw these three. The large files' streams never
  // consume these draws.
  if (layout.columns > Qtd) {
    append_uint(fields[Qtd], 1 + rng.below(99));
    append_uint(fields[Lote], rng.below(10));
    append_uint(fields[Nota], rng.below(11));
  }

  for (int i = 0; i < layout.columns; ++i) {
    if (i != 0) row += sep;
    row += fields[layout.order[i]];
  }
  row += "\r\n";
}

// Writes the header, then rows until the total reaches `target`. The check comes before each row,
// so the file ends at the first row that reaches or passes the target, header included.
bool write_file(const std::filesystem::path& path, const FileLayout& layout, std::uint64_t target, char sep = ',') {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) {
    std::fprintf(stderr, "quillmar-bench-gen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string buf;
  // Headroom for the row that carries the buffer past kFlushAt.
  buf.reserve(kFlushAt + 4096);
  for (int i = 0; i < layout.columns; ++i) {
    if (i != 0) buf += sep;
    buf += header_name(kHeaderNames[layout.order[i]], layout.header_case);
  }
  buf += "\r\n";

  // The generator is seeded from the layout for each file, so a file's rows do not depend on any
  // other file written.
  SplitMix64 rng{layout.seed};
  std::array<std::string, kAllCols> fields;
  std::uint64_t written = 0;
  bool ok = true;
  // written + buf.size() is the number of bytes produced so far.
  for (std::uint64_t row_no = 1; written + buf.size() < target; ++row_no) {
    build_row(rng, buf, fields, layout, row_no, sep);
    if (buf.size() >= kFlushAt) {
      // After the first failed write, `ok && ...` skips further writes. Rows are still generated
      // up to the target, and the failure is reported at the end.
      ok = ok && std::fwrite(buf.data(), 1, buf.size(), fp) == buf.size();
      written += buf.size();
      buf.clear();
    }
  }
  ok = ok && std::fwrite(buf.data(), 1, buf.size(), fp) == buf.size();
  // fclose comes first in the expression, so the file is closed even after a write failure.
  ok = (std::fclose(fp) == 0) && ok;
  if (!ok) std::fprintf(stderr, "quillmar-bench-gen: write failed for %s\n", path.c_str());
  return ok;
}


// Small files: each its own column order (letter case kept, so that every
// tool sees the same column names) and its own rows.
bool write_small_files(const std::filesystem::path& dir, std::uint64_t count, std::uint64_t target) {
  // One generator shuffles the columns of every small file. File n's order therefore depends on
  // the draws made for the files before it, while its rows use their own seed.
  SplitMix64 orders{0x534D414C4C465331ULL};
  char name[32];
  for (std::uint64_t n = 1; n <= count; ++n) {
    // Multiplying by an odd constant is one-to-one modulo 2^64, and so is the XOR. Every n
    // therefore gets a different seed.
    FileLayout layout{{Nome, Email, Cidade, Estado, Valor, Data, Codigo, Observacao, Qtd, Lote, Nota},
                      Case::Title, 0xA0761D6478BD642FULL ^ (n * 0x9E3779B97F4A7C15ULL), kAllCols};
    // A shuffle from the last position down, swapping position i with a draw from 0 to i. Ten
    // draws per file.
    for (int i = kAllCols - 1; i > 0; --i) std::swap(layout.order[i], layout.order[orders.below(i + 1)]);
    // Padded to five digits: n 7 gives small00007.csv.
    std::snprintf(name, sizeof name, "small%05llu.csv", static_cast<unsigned long long>(n));
    // Small files are ";"-delimited. The first file that fails stops the whole run.
    if (!write_file(dir / name, layout, target, ';')) return false;
  }
  return true;
}

// Column names "c" + five lower-case letters: all different, all as long.
void append_column_name(std::string& out, std::uint64_t k) {
  char name[5];
  for (int i = 4; i >= 0; --i) {
    name[i] = static_cast<char>('a' + k % 26);
    k /= 26;
  }
  out += 'c';
  out.append(name, 5);
}

// A wide file: a header of `columns` names and rows of short values (some
// empty, some quoted with the delimiter inside), as many as come closest to
// `target` bytes.
bool write_wide_file(const std::filesystem::path& path, std::uint64_t columns, std::uint64_t target) {
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) {
    std::fprintf(stderr, "quillmar-bench-gen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::string buf;
  buf.reserve(kFlushAt + 64);
  std::uint64_t written = 0;
  bool ok = true;
  // Writes the buffer once it reaches kFlushAt, or at any size when `always` is set, and adds what
  // it wrote to `written`.
  auto flush = [&](bool always) {
    if (!always && buf.size() < kFlushAt) return;
    ok = ok && std::fwrite(buf.data(), 1, buf.size(), fp) == buf.size();
    written += buf.size();
    buf.clear();
  };
  // The buffer is flushed per column, since a header of millions of names can run to many
  // megabytes.
  for (std::uint64_t c = 0; c < columns; ++c) {
    if (c != 0) buf += ';';
    append_column_name(buf, c);
    flush(false);
  }
  buf += "\r\n";
  SplitMix64 rng{0x57494445434F4C53ULL};
  // Holds the size of the row just written, which the stop rule below needs.
  std::uint64_t row = 0;  // bytes of the last row
  do {
    const std::uint64_t before = written + buf.size();
    for (std::uint64_t c = 0; c < columns; ++c) {
      if (c != 0) buf += ';';
      const std::uint64_t kind = rng.below(100);
      // Of 100 outcomes: 30 empty, 65 a number from 0 to 99, and 5 the quoted value "a;b" with the
      // delimiter inside.
      if (kind < 30) {
        // empty
      } else if (kind < 95) {
        append_uint(buf, rng.below(100));
      } else {
        buf += "\"a;b\"";
      }
      flush(false);
    }
    buf += "\r\n";
    row = written + buf.size() - before;
  } while (written + buf.size() + row / 2 < target);
  // Writes whatever remains, whatever its size.
  flush(true);
  ok = (std::fclose(fp) == 0) && ok;
  if (!ok) std::fprintf(stderr, "quillmar-bench-gen: write failed for %s\n", path.c_str());
  return ok;
}

// A positive number within `max`, or a message and false.
bool parse_positive(const char* arg, const char* what, double max, double& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtod(arg, &end);
  // Rejects a range error, no digits, trailing text, zero or negative values, NaN (through the
  // negated comparison), and anything above `max`. Forms such as "1e3" pass.
  if (errno != 0 || end == arg || *end != '\0' || !(out > 0.0) || out > max) {
    std::fprintf(stderr, "quillmar-bench-gen: %s must be a positive number, got '%s'\n", what, arg);
    return false;
  }
  return true;
}

// Missing parent directories are created too, and a directory that already exists is not an error.
bool make_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) std::fprintf(stderr, "quillmar-bench-gen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
  return !ec;
}

constexpr const char* kUsage =
    "usage: quillmar-bench-gen OUTDIR [MB_PER_FILE=25]            source1.csv .. source4.csv\n"
    "       quillmar-bench-gen --small OUTDIR [COUNT=2000] [KB=4]  small00001.csv ..\n"
    "       quillmar-bench-gen --wide OUTDIR [MB=35] [COLUMNS=3000000]  wide.csv\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--small" || mode == "--wide") {
    if (argc < 3 || argc > 5) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const bool small = mode == "--small";
    // Defaults: 2000 small files of 4 KB, or a wide file of 35 MB with 3,000,000 columns.
    double first = small ? 2000 : 35, second = small ? 4 : 3000000;
    if (argc > 3 && !parse_positive(argv[3], small ? "COUNT" : "MB", 1e6, first)) return 2;
    if (argc > 4 && !parse_positive(argv[4], small ? "KB" : "COLUMNS", 1e9, second)) return 2;
    const std::filesystem::path dir(argv[2]);
    if (!make_dir(dir)) return 1;
    if (small)
      return write_small_files(dir, static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(second * 1024 + 0.5))
                 ? 0
                 : 1;
    // For --wide the first number is MB and the second is COLUMNS, the reverse of their roles in
    // the call.
    return write_wide_file(dir / "wide.csv", static_cast<std::uint64_t>(second),
                           static_cast<std::uint64_t>(first * kBytesPerMb + 0.5))
               ? 0
               : 1;
  }
  // The default form takes OUTDIR and an optional MB. Any other first argument starting with "-"
  // is rejected.
  if (argc < 2 || argc > 3 || mode.substr(0, 1) == "-") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  double mb = 25.0;
  if (argc == 3 && !parse_positive(argv[2], "MB_PER_FILE", 1e6, mb)) return 2;
  // Rounded to whole bytes: 25 gives 26,214,400.
  const auto target = static_cast<std::uint64_t>(mb * kBytesPerMb + 0.5);

  std::filesystem::path dir(argv[1]);
  if (!make_dir(dir)) return 1;
  // Writes source1.csv to source4.csv from kFiles, all comma-delimited. The first failure stops
  // the run.
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    auto path = dir / ("source" + std::to_string(i + 1) + ".csv");
    if (!write_file(path, kFiles[i], target)) return 1;
  }
  return 0;
}
