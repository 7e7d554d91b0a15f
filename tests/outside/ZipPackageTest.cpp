#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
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

// A sink as an output file is one: bytes written to a file as they come, a
// failed write thrown.
class FileSink {
 public:
  explicit FileSink(const fs::path& p) : FFd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (FFd < 0) throw std::runtime_error(std::strerror(errno));
  }
  ~FileSink() { ::close(FFd); }
  void operator()(std::string_view bytes) const {
    if (::write(FFd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error(std::string("cannot write: ") + std::strerror(errno));
  }

 private:
  int FFd;
};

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
// part or when the package is completed: an error at the call that comes
// next (the sink's own, or one naming the package made at a path), and
// nothing left at the path.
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
    for (const bool viaSink : {false, true}) {
      const std::string what = std::string(c.what) + (viaSink ? ", into a sink" : ", at a path");
      qmtest::TempDir dir;
      try {
        const qmtest::FileSizeLimit cap(c.limit);
        // Into a sink the failure comes from the sink, on whichever thread
        // wrote, and reaches the caller at its next call.
        std::unique_ptr<FileSink> sink;
        std::unique_ptr<qm::TZipWriter> w;
        if (viaSink) {
          sink = std::make_unique<FileSink>(dir / "p.part");
          w = std::make_unique<qm::TZipWriter>([&](std::string_view b) { (*sink)(b); }, "book.xlsx");
        } else {
          w = std::make_unique<qm::TZipWriter>(dir / "p.part", "book.xlsx");
        }
        w->add("a.xml", noise(2000, 4));
        w->beginPart("big.xml", qm::TZipWriter::kFast);
        for (std::size_t at = 0; at < c.large; at += 100000) w->write(std::string_view(bytes).substr(at, 100000));
        w->endPart();
        w->add("z.xml", "<z/>");
        w->close();
        ADD_FAILURE() << what << ": the package was written";
      } catch (const std::runtime_error& e) {
        // The sink's own error, naming what it writes; the path's, naming the package.
        EXPECT_EQ(std::string(e.what()).rfind(viaSink ? "cannot write: " : "\"book.xlsx\": ", 0), 0u)
            << what << ": " << e.what();
      }
      if (!viaSink) {
        EXPECT_TRUE(qmtest::listFiles(dir.path()).empty()) << what;
      }
    }
  }
}

// The same package whether it is made at a path or handed to a sink.
TEST(ZipPackage, APackageHandedToASinkIsTheOneMadeAtAPath) {
  qmtest::TempDir dir;
  const std::string big = noise(3u << 20, 5);
  auto make = [&](qm::TZipWriter& w) {
    w.add("a.xml", "<a/>");
    w.beginPart("big.bin", qm::TZipWriter::kFast);
    for (std::size_t at = 0; at < big.size(); at += 65536) w.write(std::string_view(big).substr(at, 65536));
    w.endPart();
    w.close();
  };
  {
    qm::TZipWriter w(dir / "path.zip");
    make(w);
  }
  std::string handed;
  {
    qm::TZipWriter w([&](std::string_view b) { handed.append(b); }, "handed.zip");
    make(w);
  }
  EXPECT_TRUE(handed == qmtest::readFile(dir / "path.zip"));
  qmtest::writeFile(dir / "handed.zip", handed);
  EXPECT_TRUE(qm::TZipReader(dir / "handed.zip").read("big.bin") == big);
}

// Parts of real packages copied into a new one as they are stored there
// (deflated or not), under their own name or another: the bytes in the new
// package are the source's bytes, not inflated and deflated again, and read
// back to the same content.
TEST(ZipPackage, APartCopiedFromAnotherPackageKeepsItsStoredBytes) {
  const fs::path fixtures(QM_FIXTURES_DIR);
  const fs::path sources[] = {fixtures / "xlsx" / "calamine_any_sheets.xlsx",
                              fixtures / "docx" / "python-docx_having-images.docx"};
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.filename().string());
    qmtest::TempDir dir;
    const qm::TZipReader from(source);
    const std::vector<std::string> names = from.names();
    ASSERT_GT(names.size(), 3u);
    bool sawStored = false;
    {
      qm::TZipWriter w(dir / "copy.zip");
      w.add("added.xml", "<made here/>");
      for (const std::string& n : names) {
        sawStored = sawStored || from.stored(n).method == 0;
        w.copyPart(from, n, n == names[1] ? "renamed/" + n : std::string());
      }
      w.close();
    }
    const qm::TZipReader back(dir / "copy.zip");
    std::vector<std::string> expected = {"added.xml"};
    for (const std::string& n : names) expected.push_back(n == names[1] ? "renamed/" + n : n);
    EXPECT_EQ(back.names(), expected);
    EXPECT_EQ(back.read("added.xml"), "<made here/>");
    for (const std::string& n : names) {
      const std::string as = n == names[1] ? "renamed/" + n : n;
      EXPECT_TRUE(back.read(as) == from.read(n)) << n;
      const auto a = from.stored(n), b = back.stored(as);
      EXPECT_EQ(b.method, a.method) << n;
      EXPECT_EQ(b.crc, a.crc) << n;
      EXPECT_EQ(b.size, a.size) << n;
      EXPECT_EQ(b.packed, a.packed) << n;
      std::string rawFrom, rawBack;
      from.streamStored(n, [&](std::string_view s) { rawFrom.append(s); });
      back.streamStored(as, [&](std::string_view s) { rawBack.append(s); });
      EXPECT_TRUE(rawFrom == rawBack) << n;
    }
    if (source.extension() == ".docx") {
      EXPECT_TRUE(sawStored) << "the images are stored, not deflated";
    }
  }
}

TEST(ZipPackage, CopyingAPartThatIsNotThereIsAnErrorNamingThePackageAndThePart) {
  qmtest::TempDir dir;
  const fs::path source = fs::path(QM_FIXTURES_DIR) / "xlsx" / "calamine_any_sheets.xlsx";
  const qm::TZipReader from(source);
  qm::TZipWriter w(dir / "copy.zip");
  try {
    w.copyPart(from, "xl/worksheets/sheet9.xml");
    FAIL() << "a missing part was copied";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(source.string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("xl/worksheets/sheet9.xml"), std::string::npos) << e.what();
  }
  // The package goes on: nothing of the missing part was written.
  w.add("a.xml", "<a/>");
  w.close();
  EXPECT_EQ(qm::TZipReader(dir / "copy.zip").names(), std::vector<std::string>{"a.xml"});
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
