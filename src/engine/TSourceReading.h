#pragma once
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/TMergeParts.h"
#include "engine/TNormalisedText.h"
#include "engine/TTextSource.h"
#include "engine/readers/TSourceReader.h"

namespace qm {

class TConvert;
class TMeuProgress;

// What a run does with the texts of its sources, which decides how the
// engine may read them.
enum class TReadUse {
  EachOutput,  // every text written out on its own: each is read whole
  Merge,       // merged into one output, written while it is being made
  SplitMerge,  // merged, then cut into pieces part by part
};

// The sources of a run, read one after another in their order, in whatever
// way the engine finds fastest for their use: small sources read ahead on
// another thread while this one reads, a lone large source in two halves
// on two cores, or kept loaded for a merge that normalises it a segment at
// a time. The run sees none of that: readNext() reads the next source or
// throws the error reading it raised, wherever and however it was read, and
// the texts stay here until the engine's merge (or the run, source by
// source) takes them. Made by TConvert::readSources.
class TSourceReading {
 public:
  TSourceReading(TConvert& engine, std::vector<std::string> paths, TReadUse use, std::string xmlNode);
  ~TSourceReading();
  TSourceReading(const TSourceReading&) = delete;
  TSourceReading& operator=(const TSourceReading&) = delete;

  std::size_t size() const { return FPaths.size(); }
  // Reads the next source; throws what reading it threw.
  void readNext();
  // The text of source `k` (read whole, for TReadUse::EachOutput), handed
  // over: it is no longer kept here.
  std::string takeText(std::size_t k);

 private:
  friend class TConvert;
  // The merge of every source read, handed over while it is being made.
  std::unique_ptr<TTextSource> mergeStream(TMeuProgress& progress, const std::atomic<bool>& stop);
  // The same, part by part.
  std::unique_ptr<TMergeParts> mergeParts(TMeuProgress& progress, const std::atomic<bool>& stop);

  // What reading a source gave: its text as one table or as several under
  // the same header that merge into exactly what the one would, or, for a
  // merge a segment at a time, its loaded bytes.
  struct TSourceRead {
    std::vector<TNormalisedText> tables;
    std::unique_ptr<TSegmentable> loaded;
  };
  // A source read on another thread: its text, or why it failed.
  struct TAheadRead {
    TNormalisedText text;
    std::exception_ptr error;
  };
  // Sources [first, end) read one after another on another thread.
  struct TBatch {
    std::size_t first = 0, end = 0;
    std::future<std::vector<TAheadRead>> reads;
  };
  TReadContext context() const;
  // Hands further sources to other threads until `batches` are in flight.
  void launchAhead(std::size_t batches);
  // The texts of every source, in order, for a merge; they are not kept here.
  void takeTables(std::vector<std::string>& texts, std::vector<TTextLayout>& layouts);

  TConvert& FEngine;
  const std::vector<std::string> FPaths;
  const TReadUse FUse;
  const std::string FXmlNode;
  std::vector<TSourceRead> FRead;  // the sources read so far
  std::vector<TAheadRead> FTaken;  // the last batch taken from another thread
  std::size_t FTakenFrom = 0;      // the source FTaken[0] is
  std::size_t FNextAhead = 0;      // the first source neither read nor handed to another thread
  std::deque<TBatch> FAhead;       // last: destroyed first, its threads done before what they use goes
};

}  // namespace qm
