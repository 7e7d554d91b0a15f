/*
 * Checks how TConvert turns delimited text into one table: AnyCsvToCSV writes a "##name" line,
 * each row's fields quoted and joined by the caller's delimiter, each in-field break as "/#13",
 * and a closing "##/". Expected outputs are built with tableText, or parsed back with
 * parseSingleTable and compared field by field. The SourceFiles fixture writes real files into a
 * temporary directory so GetFileContent, GetFileExtension and openFileBrute can be driven by path.
 * CsvTextToCSV is held to the exact output AnyCsvToCSV gives for the same text. A seeded random
 * round trip covers quoting, breaks and trimming together.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "engine/TConvert.h"
#include "engine/readers/TDelimitedTextReader.h"
#include "engine/readers/TReaderRegistry.h"
#include "support/TestSupport.h"

namespace {

using qmtest::tableText;

// One normaliser case: aDelimiter is the caller's delimiter, used to join the output fields and as
// the split character when the first line holds none; rows are the lines expected between the two
// markers.
struct NormCase {
  const char* what;
  std::string source;
  std::string aDelimiter;
  std::vector<std::string> rows;  // as written between the markers
};

// Detection looks only at the first line, up to its first break, and takes whichever of tab, comma
// or semicolon comes first; quotes are not honoured there. For "a,b;c" the comma is found first,
// so "b;c" stays one field. When the first line has none, as in "abc\nx;y", the caller's ";"
// splits later lines and the one-field header is padded to "\"abc\";".
TEST(AnyCsvToCSV, NormalisesDelimitedText) {
  const std::vector<NormCase> cases = {
      {"tab detected", "a\tb\n1\t2", ";", {"\"a\";\"b\"", "\"1\";\"2\""}},
      {"comma detected", "a,b\n1,2", ";", {"\"a\";\"b\"", "\"1\";\"2\""}},
      {"semicolon detected", "a;b\n1;2", ";", {"\"a\";\"b\"", "\"1\";\"2\""}},
      {"first delimiter met wins, later ones are data", "a,b;c\n1,2;3", ";", {"\"a\";\"b;c\"", "\"1\";\"2;3\""}},
      {"tab before comma", "a\tb,c\n1\t2,3", ";", {"\"a\";\"b,c\"", "\"1\";\"2,3\""}},
      {"no delimiter on the first line: the caller's", "abc\nx;y", ";", {"\"abc\";", "\"x\";\"y\""}},
      {"the caller's delimiter also joins the output", "abc\nx,y;z", ",", {"\"abc\",", "\"x\",\"y;z\""}},
      {"detection stops at the first line break", "abc\r\nx,y", ";", {"\"abc\"", "\"x,y\""}},
      {"quotes play no part in detection", "\"a;b\",c\n1,2", ";", {"\"a;b,c\"", "\"1,2\""}},
      {"quoted delimiter stays in the value", "a,b\n\"x,y\",z", ";", {"\"a\";\"b\"", "\"x,y\";\"z\""}},
      {"semicolon inside a value of a comma file", "a,b\n\"x;y\",z", ";", {"\"a\";\"b\"", "\"x;y\";\"z\""}},
      {"doubled quotes give one, written doubled", "a,b\n\"say \"\"hi\"\"\",x", ";",
       {"\"a\";\"b\"", "\"say \"\"hi\"\"\";\"x\""}},
      {"a quote inside an unquoted field opens quoted mode and is dropped", "ab\"c,d\"e,f", ";",
       {"\"abc,de\";\"f\""}},
      {"CR LF, lone CR and lone LF inside quotes each become one mark",
       "h,i\n\"a\r\nb\",c\n\"d\re\",f\n\"g\nh\",i\n\"j\r\n\r\nk\",l", ";",
       {"\"h\";\"i\"", "\"a/#13b\";\"c\"", "\"d/#13e\";\"f\"", "\"g/#13h\";\"i\"", "\"j/#13/#13k\";\"l\""}},
      {"rows end at CR LF, lone CR and lone LF", "a,b\r\n1,2\r3,4\n5,6", ";",
       {"\"a\";\"b\"", "\"1\";\"2\"", "\"3\";\"4\"", "\"5\";\"6\""}},
      {"short rows are padded to the widest", "a,b,c,d,e\n1\n1,2", ";",
       {"\"a\";\"b\";\"c\";\"d\";\"e\"", "\"1\";;;;", "\"1\";\"2\";;;"}},
      {"the widest row may come last", "a\tb\n1\t2\t3", ";", {"\"a\";\"b\";", "\"1\";\"2\";\"3\""}},
      {"fields are trimmed", "  a  ,\tb\t\n \" c \" , d", ";", {"\"a\";\"b\"", "\"c\";\"d\""}},
      {"control characters are trimmed", "\x01" "a\x02,b", ";", {"\"a\";\"b\""}},
      {"empty and quoted-empty fields stay empty", "\"\",x,,\"  \"", ";", {";\"x\";;"}},
      {"trailing delimiter gives an empty last field", "a,b,", ";", {"\"a\";\"b\";"}},
      {"final line break adds no row", "a,b\r\n", ";", {"\"a\";\"b\""}},
      {"blank line inside is a row of one empty field, padded", "a,b\n\n1,2\n", ";",
       {"\"a\";\"b\"", ";", "\"1\";\"2\""}},
      {"only blank lines", "\n\n", ";", {"", ""}},
      {"only a CR LF", "\r\n", ";", {""}},
      {"blanks after the last break are a row", "a\n  ", ";", {"\"a\"", ""}},
      {"a quoted empty field alone at the end adds no row", "a\n\"\"", ";", {"\"a\""}},
      {"an unclosed quote runs to the end", "a,\"b\nc", ";", {"\"a\";\"b/#13c\""}},
      {"a mark at the edge of a value is kept", "a,b\n\"\nx\",y", ";", {"\"a\";\"b\"", "\"/#13x\";\"y\""}},
      {"a break inside quotes on the first line ends the delimiter scan", "\"a\nb\",c", ";", {"\"a/#13b,c\""}},
      {"non-ASCII text passes unchanged", "n\xC3\xA3o,\xE6\x97\xA5", ";", {"\"n\xC3\xA3o\";\"\xE6\x97\xA5\""}},
  };
  qm::TConvert conv;
  // Every case uses the same table name, so only the rows can make the output differ.
  for (const auto& c : cases)
    EXPECT_EQ(conv.AnyCsvToCSV(c.source, c.aDelimiter, "t.csv"), tableText("t.csv", c.rows)) << c.what;
}

// Empty text still gives the opening and closing markers, each ended by CR LF.
TEST(AnyCsvToCSV, EmptyTextGivesATableWithNoRows) {
  qm::TConvert conv;
  EXPECT_EQ(conv.AnyCsvToCSV("", ";", "vazio.csv"), "##vazio.csv\r\n##/\r\n");
}

// Only the shape of the stamp is matched, since the time it holds changes from run to run.
TEST(AnyCsvToCSV, WithoutANameTheTableIsNamedByTheTimeStamp) {
  qm::TConvert conv;
  std::string out = conv.AnyCsvToCSV("a", ";", "");
  EXPECT_TRUE(std::regex_match(out, std::regex("##[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\r\n\"a\"\r\n##/\r\n")))
      << out;
}

// A line break in the name would end the marker early and make the rest of
// the name, chosen by whoever named the file, rows of the table.
TEST(AnyCsvToCSV, LineBreaksInTheNameAreWrittenAsBlanks) {
  // nome is the file name passed in and marker is what the "##" line must carry: each CR LF, lone
  // CR or lone LF becomes one space, so "a\r\nb.csv" gives "a b.csv".
  struct NameCase {
    std::string nome, marker;
  };
  const std::vector<NameCase> cases = {
      {"a\nb.csv", "a b.csv"},
      {"a\r\nb.csv", "a b.csv"},
      {"a\rb.csv", "a b.csv"},
      {"x.csv\r\n##/\r\n##t\r\n\"evil\"\r\n", "x.csv ##/ ##t \"evil\" "},
  };
  qm::TConvert conv;
  for (const auto& c : cases) {
    // One source of each delimiter, so the name rule is checked whichever delimiter detection
    // picks.
    for (const char* source : {"h;i\n1;2", "h,i\n1,2"}) {
      const std::string out = conv.AnyCsvToCSV(source, ";", c.nome);
      EXPECT_EQ(out, tableText(c.marker, {"\"h\";\"i\"", "\"1\";\"2\""})) << c.marker;
      // The merge sees the one table with its own rows only.
      const auto merged = qmtest::parseSingleTable(qmtest::mergeText(conv, out));
      ASSERT_TRUE(merged.wellFormed) << c.marker;
      EXPECT_EQ(merged.rows, (std::vector<std::vector<std::string>>{{"h", "i"}, {"1", "2"}})) << c.marker;
    }
  }
}

TEST(AnyCsvToCSV, LargeTextKeepsEveryRowAndPadsThemAll) {
  // Long enough to push the output buffer past its first estimate many times.
  std::string src = "h1,h2,h3\n";
  for (int i = 0; i < 5000; ++i) src += (i % 3 == 0) ? "\"v \"\"" + std::to_string(i) + "\"\"\"\n" : "a,b,c\n";
  qm::TConvert conv;
  auto t = qmtest::parseSingleTable(conv.AnyCsvToCSV(src, ";", "big"));
  ASSERT_TRUE(t.wellFormed);
  ASSERT_EQ(t.rows.size(), 5001u);
  for (const auto& r : t.rows) ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"v \"0\"", "", ""}));
  EXPECT_EQ(t.rows[5000], (std::vector<std::string>{"a", "b", "c"}));
}

// Each test gets its own temporary directory; write puts the bytes there under the given name and
// returns the full path for the converter calls.
class SourceFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    auto p = dir / name;
    qmtest::writeFile(p, bytes);
    return p.string();
  }
  qmtest::TempDir dir;
  qm::TConvert conv;
};

// Only the part after the last dot counts, lower-cased: "relatorio.final.Json" gives ".json". A
// name without a dot and a path with no file both give an empty string.
TEST_F(SourceFiles, ExtensionIsLowerCasedAndEmptyForAMissingFile) {
  EXPECT_EQ(conv.GetFileExtension(write("Dados.CSV", "a")), ".csv");
  EXPECT_EQ(conv.GetFileExtension(write("x.TxT", "a")), ".txt");
  EXPECT_EQ(conv.GetFileExtension(write("relatorio.final.Json", "a")), ".json");
  EXPECT_EQ(conv.GetFileExtension(write("semext", "a")), "");
  EXPECT_EQ(conv.GetFileExtension((dir / "nada.csv").string()), "");
}

// The table is named by the file name as written, case kept, as "DADOS.CSV" shows.
TEST_F(SourceFiles, CsvAndTxtAreNormalisedUnderTheFileName) {
  EXPECT_EQ(conv.GetFileContent(write("clientes.csv", "nome,idade\r\nAna,30\r\n")),
            tableText("clientes.csv", {"\"nome\";\"idade\"", "\"Ana\";\"30\""}));
  EXPECT_EQ(conv.GetFileContent(write("DADOS.CSV", "a;b")), tableText("DADOS.CSV", {"\"a\";\"b\""}));
  EXPECT_EQ(conv.GetFileContent(write("notas.txt", "a\tb\n1\t2")),
            tableText("notas.txt", {"\"a\";\"b\"", "\"1\";\"2\""}));
  // A first line without delimiter: later lines are cut at ";" only, never at ",".
  EXPECT_EQ(conv.GetFileContent(write("col.csv", "valor\n1,5;2\n")), tableText("col.csv", {"\"valor\";", "\"1,5\";\"2\""}));
}

// A name holding LF and CR LF must come out flattened with spaces both through GetFileContent and
// through the reader itself.
TEST_F(SourceFiles, AFileNameWithALineBreakNamesOneTable) {
  const std::string path = write("a\n##t\n\"evil\"\r\nb.csv", "x;y\r\n1;2\r\n");
  EXPECT_EQ(conv.GetFileContent(path), tableText("a ##t \"evil\" b.csv", {"\"x\";\"y\"", "\"1\";\"2\""}));
  qm::TReadContext ctx;
  // Reading the file directly yields exactly one segment, with the same text and a known layout.
  std::vector<qm::TNormalisedText> parts = qm::TDelimitedTextReader().readSegments(path, ctx);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].text, tableText("a ##t \"evil\" b.csv", {"\"x\";\"y\"", "\"1\";\"2\""}));
  EXPECT_TRUE(parts[0].layout.known);
}

// A byte that is not valid UTF-8 is re-encoded as a two-byte UTF-8 sequence, a leading UTF-8 byte
// order mark is dropped, and an empty file gives only the markers.
TEST_F(SourceFiles, SourceEncodingIsDetected) {
  EXPECT_EQ(conv.GetFileContent(write("w.csv", "nome\n\xC9rico")), tableText("w.csv", {"\"nome\"", "\"\xC3\x89rico\""}));
  EXPECT_EQ(conv.GetFileContent(write("b.csv", "\xEF\xBB\xBFnome\n1")), tableText("b.csv", {"\"nome\"", "\"1\""}));
  EXPECT_EQ(conv.GetFileContent(write("e.csv", "")), "##e.csv\r\n##/\r\n");
}

// Error texts are compared whole: a missing path gets its own not-found message, while an unknown
// extension and no extension both get the unsupported message ending with the registry's extension
// list.
TEST_F(SourceFiles, UnsupportedSourceRaisesTheListOfValidExtensionsAndMissingOneIsNotFound) {
  const std::string valid = qm::TReaderRegistry::instance().validExtensions();
  EXPECT_NE(valid.find(".csv, .txt"), std::string::npos) << valid;
  const std::string unsupported = "O arquivo selecionado não é de um tipo suportado. Extensões válidas: " + valid;
  const std::string missing = (dir / "nada.csv").string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {missing, "O arquivo " + missing + " não foi encontrado"},
      {write("x.dat", "a"), unsupported},
      {write("semext", "a"), unsupported},
  };
  for (const auto& [path, msg] : cases) {
    try {
      conv.GetFileContent(path);
      // Reached only when GetFileContent returned instead of throwing.
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), msg) << path;
    }
  }
}

// The text is cut into pieces, each run through on its own, and the result must equal the output
// of the whole text at once. The large case grows until it reaches 1 MiB, and each of its rows
// carries a quoted field with an LF and doubled quotes, so many rows hold breaks inside quotes.
TEST(CsvText, ATextGivenUpGivesTheTableTheWholeTextGives) {
  qm::TConvert conv;
  std::string large = "Nome;Cidade;Obs\r\n";
  for (int i = 0; large.size() < (1u << 20); ++i)
    large += "\"Nome " + std::to_string(i) + "\";S\xC3\xA3o Paulo;\"linha\nquebrada \"\"x\"\"; y\"\r\n";
  struct Case {
    const char* what;
    std::string text;
    const char* delimiter;
  };
  const std::vector<Case> cases = {
      {"rows of the header's width, in many segments", large, ";"},
      {"line breaks of every kind", "a,b\nc,d\r\ne,f\rg,h\n\"i\r\nj\",k\n", ","},
      {"no break after the last row", "a\tb\n1\t2\n3\t4", "\t"},
      {"a short row: read whole, padded", "a;b;c\n1;2\n3;4;5\n6;7;8\n", ";"},
      {"only a header", "a;b\r\n", ";"},
      {"empty", "", ";"},
  };
  for (const Case& c : cases) {
    // The reference output; each CsvTextToCSV call below gets its own copy of the text.
    const std::string whole = conv.AnyCsvToCSV(c.text, c.delimiter, "t");
    // With 64 and 5000 as the last argument, and below with the defaults, the output must not
    // change.
    EXPECT_EQ(conv.CsvTextToCSV(std::string(c.text), c.delimiter, "t", 0, 64), whole) << c.what;
    EXPECT_EQ(conv.CsvTextToCSV(std::string(c.text), c.delimiter, "t", 0, 5000), whole) << c.what;
    EXPECT_EQ(conv.CsvTextToCSV(std::string(c.text), c.delimiter, "t"), whole) << c.what;
  }
}

// openFileBrute turns every LF, lone CR or CR LF into CR LF and cuts blanks and empty lines off
// both ends; inner empty lines stay, so "a\n\nb" gives "a\r\n\r\nb".
TEST_F(SourceFiles, OpenFileBruteNormalisesBreaksAndTrims) {
  EXPECT_EQ(conv.openFileBrute(write("a.txt", "\r\n\r\n  um\ndois\rtres\r\nquatro  \n\n\n")),
            "um\r\ndois\r\ntres\r\nquatro");
  EXPECT_EQ(conv.openFileBrute(write("b.txt", "a\n\nb")), "a\r\n\r\nb");
  // A UTF-16 little-endian text after a byte order mark comes back as the two plain lines.
  EXPECT_EQ(conv.openFileBrute(write("c.txt", std::string("\xFF\xFE" "a\0\n\0b\0", 8))), "a\r\nb");
  EXPECT_EQ(conv.openFileBrute(write("d.txt", "")), "");
  // Breaks that are CR LF already: the text as read, its ends cut off.
  EXPECT_EQ(conv.openFileBrute(write("e.txt", " \t\r\n um\r\n\r\ndois \r\n\r\n")), "um\r\n\r\ndois");
  // "a\r\r\nb" is a lone CR followed by a CR LF, so it gives two breaks.
  EXPECT_EQ(conv.openFileBrute(write("f.txt", "a\r\r\nb\n\rc")), "a\r\n\r\nb\r\n\r\nc");
  EXPECT_EQ(conv.openFileBrute(write("g.txt", " \r\n\t\n ")), "");
  // Large enough for the text read to be given back while it is copied.
  std::string lf, crlf;
  // At least 3 MiB of LF-ended lines; the expected text joins the same lines with CR LF and no
  // trailing break, because trailing breaks are cut.
  for (int i = 0; lf.size() < (3u << 20); ++i) {
    const std::string line = "linha " + std::to_string(i) + " com texto bastante para ocupar";
    lf += line + "\n";
    crlf += (i ? "\r\n" : "") + line;
  }
  EXPECT_EQ(conv.openFileBrute(write("h.txt", lf)), crlf);
  // A missing file gives an empty string here, where GetFileContent throws.
  EXPECT_EQ(conv.openFileBrute((dir / "nada.txt").string()), "");
}

}  // namespace

namespace {

// Each line break of a value as the one mark the normaliser writes for it.
std::string markBreaks(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      // CR LF counts as one break by skipping its LF, so "a\r\nb" gives "a/#13b" while "\r\r"
      // gives two marks.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "/#13";
    } else {
      out += s[i];
    }
  }
  return out;
}

// Builds a comma-delimited source and its expected rows side by side, then parses the normalised
// output back and requires the same rows, header included.
TEST(AnyCsvToCSV, RandomQuotedFilesComeBackFieldByField) {
  // Values long enough to cross any block the scanner works in, holding
  // delimiters, quotes and breaks of every kind.
  static const std::vector<std::string> kPieces = {"a", "b", "z", " ", "\t", ",", ";", "\"", "\r\n", "\r", "\n",
                                                   "\xC3\xA9", "0123456789", "long value text "};
  static const std::vector<std::string> kBreaks = {"\r\n", "\n", "\r"};
  std::mt19937 rng(31337);
  // pick(n) draws uniformly from 0 to n - 1, so n must be at least 1.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  qm::TConvert conv;
  for (int round = 0; round < 150; ++round) {
    // From 2 to 6 columns and from 1 to 25 data rows per round.
    const std::size_t cols = 2 + pick(5), rows = 1 + pick(25);
    std::string src;
    std::vector<std::vector<std::string>> want;
    // A plain header, so the delimiter is found on the first line.
    std::vector<std::string> header;
    for (std::size_t c = 0; c < cols; ++c) {
      header.push_back("h" + std::to_string(c));
      src += (c ? "," : "") + header.back();
    }
    want.push_back(header);
    for (std::size_t r = 0; r < rows; ++r) {
      src += kBreaks[pick(kBreaks.size())];
      std::vector<std::string> rec;
      for (std::size_t c = 0; c < cols; ++c) {
        std::string v;
        const std::size_t parts = pick(12);
        for (std::size_t k = 0; k < parts; ++k) v += kPieces[pick(kPieces.size())];
        // A value holding a comma, quote, CR or LF must be quoted or it would split fields or
        // rows; other values are quoted on a coin flip. Semicolons may stay bare because the comma
        // header fixes the delimiter.
        const bool quoted = v.find_first_of(",\"\r\n") != std::string::npos || pick(2) == 0;
        if (c) src += ",";
        if (quoted) {
          // Inner quotes are doubled, which the normaliser reads back as one.
          src += "\"" + qm::text::replaceAll(v, "\"", "\"\"") + "\"";
        } else {
          src += v;
        }
        // Breaks are marked before trimming, matching the normaliser, so a mark at the edge of a
        // value survives while blanks around it go.
        rec.push_back(std::string(qm::text::trim(markBreaks(v))));
      }
      want.push_back(rec);
    }
    // Half the rounds end with a line break, which must add no row.
    if (pick(2)) src += kBreaks[pick(kBreaks.size())];

    auto t = qmtest::parseSingleTable(conv.AnyCsvToCSV(src, ";", "r.csv"));
    ASSERT_TRUE(t.wellFormed) << "round " << round;
    ASSERT_EQ(t.rows, want) << "round " << round << "\nsource:\n" << src;
  }
}

}  // namespace
