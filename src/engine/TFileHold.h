#pragma once
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/TOutputFile.h"

namespace qm {

// Output files written whole, their final names reserved, but kept under
// their temporary names until the caller knows they are right: they land
// together, in order, or not at all (the ones still held are deleted with
// the hold, their reservations too).
class TFileHold {
 public:
  void keep(std::unique_ptr<TOutputFile> file) { FFiles.push_back(std::move(file)); }
  // Gives every held file its final name, telling `landed` of each; throws
  // at the first that cannot land, and the ones after it stay held.
  template <class F>
  void land(F&& landed) {
    for (; FLanded < FFiles.size(); ++FLanded) {
      FFiles[FLanded]->land();
      landed(FFiles[FLanded]->path());
    }
  }
  bool empty() const { return FFiles.empty(); }

 private:
  std::vector<std::unique_ptr<TOutputFile>> FFiles;
  std::size_t FLanded = 0;
};

}  // namespace qm
