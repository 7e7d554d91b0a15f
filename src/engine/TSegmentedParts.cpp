/*
 * Hands out the merged text of one loaded source, made a segment at a time by a TSegmentedMerge
 * over its bytes. If that merge is unusable from the start, or fails partway, the source is
 * normalised and merged whole instead. FHanded counts the lines already handed out, so the whole
 * merge's first part can drop them and go on where the segments stopped.
 */
#include "engine/TSegmentedParts.h"

#include <vector>

#include "core/TextUtils.h"
#include "engine/TCsvNormaliser.h"
#include "engine/TTableMerger.h"

namespace qm {

TSegmentedParts::TSegmentedParts(std::unique_ptr<TSegmentable> source, TMeuProgress& progress,
                                 const std::atomic<bool>& stop)
    : FSource(std::move(source)), FProgress(progress), FStop(stop) {
  FSegments = std::make_unique<TSegmentedMerge>(FSource->bytes.view(), FSource->nome,
                                                FSource->bytes.unverifiedUtf8(), FStop);
  // Read before any fallback, so the count stays the segmented merge's estimate.
  FExpected = FSegments->expectedParts();
  if (!FSegments->usable()) takeWhole();
}

TSegmentedParts::~TSegmentedParts() = default;

std::size_t TSegmentedParts::expectedParts() const { return FExpected; }

// While segments are still in use, the text is never reported empty.
bool TSegmentedParts::empty() const { return FWhole ? FWhole->empty() : false; }

void TSegmentedParts::takeWhole() {
  FSegments.reset();  // its threads stop; the parts handed out stay valid while held
  std::vector<std::string> texts(1);
  std::vector<TTextLayout> layouts(1);
  // The bytes move out of the source only after the segmented merge is gone, since its normalisers
  // read them in place.
  TNormalisedText whole = TCsvNormaliser::normaliseLoaded(std::move(FSource->bytes), FSource->nome);
  FSource.reset();
  texts[0] = std::move(whole.text);
  layouts[0] = whole.layout;
  std::size_t lines = 0;
  TMergedText merged = TTableMerger(FProgress, FStop).mergePieces(TTextViews{texts[0]}, &texts, &lines, &layouts);
  FWhole = std::make_unique<TWholeMergeParts>(std::move(merged), lines);
}

bool TSegmentedParts::next(TTextViews& part, std::shared_ptr<const void>& alive, std::size_t& lines) {
  if (FSegments) {
    if (FSegments->next(part, alive, lines)) {
      FHanded += lines;
      return true;
    }
    if (!FSegments->failed()) return false;  // the end, or a stop
    takeWhole();
  }
  if (FStop.load() || !FWhole->next(part, alive, lines)) return false;
  // The lines handed out already read as the whole merge's first ones.
  std::size_t skip = FHanded;
  FHanded = 0;
  if (skip > lines) skip = lines;
  lines -= skip;
  std::size_t k = 0;
  for (; k < part.size() && skip > 0; ++k) {
    const text::TSkippedLines s = text::skipLines(part[k], skip);
    skip -= s.lines;
    part[k].remove_prefix(s.offset);
    if (!part[k].empty()) break;
  }
  part.erase(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

}  // namespace qm
