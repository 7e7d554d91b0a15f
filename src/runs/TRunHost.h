#pragma once
#include <filesystem>
#include <string>

namespace qm {

// What a run asks of the front end besides the log and progress: the output
// window, the closing notice, window order. Every call may be ignored.
class TRunHost {
 public:
  virtual ~TRunHost() = default;
  virtual void openOutputWindow(const std::filesystem::path& /*folder*/) {}
  virtual void refreshOutputWindow() {}
  virtual void showInformation(const std::string& /*text*/, int /*seconds*/) {}
  virtual void bringWizardToFront() {}
};

}  // namespace qm
