#include "engine/TOutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace qm {

namespace {
std::runtime_error fileError(const std::string& what, const std::filesystem::path& p, int err) {
  return std::runtime_error(what + " \"" + p.string() + "\": " + std::strerror(err));
}
}  // namespace

TOutputFile::TOutputFile(std::filesystem::path folder) : FFolder(std::move(folder)) {
  std::filesystem::path dir = FFolder.empty() ? std::filesystem::path(".") : FFolder;
  FFinal = dir;
  // Our own unique name rather than mkstemp, so the file gets the usual
  // permissions (0666 less the umask) instead of 0600.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    char suffix[64];
    // Short and apart from the final name, so any name that fits the folder can be written.
    std::snprintf(suffix, sizeof suffix, ".quillmar-%d-%u.part", static_cast<int>(::getpid()), counter++);
    std::string cand = (dir / suffix).string();
    FFd = ::open(cand.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FFd >= 0) FTemp = cand;
    else if (errno != EEXIST) throw fileError("Cannot create file", FFinal, errno);
  }
  if (FFd < 0) throw fileError("Cannot create file", FFinal, EEXIST);
  FBuf.reserve(kFlushAt);
}

TOutputFile::~TOutputFile() {
  if (FFd >= 0) ::close(FFd);
  if (!FCommitted && !FTemp.empty()) ::unlink(FTemp.c_str());
}

void TOutputFile::writeAll(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(FFd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw fileError("Cannot write file", FFinal, errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void TOutputFile::flushBuffer(std::string_view extra) {
  writeAll(FBuf.data(), FBuf.size());
  FBuf.clear();
  if (extra.size() >= kFlushAt) writeAll(extra.data(), extra.size());
  else FBuf.append(extra);
}

void TOutputFile::restart() {
  FBuf.clear();
  if (::ftruncate(FFd, 0) != 0 || ::lseek(FFd, 0, SEEK_SET) != 0) throw fileError("Cannot write file", FFinal, errno);
}

void TOutputFile::commit(const std::filesystem::path& finalPath) {
  complete(finalPath);
  land();
}

void TOutputFile::complete(const std::filesystem::path& finalPath) {
  FFinal = finalPath;
  flushBuffer({});
  if (::close(FFd) != 0) {
    FFd = -1;
    throw fileError("Cannot write file", FFinal, errno);
  }
  FFd = -1;
}

void TOutputFile::land() {
  // A hard link gives the final name atomically and fails if the name exists.
  if (::link(FTemp.c_str(), FFinal.c_str()) != 0) {
    int e = errno;
    if (e == EEXIST) throw fileError("File already exists", FFinal, e);
    // Filesystems without hard links: renameat2 with no-replace.
    if (::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FFinal.c_str(), RENAME_NOREPLACE) != 0)
      throw fileError("Cannot create file", FFinal, errno);
  } else {
    ::unlink(FTemp.c_str());
  }
  FCommitted = true;
}

}  // namespace qm
