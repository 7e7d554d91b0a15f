#include "outside/TTempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qm {

namespace {

constexpr std::string_view kOurs = "quillmar";
constexpr std::size_t kRandom = 6;  // the X's of mkdtemp

std::filesystem::path tempBase() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : base;
}

// The process id in a name of the form "quillmar<anything>-<pid>-<6 chars>",
// 0 when the name is not of that form.
pid_t ownerOf(std::string_view name) {
  if (name.substr(0, kOurs.size()) != kOurs || name.size() < kOurs.size() + 3 + kRandom) return 0;
  const std::size_t dash = name.size() - kRandom - 1;
  if (name[dash] != '-') return 0;
  std::size_t begin = dash;
  while (begin > kOurs.size() && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
  if (begin == dash || dash - begin > 9 || name[begin - 1] != '-') return 0;
  long pid = 0;
  for (std::size_t i = begin; i < dash; ++i) pid = pid * 10 + (name[i] - '0');
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A descriptor of the folder, held with an exclusive lock while its owner lives.
int lockFolder(const std::filesystem::path& path, bool wait) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int TTempFolder::sweepLeftovers() {
  int removed = 0;
  std::error_code ec;
  const std::filesystem::path base = tempBase();
  for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t pid = ownerOf(name);
    if (pid == 0 || pid == ::getpid() || alive(pid)) continue;
    // The entry itself, not what a link would lead to: a real folder of ours.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Held by a process that is alive after all (one of another process
    // namespace, whose ids mean nothing here): left alone.
    const int fd = lockFolder(it->path(), false);
    if (fd < 0) continue;
    struct stat held {};
    // Still the entry looked at: the same folder, not one put in its place.
    if (::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) {
      std::error_code rec;
      // remove_all removes a link inside as a link, never what it leads to.
      std::filesystem::remove_all(it->path(), rec);
      if (!rec) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

TTempFolder::TTempFolder(std::string_view prefix) {
  static std::once_flag swept;
  std::call_once(swept, [] { sweepLeftovers(); });
  std::string pattern =
      (tempBase() / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("\"" + pattern + "\": " + std::strerror(errno));
  FPath = pattern;
  FLock = lockFolder(FPath, true);
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
  if (FLock >= 0) ::close(FLock);
}

}  // namespace qm
