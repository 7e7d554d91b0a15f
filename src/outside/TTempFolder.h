#pragma once
#include <filesystem>
#include <string_view>

namespace qm {

// A private folder under the system's temporary folder (mode 0700), removed
// with everything in it when the object goes, whether the work in it ended
// well, failed or was stopped. Its name is the prefix, this process's id and
// a random part ("quillmar-doc-4242-Ab3dEf"), and the process holds a lock
// on it while it lives: the folder of a process that was killed, and so
// never removed it, is known for a leftover and swept.
class TTempFolder {
 public:
  // Throws std::runtime_error when the folder cannot be made. The first
  // folder a process makes sweeps the leftovers first.
  explicit TTempFolder(std::string_view prefix = "quillmar");
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& path() const { return FPath; }

  // Removes, from the system's temporary folder, the folders this program
  // made in processes that no longer exist: only names of its own form
  // ("quillmar", a prefix, a process id, a random part) whose process is
  // gone, only real folders (never a link) owned by this user, and only
  // when nobody holds their lock. Gives how many were removed; never throws.
  static int sweepLeftovers();

 private:
  std::filesystem::path FPath;
  int FLock = -1;
};

}  // namespace qm
