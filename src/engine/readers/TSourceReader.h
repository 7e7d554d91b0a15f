#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "engine/TNormalisedText.h"
#include "engine/readers/TSegmentable.h"

namespace qm {

class TMeuProgress;
class TMemoLog;

// What a reader may reach while it reads: the engine's progress row, the
// activity log, the stop request and the wizard's XML node (which travels
// with every read of a run). A reader that says it may run on another
// thread touches none of the first two.
struct TReadContext {
  TMeuProgress* progress = nullptr;
  TMemoLog* log = nullptr;
  const std::atomic<bool>* stop = nullptr;
  std::string xmlNode;
};

// How runs read one source format (the format catalogue says which
// extensions): reads a file into the multi-table CSV text.
class TSourceReader {
 public:
  virtual ~TSourceReader() = default;
  // Whether read() touches no shared state (no progress, no log), so that
  // a run may read this source on another thread while it reads another.
  virtual bool concurrent() const = 0;
  // The file as multi-table CSV text; throws an error the user can read.
  virtual TNormalisedText read(const std::string& path, TReadContext& ctx) const = 0;
  // For a merge: the text as one table, or as several under the same name
  // and header, read at once on several cores, that merge into exactly what
  // read() gives.
  virtual std::vector<TNormalisedText> readSegments(const std::string& path, TReadContext& ctx) const {
    std::vector<TNormalisedText> whole;
    whole.push_back(read(path, ctx));
    return whole;
  }
  // For a merge that may normalise the text as it goes, a segment at a time:
  // the loaded source when it can be taken so; otherwise null, and the text
  // read as readSegments() gives it, in `read`.
  virtual std::unique_ptr<TSegmentable> readForSegments(const std::string& path, TReadContext& ctx,
                                                        std::vector<TNormalisedText>& read) const {
    read = readSegments(path, ctx);
    return nullptr;
  }
};

}  // namespace qm
