#pragma once
#include <string>
#include <vector>

namespace qm {

// One coloured piece of a log line: the line itself, or a suffix such as "[OK]".
struct TLogRun {
  std::string texto;
  int cor;
  bool operator==(const TLogRun&) const = default;
};
using TLogLine = std::vector<TLogRun>;

// What a front end implements to show the activity log: a rich-text control
// in the window, coloured lines on a terminal, a list in a test.
class TLogView {
 public:
  virtual ~TLogView() = default;
  virtual void appendLine(const TLogLine& line) = 0;
  virtual void replaceLastLine(const TLogLine& line) = 0;
  virtual void clear() = 0;
};

}  // namespace qm
