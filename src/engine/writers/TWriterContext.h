#pragma once
#include <filesystem>
#include <functional>

namespace qm {

class TMemoLog;
class TFileHold;

// What a writer may reach besides its input: the activity log, whoever
// wants to know about every file that lands under its final name, and, when
// the files must wait before they land, where they wait.
struct TWriterContext {
  TMemoLog* log = nullptr;
  std::function<void(const std::filesystem::path&)> onFileWritten;
  TFileHold* hold = nullptr;
};

}  // namespace qm
