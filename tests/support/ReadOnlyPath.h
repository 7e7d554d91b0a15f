#pragma once
#include <filesystem>

namespace qmtest {

// Makes an existing file or folder read-only for this process for the
// lifetime of the object. Permission bits do not stop root, so as root the
// path is bind-mounted read-only over itself instead; `active` is false where
// neither can be done and the test should be skipped.
class ReadOnlyPath {
 public:
  explicit ReadOnlyPath(const std::filesystem::path& p);
  ~ReadOnlyPath();
  ReadOnlyPath(const ReadOnlyPath&) = delete;
  ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

  bool active = false;

 private:
  std::filesystem::path FPath;
  std::filesystem::perms FOldPerms{};
  bool FMounted = false;
};

}  // namespace qmtest
