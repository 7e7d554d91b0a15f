#include "engine/TOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/TIdiomaCaptions.h"
#include "core/TTestSeam.h"

namespace qm {

namespace {
// Counts down an armed fault; true when this call is the one that fails.
bool faultNow(std::atomic<long>& counter) {
  long n = counter.load();
  while (n > 0) {
    if (counter.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}

std::runtime_error fileError(const std::string& what, const std::filesystem::path& p, int err) {
  return std::runtime_error(what + "\"" + p.string() + "\": " + std::strerror(err));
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
    else if (errno != EEXIST) throw fileError(t("Não foi possível criar um arquivo em "), FFinal, errno);
  }
  if (FFd < 0) throw fileError(t("Não foi possível criar um arquivo em "), FFinal, EEXIST);
  FBuf.reserve(kFlushAt);
}

TOutputFile::~TOutputFile() {
  if (FFd >= 0) ::close(FFd);
  if (!FCommitted && !FTemp.empty()) ::unlink(FTemp.c_str());
  if (FReserved && !FCommitted) ::unlink(FFinal.c_str());
}

void TOutputFile::writeAll(const char* p, std::size_t n) {
  if (n > 0 && faultNow(gTestSeam.failWriteAt)) throw fileError(t("Não foi possível gravar em "), what(), ENOSPC);
  while (n > 0) {
    ssize_t w = ::write(FFd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw fileError(t("Não foi possível gravar em "), what(), errno);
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
  if (::ftruncate(FFd, 0) != 0 || ::lseek(FFd, 0, SEEK_SET) != 0)
    throw fileError(t("Não foi possível gravar em "), what(), errno);
}

void TOutputFile::commit(const TNameChooser& choose, const std::filesystem::path& first) {
  finishWriting();
  // Straight to the first free name: a rename that never replaces a file
  // needs no reservation, which spares a file's creation per output. Where
  // the file system cannot rename so, the name is reserved first.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path p = attempt == 0 && !first.empty() ? first : choose();
    if (attempt == 0 && faultNow(gTestSeam.failLandingAt))
      throw fileError(t("Não foi possível criar o arquivo "), p, EIO);
    const int renamed = gTestSeam.withoutExclusiveRename ? (errno = EINVAL, -1)
                                           : ::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, p.c_str(), RENAME_NOREPLACE);
    if (renamed == 0) {
      FFinal = p;
      FCommitted = true;
      return;
    }
    if (errno == EEXIST) continue;  // taken in the meantime: the next free name
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      bool tried = false;  // the name of this attempt first, then the chooser's
      reserve([&] { return std::exchange(tried, true) ? choose() : p; });
      if (::rename(FTemp.c_str(), FFinal.c_str()) != 0)
        throw fileError(t("Não foi possível criar o arquivo "), FFinal, errno);
      FCommitted = true;
      return;
    }
    throw fileError(t("Não foi possível criar o arquivo "), p, errno);
  }
  throw fileError(t("Não foi possível criar o arquivo "), choose(), EEXIST);
}

void TOutputFile::finishWriting() {
  flushBuffer({});
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) throw fileError(t("Não foi possível gravar em "), what(), errno);
}

void TOutputFile::complete(const TNameChooser& choose) {
  finishWriting();
  reserve(choose);
}

void TOutputFile::reserve(const TNameChooser& choose) {
  // Another run may take the name between the choice and the reservation:
  // then the next free name of the family is chosen.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path p = choose();
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      FFinal = p;
      FReserved = true;
      return;
    }
    if (errno != EEXIST) throw fileError(t("Não foi possível criar o arquivo "), p, errno);
  }
  throw fileError(t("Não foi possível criar o arquivo "), choose(), EEXIST);
}

void TOutputFile::land() {
  if (faultNow(gTestSeam.failLandingAt)) throw fileError(t("Não foi possível criar o arquivo "), FFinal, EIO);
  // Over our own reservation: the name never shows anything but a complete file.
  if (::rename(FTemp.c_str(), FFinal.c_str()) != 0) throw fileError(t("Não foi possível criar o arquivo "), FFinal, errno);
  FCommitted = true;
}

}  // namespace qm
