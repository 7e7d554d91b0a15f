#pragma once
#include <atomic>
#include <filesystem>
#include <functional>

namespace qm {

class TMemoLog;
class TMeuProgress;

// What a writer may reach besides its input: the activity log, whoever
// wants to know about every file that lands under its final name, and, for
// the writers that report progress and answer a stop request, the engine's
// progress row and stop flag.
struct TWriterContext {
  TMemoLog* log = nullptr;
  std::function<void(const std::filesystem::path&)> onFileWritten;
  TMeuProgress* progress = nullptr;
  // The run's stop request, for the writers that honour it (Office writers).
  const std::atomic<bool>* stop = nullptr;
};

}  // namespace qm
