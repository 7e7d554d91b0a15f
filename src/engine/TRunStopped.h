#pragma once
#include <stdexcept>

namespace qm {

// Thrown out of a text that stops being made because the run was asked to
// stop: whoever writes it drops what it wrote, and the run ends as stopped.
struct TRunStopped : std::runtime_error {
  TRunStopped() : std::runtime_error("stopped") {}
};

}  // namespace qm
