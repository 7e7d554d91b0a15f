// The tables of source and output formats: every extension served by one
// reader, every known output type either written or refused in the log.
#include <gtest/gtest.h>

#include <set>

#include "engine/readers/TReaderRegistry.h"
#include "engine/writers/TWriterFactory.h"

namespace {

TEST(FormatTables, EveryListedSourceExtensionHasOneReaderAndOthersNone) {
  const auto& registry = qm::TReaderRegistry::instance();
  const std::string list = registry.validExtensions();
  std::size_t from = 0;
  std::set<std::string> seen;
  while (from < list.size()) {
    std::size_t comma = list.find(", ", from);
    const std::string ext = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    EXPECT_TRUE(seen.insert(ext).second) << ext << " listed twice";
    EXPECT_NE(registry.find(ext), nullptr) << ext;
    from = comma == std::string::npos ? list.size() : comma + 2;
  }
  EXPECT_TRUE(seen.count(".csv") && seen.count(".txt") && seen.count(".xlsx") && seen.count(".pdf"));
  // The unsupported-type message names them in the order the user knows.
  EXPECT_EQ(list, ".docx, .xlsx, .pdf, .csv, .txt, .html, .json, .xml");
  // Served without being named: the message names the current formats only.
  for (const char* unnamed : {".xls", ".doc", ".htm"}) {
    EXPECT_FALSE(seen.count(unnamed)) << unnamed;
    EXPECT_NE(registry.find(unnamed), nullptr) << unnamed;
  }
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
    EXPECT_EQ(qm::TWriterFactory::known(c.tipo), c.known) << c.tipo;
    EXPECT_EQ(qm::TWriterFactory::writes(c.tipo), c.written) << c.tipo;
    EXPECT_EQ(qm::TWriterFactory::make(c.tipo, {}) != nullptr, c.written) << c.tipo;
  }
  for (const auto& t : qm::TWriterFactory::knownTypes()) EXPECT_TRUE(qm::TWriterFactory::known(t)) << t;
}

}  // namespace
