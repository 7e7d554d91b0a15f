#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "engine/TMergedText.h"
#include "engine/TTextLayout.h"
#include "engine/TTextPieces.h"
#include "engine/TTextSource.h"

namespace qm {

class TMeuProgress;

// Merges every table of a multi-table CSV text into one table whose columns
// are the union of all columns, matched by name in any order and letter case.
class TTableMerger {
 public:
  TTableMerger(TMeuProgress& progress, const std::atomic<bool>& stop) : FProgress(progress), FStop(stop) {}

  // The merged text in pieces (empty when there is no table or a stop was
  // requested). The input may come in pieces too, one per source. `owned`,
  // when given, holds the texts the pieces are views of, handed over to the
  // merge: it may rewrite them in place, the ones the output points into
  // move into it, and each other is released as soon as the merge is done
  // with it.
  // `lines`, when given, gets the number of lines of the merged text.
  // `layouts`, when given, tells for each input where its parts lie, if known.
  TMergedText mergePieces(const TTextViews& pieces, std::vector<std::string>* owned = nullptr,
                          std::size_t* lines = nullptr, const std::vector<TTextLayout>* layouts = nullptr);
  // The same as one text.
  std::string merge(const TTextViews& pieces);
  // The same, handed over piece by piece while it is being made. The input
  // must outlive the returned source.
  std::unique_ptr<TTextSource> mergeStream(const TTextViews& pieces, std::vector<std::string>* owned = nullptr,
                                           const std::vector<TTextLayout>* layouts = nullptr);
  // Threads that write the records; 0 (the default) picks by machine and size.
  void setWorkers(unsigned n) { FWorkers = n; }
  // The merged columns, as the merge of tables with these header lines would
  // have them, in order.
  static std::vector<std::string> columnsOf(const std::vector<std::string_view>& headers);
  // Columns the merged header starts with, whatever tables this merge sees:
  // parts of a larger merge then come out under its header.
  void setColumns(std::vector<std::string> columns) { FColumns = std::move(columns); }

 private:
  struct Plan;
  class Stream;
  // The first pass and the merged header; null when there is nothing to merge.
  std::unique_ptr<Plan> plan(const TTextViews& pieces, std::vector<std::string>* owned,
                             const std::vector<TTextLayout>* layouts);
  TMeuProgress& FProgress;
  const std::atomic<bool>& FStop;
  unsigned FWorkers = 0;
  std::vector<std::string> FColumns;
};

}  // namespace qm
