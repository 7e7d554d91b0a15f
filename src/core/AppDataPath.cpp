/*
 * Picks the per-user data folder: an absolute XDG_DATA_HOME, else HOME, else the password entry's
 * home directory, else /tmp. It then creates the folder, keeping any error in ec instead of
 * throwing.
 */
#include "core/AppDataPath.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qm {

std::filesystem::path GetAppDataPath() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules ignore a relative value.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    base = std::filesystem::path(home) / ".local" / "share";
  }
  std::filesystem::path dir = base / "quillmar";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Appending an empty part adds the trailing separator.
  return dir / "";
}

}  // namespace qm
