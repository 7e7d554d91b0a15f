#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TMeuProgress;

// Merges every table of a multi-table CSV text into one table whose columns
// are the union of all columns, matched by name in any order and letter case.
class TableMerger {
 public:
  TableMerger(TMeuProgress& progress, const std::atomic<bool>& stop) : FProgress(progress), FStop(stop) {}

  // The text may come in pieces (one per source) that read as if joined by
  // line breaks; no piece is copied. Returns "" when there is no table or a
  // stop was requested.
  std::string merge(const std::vector<std::string_view>& pieces);
  // The same, releasing each text as soon as the merge has no more use for
  // it, so the merged text grows into the memory the sources give back.
  std::string merge(std::vector<std::string>& texts);

 private:
  std::string run(const std::vector<std::string_view>& pieces, std::vector<std::string>* owned);
  TMeuProgress& FProgress;
  const std::atomic<bool>& FStop;
};

}  // namespace qm
