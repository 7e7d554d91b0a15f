#pragma once
#include <filesystem>

namespace qm {

// The per-user data folder: $XDG_DATA_HOME/quillmar/ (default
// ~/.local/share/quillmar/), created when missing. Always ends with "/".
std::filesystem::path GetAppDataPath();

}  // namespace qm
