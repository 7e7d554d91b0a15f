// The tables of source and output formats: every extension served by one
// reader, every known output type either written or refused in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "core/TMemoLog.h"
#include "engine/TConvert.h"
#include "engine/TViewsSource.h"
#include "engine/readers/TReaderRegistry.h"
#include "engine/writers/TWriterFactory.h"
#include "outside/TZipReader.h"
#include "support/TestSupport.h"

namespace {

// Splits the registry's ", "-separated list by hand. Each extension runs from `from` to the next
// ", ", or to the end when none is found. Example: ".docx, .xlsx" gives ".docx", then `from` steps
// past the two separator characters and ".xlsx" runs to the end.
TEST(FormatTables, EveryListedSourceExtensionHasOneReaderAndOthersNone) {
  const auto& registry = qm::TReaderRegistry::instance();
  const std::string list = registry.validExtensions();
  std::size_t from = 0;
  std::set<std::string> seen;
  while (from < list.size()) {
    std::size_t comma = list.find(", ", from);
    const std::string ext = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // set::insert returns false in .second for a value already present, which catches an extension
    // listed twice.
    EXPECT_TRUE(seen.insert(ext).second) << ext << " listed twice";
    EXPECT_NE(registry.find(ext), nullptr) << ext;
    from = comma == std::string::npos ? list.size() : comma + 2;
  }
  EXPECT_TRUE(seen.count(".csv") && seen.count(".txt") && seen.count(".xlsx") && seen.count(".pdf"));
  // The unsupported-type message names them in the order the user knows.
  EXPECT_EQ(list, ".docx, .xlsx, .pdf, .csv, .txt, .html, .json, .xml");
  // Served without being named: the message names the current formats only.
  for (const char* unnamed : {".xls", ".doc", ".htm"}) {
    // These extensions must be absent from the list and still resolve to a reader.
    EXPECT_FALSE(seen.count(unnamed)) << unnamed;
    EXPECT_NE(registry.find(unnamed), nullptr) << unnamed;
  }
  // Look-up is exact: the empty string, an unknown extension, upper case and a missing dot all
  // give null.
  for (const char* other : {"", ".dat", ".CSV", "csv"}) EXPECT_EQ(registry.find(other), nullptr) << other;
}

TEST(FormatTables, OutputTypesInAnyLetterCase) {
  struct Case {
    const char* tipo;
    bool known, written;
  };
  for (const Case& c : std::initializer_list<Case>{{".CSV", true, true},
                                                  {".JSon", true, true},
                                                  {".htm", true, true},
                                                  {".XML", true, true},
                                                  {".txt", true, true},
                                                  {".PDF", true, false},
                                                  {".xlsx", true, true},
                                                  {".XLS", true, true},
                                                  {".doc", true, true},
                                                  {".DOCX", true, true},
                                                  {".foo", false, false},
                                                  {"x;nome=HACKED", false, false},
                                                  {"", false, false}}) {
    // known, writes and make must agree for each case. A written type is known and make returns a
    // writer; ".PDF" is known but make gives null; an unknown or malformed type is false for both.
    // Every listed type is answered the same in any letter case.
    EXPECT_EQ(qm::TWriterFactory::known(c.tipo), c.known) << c.tipo;
    EXPECT_EQ(qm::TWriterFactory::writes(c.tipo), c.written) << c.tipo;
    EXPECT_EQ(qm::TWriterFactory::make(c.tipo, {}) != nullptr, c.written) << c.tipo;
  }
  // Ties the knownTypes list to the known predicate, entry by entry.
  for (const auto& t : qm::TWriterFactory::knownTypes()) EXPECT_TRUE(qm::TWriterFactory::known(t)) << t;
}

// What a folder holds: each file's bytes, or for a package each part's.
std::map<std::string, std::string> contentsOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> all;
  // Keys are file names here, and "file/part" for package contents.
  for (const std::string& name : qmtest::listFiles(folder)) {
    const std::string bytes = qmtest::readFile(folder / name);
    // Files that begin with "PK" are opened as zip packages and compared part by part. Two
    // packages are equal when their parts' bytes match, whatever the archive's own bytes are.
    if (bytes.rfind("PK", 0) != 0) {
      all[name] = bytes;
      continue;
    }
    qm::TZipReader zip(folder / name);
    for (const std::string& part : zip.names()) all[name + "/" + part] = zip.read(part);
  }
  return all;
}

// Every type that is written takes its text as it is made, in pieces of
// whole lines, and writes the same files as from the whole text.
TEST(FormatTables, EveryOutputTypeWritesATextHandedOverInPieces) {
  // Two blocks, a quoted "" inside a field, an accented value and a "/#" sequence, joined with
  // CRLF. Every line ends in a break, which the ASSERT on `at` below depends on.
  const std::string text = qmtest::crlfLines({"##Clientes", "\"nome\";\"cidade\"", "\"Ana\";\"S\xC3\xA3o Paulo\"",
                                              "\"Bo\"\"b\";\"linha/#13dois\"", "##/", "##Pedidos", "\"id\"", "\"7\"",
                                              "##/"});
  qmtest::TempDir dir;
  qmtest::MemoryLogView view;
  qm::TMemoLog log;
  log.bind(&view);
  qm::TConvert conv;
  // Errors go to `log`, and its count must stay zero at the end, so a failed write shows up.
  conv.gLog = &log;
  int written = 0;
  for (const std::string& tipo : qm::TWriterFactory::knownTypes()) {
    // Types that are known but refused, such as ".pdf", are skipped and not counted.
    if (!qm::TWriterFactory::writes(tipo)) continue;
    ++written;
    const auto whole = dir / ("whole" + tipo), cut = dir / ("cut" + tipo);
    // The output written from the whole text is the reference that each piecewise output is
    // compared with.
    conv.SaveCsvToFile(text, tipo, "t.csv", whole);
    for (std::size_t lines : {1u, 2u, 3u}) {
      // Pieces of `lines` lines each, every line with its line break.
      std::vector<std::string> owned;
      std::size_t at = 0, inPiece = 0;
      for (std::size_t nl = text.find("\r\n"); nl != std::string::npos; nl = text.find("\r\n", nl + 2)) {
        if (++inPiece < lines && nl + 2 < text.size()) continue;
        owned.push_back(text.substr(at, nl + 2 - at));
        at = nl + 2;
        inPiece = 0;
      }
      // Shows that the pieces cover the text exactly, with no tail left over.
      ASSERT_EQ(at, text.size());
      const qm::TTextViews pieces(owned.begin(), owned.end());
      qm::TViewsSource source(pieces);
      // Each piece size writes to its own subfolder, so no run overwrites another's files or the
      // whole-text output.
      const auto folder = cut / std::to_string(lines);
      conv.SaveCsvToFile(source, tipo, "t.csv", folder);
      EXPECT_EQ(contentsOf(folder), contentsOf(whole)) << tipo << " in pieces of " << lines << " lines";
    }
    // If both sides were empty, the equality check above would pass without testing anything.
    EXPECT_FALSE(contentsOf(whole).empty()) << tipo;
  }
  // At least six types must have been written.
  EXPECT_GT(written, 5);
  EXPECT_EQ(log.errorCount(), 0);
}

}  // namespace
