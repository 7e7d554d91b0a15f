// Output files: written under a temporary name, landed under a name reserved
// when it was chosen, never over a file that exists, nothing left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "core/TTestSeam.h"
#include "engine/OutputNaming.h"
#include "engine/TOutputFile.h"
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
  auto choose = [&] { return qm::OutputNaming::GetUniqueFileName(dir / "x.csv"); };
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
  d.commit([&] { return ++asked, qm::OutputNaming::GetUniqueFileName(dir / "free.csv"); }, dir / "free.csv");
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
        out.commit([&] { return qm::OutputNaming::freeTablePath(dir.path(), "base", "table", ".csv"); });
      }
    });
  for (auto& th : threads) th.join();
  const auto files = qmtest::listFiles(dir.path());
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kThreads * kEach));
  std::set<std::string> contents;
  for (const auto& f : files) contents.insert(qmtest::readFile(dir / f));
  EXPECT_EQ(contents.size(), files.size());
}

TEST(TOutputFile, ALibraryMayWriteTheTemporaryPathAndTheFileLandsLikeAnyOther) {
  qmtest::TempDir dir;
  {
    qm::TOutputFile out(dir.path());
    std::ofstream(out.temporaryPath(), std::ios::binary | std::ios::trunc) << "written by a library";
    out.commit([&] { return dir / "livro.xlsx"; });
  }
  EXPECT_EQ(qmtest::listFiles(dir.path()), std::vector<std::string>{"livro.xlsx"});
  EXPECT_EQ(qmtest::readFile(dir / "livro.xlsx"), "written by a library");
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
