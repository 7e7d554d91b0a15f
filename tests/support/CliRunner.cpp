/*
 * Runs the built command-line program as a child process for end-to-end tests, sending its
 * standard output and error to files in a temporary folder and reading them back once it has
 * ended. Each runner copies the environment with any XDG_DATA_HOME replaced by the caller's
 * folder, so the program's data stays in the test's home. One path uses posix_spawn and can signal
 * the child once it has printed enough lines. The other forks by hand so the file-size limit is
 * lowered in the child only, just before exec.
 */
#include "support/CliRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "support/TestSupport.h"

extern char** environ;

namespace qmtest {

CliResult runCli(const std::vector<std::string>& args, const std::filesystem::path& dataHome) {
  // Signal 0 selects the plain blocking wait in runCliSignalled.
  return runCliSignalled(args, dataHome, 0, 0);
}

CliResult runCliSignalled(const std::vector<std::string>& args, const std::filesystem::path& dataHome, int signal,
                          std::size_t afterLines) {
  // The capture folder and its files are removed on return, after both files have been read.
  TempDir capture;
  const std::string outPath = (capture / "stdout").string(), errPath = (capture / "stderr").string();
  std::vector<std::string> argv{QM_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // cargv points into the strings of argv, which must stay alive until the spawn. cargv[0] is used
  // as a path, since posix_spawn does not search PATH.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    // Inherited XDG_DATA_HOME entries are dropped so that the child sees only the one added below.
    if (v.rfind("XDG_DATA_HOME=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("XDG_DATA_HOME=" + dataHome.string());
  std::vector<char*> cenv;
  for (auto& v : env) cenv.push_back(v.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's descriptors 1 and 2 are opened on the capture files, and any earlier content is
  // truncated.
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start quillmar-cli");
  int status = 0;
  if (signal) {
    // Watches standard output until enough lines are printed or the program ends.
    for (;;) {
      // Exit is checked before output, so a child that ends before printing afterLines lines is
      // reaped instead of being waited on forever. With afterLines at 0 the count test passes on
      // the first look, so the signal is sent at once.
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      std::error_code ec;
      // The child may not have created the file yet; ec keeps exists() from throwing in that case.
      const std::string printed = std::filesystem::exists(outPath, ec) ? readFile(outPath) : std::string();
      if (static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n')) >= afterLines) {
        kill(pid, signal);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(500);
    }
  } else {
    waitpid(pid, &status, 0);
  }
  CliResult r;
  // A child ended by a signal is reported as 128 plus the signal number, as shells do; SIGKILL (9)
  // gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

CliResult runCliWithFileSizeLimit(const std::vector<std::string>& args, const std::filesystem::path& dataHome,
                                  unsigned long long maxBytes) {
  TempDir capture;
  const std::string outPath = (capture / "stdout").string(), errPath = (capture / "stderr").string();
  std::vector<std::string> argv{QM_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string home = "XDG_DATA_HOME=" + dataHome.string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
  env.push_back(home);
  std::vector<char*> cenv;
  for (auto& v : env) cenv.push_back(v.data());
  cenv.push_back(nullptr);

  // fork is used instead of posix_spawn so that setrlimit runs in the child alone and the test
  // process keeps its own limit.
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start quillmar-cli");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 marks a failed setup in the child, and 127 marks an execve that returned.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    // The limit itself makes the kernel send SIGXFSZ: it starts at its default action.
    ::signal(SIGXFSZ, SIG_DFL);
    // The soft and hard limits are both set, so the program cannot raise the limit again.
    const rlimit limit{maxBytes, maxBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  CliResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

// Splits on '\n' without a trailing empty entry and keeps any '\r'. "a\n\nb\n" gives {"a", "",
// "b"}, and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    r.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return r;
}

}  // namespace qmtest
