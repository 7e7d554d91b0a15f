#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(ZipPackage, PartsReadBackInOrderByExactOrCaseBlindName) {
  qmtest::TempDir dir;
  const fs::path file = dir / "p.zip";
  {
    qm::TZipWriter w(file);
    w.add("[Content_Types].xml", "<Types/>");
    w.add("word/document.xml", std::string(300000, 'x'));
    w.add("docProps/app.xml", "");
    EXPECT_FALSE(fs::exists(file));  // nothing stands there until the package is complete
    w.close();
  }
  qm::TZipReader r(file);
  EXPECT_EQ(r.names(), (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "docProps/app.xml"}));
  EXPECT_EQ(r.read("[Content_Types].xml"), "<Types/>");
  EXPECT_EQ(r.read("WORD/Document.xml"), std::string(300000, 'x'));
  EXPECT_EQ(r.read("docProps/app.xml"), "");
  EXPECT_TRUE(r.has("word/document.xml"));
  EXPECT_FALSE(r.has("word/styles.xml"));
}

TEST(ZipPackage, ReadsBeyondTheBoundAndMissingPartsAreRefusedNamingFileAndPart) {
  qmtest::TempDir dir;
  const fs::path file = dir / "bomb.zip";
  {
    qm::TZipWriter w(file);
    w.add("xl/sharedStrings.xml", std::string(1 << 20, 'a'));  // inflates far beyond its packed size
    w.close();
  }
  qm::TZipReader r(file);
  std::size_t handed = 0;
  try {
    r.stream("xl/sharedStrings.xml", [&](std::string_view piece) { handed += piece.size(); }, 1000);
    FAIL() << "a part over the bound was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("xl/sharedStrings.xml"), std::string::npos) << e.what();
  }
  EXPECT_LE(handed, 1000u);
  EXPECT_THROW(r.read("xl/workbook.xml"), std::runtime_error);
}

TEST(ZipPackage, AFileThatIsNoPackageIsRefusedNamingIt) {
  qmtest::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"empty", ""}, {"text", "just some words"}, {"truncated header", std::string("PK\x03\x04", 4)}};
  for (const auto& c : cases) {
    const fs::path file = dir / (std::string(c.what) + ".xlsx");
    qmtest::writeFile(file, c.bytes);
    try {
      qm::TZipReader r(file);
      FAIL() << c.what << " was opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_THROW(qm::TZipReader(dir / "missing.xlsx"), std::runtime_error);
}

TEST(ZipPackage, AWriterThatCannotCompleteLeavesNothingAtThePath) {
  qmtest::TempDir dir;
  EXPECT_THROW(
      {
        qm::TZipWriter w(dir / "no-such-folder" / "p.zip");
        w.add("a", "b");
        w.close();
      },
      std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
  {
    qm::TZipWriter w(dir / "dropped.zip");
    w.add("a", "b");
  }  // dropped without close, as when a stop or an error ends the writing
  EXPECT_FALSE(fs::exists(dir / "dropped.zip"));
}

}  // namespace
