#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Bytes deflate can hardly shrink, so the package grows as they are written.
std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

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

// A part written in pieces, around and across the deflater's chunk of 1 MB,
// so that it is deflated on the caller's thread and on the second one.
TEST(ZipPackage, APartWrittenInPiecesReadsBackWhole) {
  std::string text;
  while (text.size() < 2500000) text += "<row r=\"" + std::to_string(text.size()) + "\"><c><v>1.5</v></c></row>";
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t piece;
    int level;
  };
  const Case cases[] = {
      {"empty", "", 1, qm::TZipWriter::kFast},
      {"small, in one piece", "just a few words", 100, qm::TZipWriter::kSmallest},
      {"exactly one chunk", noise(1 << 20, 1), 1 << 20, qm::TZipWriter::kFast},
      {"noise over several chunks, odd pieces", noise(3500000, 2), 77777, qm::TZipWriter::kFast},
      {"text over several chunks, small pieces", text, 4093, qm::TZipWriter::kFast},
      {"text in one piece larger than a chunk", text, text.size(), qm::TZipWriter::kSmallest},
  };
  for (const Case& c : cases) {
    qmtest::TempDir dir;
    const fs::path file = dir / "p.zip";
    {
      qm::TZipWriter w(file);
      w.add("before.xml", "<a/>");
      w.beginPart("xl/worksheets/sheet1.xml", c.level);
      for (std::size_t at = 0; at < c.bytes.size(); at += c.piece)
        w.write(std::string_view(c.bytes).substr(at, c.piece));
      w.endPart();
      w.add("after.xml", "<z/>");
      EXPECT_FALSE(fs::exists(file)) << c.what;
      w.close();
    }
    EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"p.zip"}) << c.what;
    qm::TZipReader r(file);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"before.xml", "xl/worksheets/sheet1.xml", "after.xml"})) << c.what;
    EXPECT_TRUE(r.read("xl/worksheets/sheet1.xml") == c.bytes) << c.what;
    EXPECT_EQ(r.read("after.xml"), "<z/>") << c.what;
  }
}

// A disk that fills up, whether while the deflater's thread writes a large
// part or when the package is completed: an error naming the package, at
// the call that comes next, and nothing left in the folder.
TEST(ZipPackage, AFullDiskIsAnErrorNamingThePackageAndLeavesNothing) {
  struct Case {
    const char* what;
    unsigned long long limit;
    std::size_t large;  // bytes of the part written in pieces
  };
  const Case cases[] = {
      {"at once, large part", 100, 8u << 20},
      {"midway through a large part", 3u << 20, 8u << 20},
      {"small parts, at completion", 100, 0},
  };
  const std::string bytes = noise(8u << 20, 3);
  for (const Case& c : cases) {
    qmtest::TempDir dir;
    try {
      const qmtest::FileSizeLimit cap(c.limit);
      qm::TZipWriter w(dir / "p.part", "book.xlsx");
      w.add("a.xml", noise(2000, 4));
      w.beginPart("big.xml", qm::TZipWriter::kFast);
      for (std::size_t at = 0; at < c.large; at += 100000) w.write(std::string_view(bytes).substr(at, 100000));
      w.endPart();
      w.add("z.xml", "<z/>");
      w.close();
      ADD_FAILURE() << c.what << ": the package was written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("\"book.xlsx\": ", 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_TRUE(qmtest::listFiles(dir.path()).empty()) << c.what;
  }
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
