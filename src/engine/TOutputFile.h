#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// An output file written under a temporary name in its folder and moved to
// its final name only when complete, never replacing a file that exists:
// an interrupted run leaves no truncated file under a final name.
class TOutputFile {
 public:
  // Starts a temporary file in `folder`; throws when it cannot be created.
  explicit TOutputFile(std::filesystem::path folder);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  void write(std::string_view s) {
    if (FBuf.size() + s.size() > kFlushAt) flushBuffer(s);
    else FBuf.append(s);
  }
  void put(char c) {
    if (FBuf.size() >= kFlushAt) flushBuffer({});
    FBuf += c;
  }
  // Writes a UTF-8 byte-order mark (text outputs start with one).
  void writeBom() { write("\xEF\xBB\xBF"); }
  // Gives the complete file its final name; throws when that name is taken.
  void commit(const std::filesystem::path& finalPath);
  // The two halves of commit, for a file that must wait before it lands:
  // everything written and closed, then the final name given.
  void complete(const std::filesystem::path& finalPath);
  void land();
  // Drops what was written so far and starts again, empty.
  void restart();
  const std::filesystem::path& path() const { return FFinal; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  void flushBuffer(std::string_view extra);
  void writeAll(const char* p, std::size_t n);

  std::filesystem::path FFolder;
  std::filesystem::path FFinal;
  std::string FTemp;
  int FFd = -1;
  std::string FBuf;
  bool FCommitted = false;
};

}  // namespace qm
