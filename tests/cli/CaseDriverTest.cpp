// Runs every folder of tests/cases through quillmar-cli and compares what it
// wrote with the folder's expectations. A case folder holds:
//   args            the command line, one argument per line; {in} is the input folder
//   input/          the source files
//   expected/       every file the run must write, byte for byte (and no other)
//   expected-exit   the exit status (0 when absent)
//   expected-stderr the activity log, time stamps written as hh:nn (optional)
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/CliRunner.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "tests" / "cases"))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string trimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

class CaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseTest, OutputsMatch) {
  const fs::path dir = fs::path(QM_SOURCE_DIR) / "tests" / "cases" / GetParam();
  qmtest::TempDir work;
  fs::copy(dir / "input", work / "in", fs::copy_options::recursive);
  const fs::path out = work / "out";

  std::vector<std::string> args;
  {
    std::string all = qmtest::readFile(dir / "args");
    std::size_t pos = 0;
    while (pos < all.size()) {
      std::size_t nl = all.find('\n', pos);
      std::string a = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? all.size() : nl + 1;
      if (a.empty()) continue;
      a = std::regex_replace(a, std::regex("\\{in\\}"), (work / "in").string());
      args.push_back(a);
    }
  }
  args.push_back("--output-dir");
  args.push_back(out.string());

  qmtest::CliResult r = qmtest::runCli(args, work / "home");

  int expectedExit = 0;
  if (fs::exists(dir / "expected-exit")) expectedExit = std::stoi(qmtest::readFile(dir / "expected-exit"));
  EXPECT_EQ(r.exitCode, expectedExit) << r.err;

  std::vector<std::string> want = fs::exists(dir / "expected") ? qmtest::listFiles(dir / "expected") : std::vector<std::string>{};
  std::vector<std::string> got = fs::exists(out) ? qmtest::listFiles(out) : std::vector<std::string>{};
  EXPECT_EQ(got, want);
  for (const auto& name : want) {
    if (std::find(got.begin(), got.end(), name) == got.end()) continue;
    EXPECT_EQ(qmtest::readFile(out / name), qmtest::readFile(dir / "expected" / name)) << name;
  }

  // Standard output lists every file written, by absolute path.
  std::vector<std::string> listed;
  for (const auto& name : got) listed.push_back((out / name).string());
  std::vector<std::string> printed = qmtest::lines(r.out);
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, listed);

  if (fs::exists(dir / "expected-stderr")) {
    std::string log = std::regex_replace(r.err, std::regex("(^|\\n)\\d\\d:\\d\\d "), "$1hh:nn ");
    log = std::regex_replace(log, std::regex(out.string() + "/?"), "{out}/");
    EXPECT_EQ(trimEnd(log), trimEnd(qmtest::readFile(dir / "expected-stderr")));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTest, ::testing::ValuesIn(caseNames()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
