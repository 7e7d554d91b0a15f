/*
 * Makes a path read-only for the life of the object. As root it bind-mounts the path over itself
 * and remounts it read-only; otherwise it clears the write bits and restores the saved bits in the
 * destructor.
 */
#include "support/ReadOnlyPath.h"

#include <sys/mount.h>
#include <unistd.h>

namespace qmtest {

namespace fs = std::filesystem;

ReadOnlyPath::ReadOnlyPath(const fs::path& p) : FPath(p) {
  if (::geteuid() == 0) {
    if (::mount(p.c_str(), p.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    FMounted = true;
    // If the remount fails, FMounted stays true, so the destructor still detaches the bind mount
    // while active reports false.
    active = ::mount(nullptr, p.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    return;
  }
  std::error_code ec;
  FOldPerms = fs::status(p, ec).permissions();
  if (ec) return;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(p, write, fs::perm_options::remove, ec);
  active = !ec;
}

ReadOnlyPath::~ReadOnlyPath() {
  if (FMounted) {
    ::umount2(FPath.c_str(), MNT_DETACH);
  } else if (active) {
    std::error_code ec;
    fs::permissions(FPath, FOldPerms, fs::perm_options::replace, ec);
  }
}

}  // namespace qmtest
