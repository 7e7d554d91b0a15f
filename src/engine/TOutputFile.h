#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

// An output file written under a temporary name in its folder and moved to
// its final name only when complete, never replacing a file that exists:
// an interrupted run leaves no truncated file under a final name.
//
// The final name is reserved the moment it is chosen (an empty file created
// exclusively), so that neither another piece of the same run nor another
// run writing into the same folder can choose it too; landing then moves
// the complete file over its own reservation.
class TOutputFile {
 public:
  // Gives the first free name of the file's family; called again when the
  // name it gave was taken in the meantime.
  using TNameChooser = std::function<std::filesystem::path()>;

  // Starts a temporary file in `folder`; throws when it cannot be created.
  explicit TOutputFile(std::filesystem::path folder);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // The file named in error messages: the folder until a writer that knows
  // the file it makes says so.
  void describeAs(std::filesystem::path file) { FWhat = std::move(file); }

  // Writes come from one thread at a time, not always the same one (a
  // package's deflater writes from its own).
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
  // Completes the file and gives it its final name, the first free one
  // `choose` gives. Throws when the file cannot be written or named.
  // `first`, when given, is the name `choose` would give first where it is
  // free: it is tried as it is, and `choose` asked only when it is taken,
  // which spares a look at the folder per file.
  void commit(const TNameChooser& choose, const std::filesystem::path& first = {});
  // The two halves of commit, for a file that must wait before it lands:
  // everything written and closed and the final name reserved, then the
  // final name given.
  void complete(const TNameChooser& choose);
  void land();
  // Drops what was written so far and starts again, empty.
  void restart();
  // The final name once chosen; the folder before.
  const std::filesystem::path& path() const { return FFinal; }
  // Where the content is until it lands: for a program that writes the file
  // itself, by its name, instead of through write().
  const std::string& temporaryPath() const { return FTemp; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  void flushBuffer(std::string_view extra);
  void finishWriting();
  void writeAll(const char* p, std::size_t n);
  void reserve(const TNameChooser& choose);

  const std::filesystem::path& what() const { return FWhat.empty() ? FFolder : FWhat; }

  std::filesystem::path FFolder;
  std::filesystem::path FWhat;
  std::filesystem::path FFinal;
  std::string FTemp;
  int FFd = -1;
  std::string FBuf;
  bool FReserved = false;   // an empty file of ours holds the final name
  bool FCommitted = false;  // the content is under its final name
};

}  // namespace qm
