/*
 * Each guard class saves a piece of process-wide state in its constructor and puts it back in its
 * destructor: the file-size limit with its SIGXFSZ handler, a temporary folder, or XDG_DATA_HOME.
 * Tests must keep a guard alive for the whole scope that needs it. The file helpers read and write
 * whole files in binary mode.
 */
#include "support/TestSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qmtest {

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
  rlimit r{};
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0) throw std::runtime_error("getrlimit failed");
  FOldSoft = r.rlim_cur;
  // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the test
  // process. Only the soft limit changes, so the destructor can raise it back.
  FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
  r.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &r) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = FOldSoft;
  ::setrlimit(RLIMIT_FSIZE, &r);
  std::signal(SIGXFSZ, FOldHandler);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qmtest-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer and creates the folder.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  FPath = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

ScopedDataHome::ScopedDataHome() {
  // FDir is built before this body runs, so its folder exists when XDG_DATA_HOME is pointed at it.
  if (const char* old = std::getenv("XDG_DATA_HOME")) {
    FOld = old;
    FHadOld = true;
  }
  ::setenv("XDG_DATA_HOME", FDir.path().c_str(), 1);
}

ScopedDataHome::~ScopedDataHome() {
  if (FHadOld) ::setenv("XDG_DATA_HOME", FOld.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

std::filesystem::path ScopedDataHome::dataFolder() const { return FDir.path() / "quillmar" / ""; }

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> listFiles(const std::filesystem::path& dir) {
  std::vector<std::string> r;
  std::error_code ec;
  // A missing or unreadable folder leaves ec set, and the result is an empty list.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

std::string caseName(std::string_view description) {
  std::string name;
  bool wordStart = true;
  // Any byte other than an ASCII letter or digit, including non-ASCII bytes, only starts a new
  // word. "x-2 cases!" gives "X2Cases", and a description with no letters or digits gives
  // "Unnamed".
  for (const char c : description) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || (c >= '0' && c <= '9')) {
      name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name.empty() ? "Unnamed" : name;
}

std::vector<std::string> MemoryLogView::texts() const {
  std::vector<std::string> r;
  for (const auto& l : lines) {
    std::string s;
    // Joins the runs of a line, dropping everything but their text.
    for (const auto& run : l) s += run.texto;
    r.push_back(s);
  }
  return r;
}

}  // namespace qmtest
