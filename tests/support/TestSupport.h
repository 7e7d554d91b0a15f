#pragma once
// Shared helpers of the test programs: temporary folders, a private data
// folder, file reading and writing, an in-memory log view.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/TLogView.h"

namespace qmtest {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return FPath; }
  std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

 private:
  std::filesystem::path FPath;
};

// Points XDG_DATA_HOME at a temporary folder for the lifetime of the object,
// so the data folder (database, settings, outputs) is private to the test.
class ScopedDataHome {
 public:
  ScopedDataHome();
  ~ScopedDataHome();
  std::filesystem::path dataFolder() const;  // .../quillmar/
  const std::filesystem::path& home() const { return FDir.path(); }

 private:
  TempDir FDir;
  std::string FOld;
  bool FHadOld = false;
};

// Makes every write past `bytes` of any file of this process fail as a full
// disk would (EFBIG, with SIGXFSZ ignored) for the lifetime of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long FOldSoft = 0;
  void (*FOldHandler)(int) = nullptr;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, std::string_view bytes);
// Names of the regular files in a folder, sorted.
std::vector<std::string> listFiles(const std::filesystem::path& dir);

// A test name made of a case's description: its ASCII letters and digits,
// each word begun in capitals ("a one-letter label" gives "AOneLetterLabel").
std::string caseName(std::string_view description);

// Keeps every line the log writer produced, as plain text.
class MemoryLogView : public qm::TLogView {
 public:
  void appendLine(const qm::TLogLine& line) override { lines.push_back(line); }
  void replaceLastLine(const qm::TLogLine& line) override {
    if (lines.empty()) lines.push_back(line);
    else lines.back() = line;
  }
  void clear() override { lines.clear(); }
  std::vector<std::string> texts() const;
  std::vector<qm::TLogLine> lines;
};

}  // namespace qmtest
