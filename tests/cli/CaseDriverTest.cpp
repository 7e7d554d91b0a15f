// Runs every folder of tests/cases through quillmar-cli and compares what it
// wrote with the folder's expectations. A case folder holds:
//   args            the command line, one argument per line; {in} is the input folder
//   input/          the source files
//   expected/       every file the run must write, byte for byte (and no other)
//   expected-exit   the exit status (0 when absent)
//   expected-stderr the activity log, time stamps written as hh:nn (optional)
//   expected-stdout what a command that writes no files (show, emails) prints,
//                   byte for byte; such a command gets no output folder
//   output          what the output folder is instead of a new folder: "file"
//                   (a regular file), "readonly" or "full" (a tiny file system;
//                   the case is skipped where none can be mounted)
//   signal          "INT", "TERM" or "HUP": sent once the first file is printed;
//                   what was written by then varies, so the files written must
//                   be among the expected ones, and the log's last line must be
//                   the expected log's last line
// "{nl}" in an input file's name or in args stands for a line break.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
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

std::string withBreaks(std::string s) { return std::regex_replace(s, std::regex("\\{nl\\}"), "\n"); }

// Mounts a small file system over `at` for the case's lifetime.
struct TinyMount {
  explicit TinyMount(const fs::path& at, bool readOnly) : at(at) {
    fs::create_directories(at);
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64k") == 0;
  }
  ~TinyMount() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
  fs::path at;
  bool mounted = false;
};

std::string trimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

class CaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseTest, OutputsMatch) {
  const fs::path dir = fs::path(QM_SOURCE_DIR) / "tests" / "cases" / GetParam();
  qmtest::TempDir work;
  fs::copy(dir / "input", work / "in", fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(work / "in")) {
    const std::string name = e.path().filename().string();
    if (name.find("{nl}") != std::string::npos) fs::rename(e.path(), work / "in" / withBreaks(name));
  }
  const fs::path out = work / "out";
  std::unique_ptr<TinyMount> mount;
  const std::string output = fs::exists(dir / "output") ? trimEnd(qmtest::readFile(dir / "output")) : "";
  if (output == "file") {
    qmtest::writeFile(out, "not a folder");
  } else if (output == "full" || output == "readonly") {
    if (output == "readonly" && ::geteuid() != 0) {
      fs::create_directories(out);
      fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
      mount = std::make_unique<TinyMount>(out, output == "readonly");
      if (!mount->mounted) GTEST_SKIP() << "no small file system can be mounted here for the case " << GetParam();
    }
  }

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
      a = withBreaks(a);
      args.push_back(a);
    }
  }
  const bool printsText = fs::exists(dir / "expected-stdout");
  if (!printsText) {
    args.push_back("--output-dir");
    args.push_back(out.string());
  }

  const std::string signal = fs::exists(dir / "signal") ? trimEnd(qmtest::readFile(dir / "signal")) : "";
  const int signo = signal == "INT" ? SIGINT : signal == "TERM" ? SIGTERM : signal == "HUP" ? SIGHUP : 0;
  ASSERT_EQ(signal.empty(), signo == 0) << "unknown signal " << signal;
  qmtest::CliResult r = signo ? qmtest::runCliSignalled(args, work / "home", signo, 1) : qmtest::runCli(args, work / "home");

  int expectedExit = 0;
  if (fs::exists(dir / "expected-exit")) expectedExit = std::stoi(qmtest::readFile(dir / "expected-exit"));
  EXPECT_EQ(r.exitCode, expectedExit) << r.err;

  std::vector<std::string> want = fs::exists(dir / "expected") ? qmtest::listFiles(dir / "expected") : std::vector<std::string>{};
  std::vector<std::string> got =
      fs::is_directory(out) ? qmtest::listFiles(out) : std::vector<std::string>{};
  if (mount) got.erase(std::remove(got.begin(), got.end(), "lost+found"), got.end());
  if (signo) {
    // What was written by the time the signal came varies: only an expected
    // folder, when there is one, says which files may be among it.
    ASSERT_FALSE(got.empty()) << r.err;
    if (fs::exists(dir / "expected")) {
      for (const auto& name : got) EXPECT_NE(std::find(want.begin(), want.end(), name), want.end()) << name;
    }
  } else {
    EXPECT_EQ(got, want);
  }
  for (const auto& name : want) {
    if (std::find(got.begin(), got.end(), name) == got.end()) continue;
    EXPECT_EQ(qmtest::readFile(out / name), qmtest::readFile(dir / "expected" / name)) << name;
  }

  if (printsText) {
    EXPECT_EQ(r.out, qmtest::readFile(dir / "expected-stdout"));
  } else {
    // Standard output lists every file written, by absolute path.
    std::vector<std::string> listed;
    for (const auto& name : got) listed.push_back((out / name).string());
    std::vector<std::string> printed = qmtest::lines(r.out);
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, listed);
  }

  if (fs::exists(dir / "expected-stderr")) {
    std::string log = std::regex_replace(r.err, std::regex("(^|\\n)\\d\\d:\\d\\d "), "$1hh:nn ");
    log = std::regex_replace(log, std::regex(out.string() + "/?"), "{out}/");
    log = std::regex_replace(log, std::regex((work / "in").string() + "/?"), "{in}/");
    const std::string expected = trimEnd(qmtest::readFile(dir / "expected-stderr"));
    if (signo) {
      const std::string last = trimEnd(log).substr(trimEnd(log).rfind('\n') + 1);
      EXPECT_EQ(last, expected.substr(expected.rfind('\n') + 1)) << log;
    } else {
      EXPECT_EQ(trimEnd(log), expected);
    }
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
