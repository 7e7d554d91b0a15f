// A stop signal while quillmar-cli waits for pdftotext ends the tool too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

// The parent's environment, copied below into the child's with three variables replaced.
extern char** environ;

namespace {

// Parameterised by the command name given to the tool.
class StopPdf : public ::testing::TestWithParam<const char*> {};

TEST_P(StopPdf, SigtermEndsTheToolAndTheCommand) {
  qmtest::TempDir work;
  const auto bin = work / "bin";
  const auto started = work / "started";
  // A pdftotext that tells its process id and then takes its time.
  qmtest::writeFile(bin / "pdftotext", "#!/bin/sh\necho $$ > \"" + started.string() + ".tmp\"; mv \"" +
                                           started.string() + ".tmp\" \"" + started.string() + "\"\nexec sleep 600\n");
  ::chmod((bin / "pdftotext").c_str(), 0755);
  // Only a PDF header is needed, since the stub pdftotext never reads its input.
  qmtest::writeFile(work / "a.pdf", "%PDF-1.4\n");

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    // These three are dropped so that the values pushed below are the only ones. PATH then finds
    // the stub in bin before any real pdftotext.
    if (v.rfind("PATH=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
  env.push_back("XDG_DATA_HOME=" + (work / "home").string());
  std::filesystem::create_directories(work / "tmp");
  // An empty temp folder for the command, so the loop at the end sees anything it leaves there.
  env.push_back("TMPDIR=" + (work / "tmp").string());
  std::vector<char*> cenv;
  for (auto& v : env) cenv.push_back(v.data());
  cenv.push_back(nullptr);
  std::vector<std::string> args{QM_CLI_PATH, GetParam(), (work / "a.pdf").string()};
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output and standard error go to /dev/null.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t cli = -1;
  ASSERT_EQ(posix_spawn(&cli, cargs[0], &fa, nullptr, cargs.data(), cenv.data()), 0);
  posix_spawn_file_actions_destroy(&fa);

  while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The stub writes its pid to a .tmp file and renames it, so once started exists it holds the
  // whole number.
  const pid_t tool = std::stoi(qmtest::readFile(started));
  ::kill(cli, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(cli, &status, 0), cli);
  ASSERT_TRUE(WIFEXITED(status));
  // The command must exit normally with 128 + SIGTERM (143) rather than be killed by the signal.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  // Reaped by the command before it ended, not left running.
  EXPECT_EQ(::kill(tool, 0), -1);
  // kill with signal 0 only probes, and ESRCH means no process with that pid exists.
  EXPECT_EQ(errno, ESRCH);
  // Nothing is left of the text file the tool was to write.
  for (const auto& e : std::filesystem::directory_iterator(work / "tmp")) ADD_FAILURE() << e.path();
}

// The test runs once for "show" and once for "read".
INSTANTIATE_TEST_SUITE_P(Commands, StopPdf, ::testing::Values("show", "read"));

}  // namespace
