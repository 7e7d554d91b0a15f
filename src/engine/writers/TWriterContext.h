#pragma once
#include <filesystem>
#include <functional>

namespace qm {

class TMemoLog;

// What a writer may reach besides its input: the activity log, and whoever
// wants to know about every file that lands under its final name.
struct TWriterContext {
  TMemoLog* log = nullptr;
  std::function<void(const std::filesystem::path&)> onFileWritten;
};

}  // namespace qm
