#pragma once
#include <atomic>

namespace qm {

// SIGINT, SIGTERM and SIGHUP while quillmar-cli works: the first asks the
// work to stop at its next checkpoint, as the window's stop button does; a
// second one ends the process at once. Installed for the lifetime of the
// object; one at a time.
class TStopSignals {
 public:
  explicit TStopSignals(std::atomic<bool>& stop);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // The signal that asked to stop, 0 while none has.
  static int received();
};

}  // namespace qm
