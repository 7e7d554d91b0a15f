// Output files: written under a temporary name, landed under a name reserved
// when it was chosen, never over a file that exists, nothing left behind.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "core/TTestSeam.h"
#include "engine/TOutputNaming.h"
#include "engine/TOutputFile.h"
#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Landing at once goes by a rename that never replaces a file; where the
// file system has none, by a reservation first: both give the same names.
class TOutputFileLanding : public ::testing::TestWithParam<bool> {
 protected:
  qm::TSeamSwitch<bool> FRename{qm::gTestSeam.withoutExclusiveRename, GetParam()};
};
INSTANTIATE_TEST_SUITE_P(Rename, TOutputFileLanding, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReservingFirst" : "RenamingExclusively"; });

TEST_P(TOutputFileLanding, ANameTakenBetweenChoiceAndLandingGivesTheNextFreeOne) {
  qmtest::TempDir dir;
  qm::TOutputFile a(dir.path()), b(dir.path());
  a.write("a");
  b.write("b");
  auto choose = [&] { return qm::TOutputNaming::GetUniqueFileName(dir / "x.csv"); };
  // Both chose x.csv before either landed: the second reservation must see the first.
  a.complete(choose);
  b.commit(choose);
  a.land();
  EXPECT_EQ(qmtest::listFiles(dir.path()), (std::vector<std::string>{"x(2).csv", "x.csv"}));
  EXPECT_EQ(qmtest::readFile(dir / "x.csv"), "a");
  EXPECT_EQ(qmtest::readFile(dir / "x(2).csv"), "b");

  // A name that another writer took after it was chosen is never written
  // over: the chooser is asked again.
  qmtest::writeFile(dir / "taken.csv", "theirs");
  qm::TOutputFile c(dir.path());
  c.write("ours");
  int asked = 0;
  c.commit([&] { return dir / (asked++ == 0 ? "taken.csv" : "free.csv"); });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(c.path(), dir / "free.csv");
  EXPECT_EQ(qmtest::readFile(dir / "taken.csv"), "theirs");
  EXPECT_EQ(qmtest::readFile(dir / "free.csv"), "ours");

  // A first name given is tried without asking the chooser; taken, the
  // chooser gives the next of the family.
  qm::TOutputFile d(dir.path()), e(dir.path());
  d.write("d");
  e.write("e");
  asked = 0;
  d.commit([&] { return ++asked, qm::TOutputNaming::GetUniqueFileName(dir / "free.csv"); }, dir / "free.csv");
  e.commit([&] { return ++asked, dir / "never.csv"; }, dir / "fresh.csv");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(d.path(), dir / "free(2).csv");
  EXPECT_EQ(qmtest::readFile(dir / "free.csv"), "ours");
  EXPECT_EQ(qmtest::readFile(dir / "free(2).csv"), "d");
  EXPECT_EQ(qmtest::readFile(dir / "fresh.csv"), "e");
}

TEST_P(TOutputFileLanding, ManyWritersAtOnceNeverShareANameNorLoseAFile) {
  qmtest::TempDir dir;
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kEach; ++k) {
        qm::TOutputFile out(dir.path());
        out.write(std::to_string(t * 1000 + k));
        out.commit([&] { return qm::TOutputNaming::freeTablePath(dir.path(), "base", "table", ".csv"); });
      }
    });
  for (auto& th : threads) th.join();
  const auto files = qmtest::listFiles(dir.path());
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kThreads * kEach));
  std::set<std::string> contents;
  for (const auto& f : files) contents.insert(qmtest::readFile(dir / f));
  EXPECT_EQ(contents.size(), files.size());
}

// Bytes deflate can hardly shrink, so a package grows as they are written.
std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

// A package made into an output file: parts added, one large part deflated
// on the package's second thread as it is written, one copied from a real
// workbook as it is stored there.
void makePackage(qm::TOutputFile& out, const std::string& big) {
  qm::TZipWriter zip([&](std::string_view bytes) { out.write(bytes); }, "livro.xlsx");
  zip.add("[Content_Types].xml", "<Types/>");
  zip.beginPart("xl/worksheets/sheet1.xml", qm::TZipWriter::kFast);
  for (std::size_t at = 0; at < big.size(); at += 100000) zip.write(std::string_view(big).substr(at, 100000));
  zip.endPart();
  const qm::TZipReader book(fs::path(QM_FIXTURES_DIR) / "xlsx" / "calamine_any_sheets.xlsx");
  zip.copyPart(book, "xl/styles.xml");
  zip.close();
}

TEST(TOutputFile, APackageIsWrittenIntoTheFileAndLandsLikeAnyOther) {
  qmtest::TempDir dir;
  const std::string big = noise(3u << 20, 7);
  {
    qm::TOutputFile out(dir.path());
    makePackage(out, big);
    // Until it lands, only the output file's temporary name is there.
    const auto before = qmtest::listFiles(dir.path());
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(fs::path(before[0]).extension(), ".part");
    out.commit([&] { return dir / "livro.xlsx"; });
  }
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"livro.xlsx"});
  const qm::TZipReader back(dir / "livro.xlsx");
  EXPECT_EQ(back.names(),
            (std::vector<std::string>{"[Content_Types].xml", "xl/worksheets/sheet1.xml", "xl/styles.xml"}));
  EXPECT_TRUE(back.read("xl/worksheets/sheet1.xml") == big);
  EXPECT_EQ(back.read("xl/styles.xml"),
            qm::TZipReader(fs::path(QM_FIXTURES_DIR) / "xlsx" / "calamine_any_sheets.xlsx").read("xl/styles.xml"));
}

// Every write of a package made to fail in turn, those of its second thread
// among them: an error naming the package, and nothing left in the folder.
TEST(TOutputFile, AFailedWriteOfAPackageIsAnErrorNamingItAndLeavesNothing) {
  qmtest::TempDir dir;
  const std::string big = noise(3u << 20, 8);
  long n = 1;
  for (;; ++n) {
    qm::gTestSeam.failWriteAt = n;
    bool failed = false;
    try {
      qm::TOutputFile out(dir.path());
      out.describeAs(dir / "livro.xlsx");
      makePackage(out, big);
      out.commit([&] { return dir / "livro.xlsx"; });
    } catch (const std::runtime_error& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find("\"" + (dir / "livro.xlsx").string() + "\": "), std::string::npos)
          << n << ": " << e.what();
    }
    qm::gTestSeam.failWriteAt = 0;
    if (!failed) break;
    EXPECT_TRUE(qmtest::listFiles(dir.path()).empty()) << n;
    ASSERT_LT(n, 50);
  }
  // Three megabytes that do not shrink are written in more than one piece.
  EXPECT_GT(n, 3);
  EXPECT_TRUE(qm::TZipReader(dir / "livro.xlsx").read("xl/worksheets/sheet1.xml") == big);
}

TEST(TOutputFile, AFileThatIsNotLandedLeavesNeitherItsTemporaryFileNorItsReservation) {
  qmtest::TempDir dir;
  {
    qm::TOutputFile out(dir.path());
    out.write("x");
    out.complete([&] { return dir / "x.csv"; });
    EXPECT_EQ(qmtest::listFiles(dir.path()).size(), 2u);
  }
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
  {
    qm::TOutputFile out(dir.path());
    out.write("x");
    qm::gTestSeam.failLandingAt = 1;
    EXPECT_THROW(out.commit([&] { return dir / "x.csv"; }), std::runtime_error);
  }
  EXPECT_TRUE(qmtest::listFiles(dir.path()).empty());
}

TEST(TOutputFile, AFolderThatCannotBeWrittenIsAnErrorNamingIt) {
  qmtest::TempDir dir;
  qmtest::writeFile(dir / "arquivo", "not a folder");
  try {
    qm::TOutputFile out(dir / "arquivo");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((dir / "arquivo").string()), std::string::npos) << e.what();
  }
}

}  // namespace
