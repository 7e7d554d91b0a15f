#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/TTextLayout.h"

namespace qm {

// A large delimited text normalised a few megabytes at a time, each segment
// a table of its own under the text's name and header, so that several
// cores can each take one while the run works on the ones before and
// reuses the memory of those it is done with. Merged in order, the segments
// give exactly the text the whole would, but only a text whose rows all
// have the header's width and whose bytes are UTF-8 (when they must be
// checked) can be taken so; the segments find that out as they go, and the
// caller then falls back to the whole text.
class TSegmentedNormaliser {
 public:
  static constexpr std::size_t kSegment = 4u << 20;

  struct TSegment {
    std::size_t begin = 0, end = 0;  // bytes of the text, whole rows
  };

  TSegmentedNormaliser(std::string_view bytes, std::string_view delimiter, std::string_view nome, bool checkUtf8,
                       std::size_t segment = kSegment);
  // Whether the text can be tried at all: a header row with text after it.
  bool usable() const { return FUsable; }
  // The header row as normalised, with its CR LF.
  const std::string& header() const { return FHeader; }
  // Where the next segment lies; false when none is left. One caller at a time.
  bool nextSegment(TSegment& s);
  // The segment normalised over `into`'s memory, and where its parts lie.
  // False when the text cannot be taken in segments. Callers may run at once.
  bool normalise(const TSegment& s, std::string& into, TTextLayout* layout = nullptr) const;

 private:
  std::string_view FBytes;
  std::string_view FDelimiter;
  std::string_view FNome;
  bool FCheckUtf8;
  std::size_t FSegment;
  char FDelim = 0;
  std::string FHeader;  // the header line as normalised, for the segments after the first
  std::size_t FWidth = 0;
  std::size_t FPos = 0;
  bool FUsable = false;
};

}  // namespace qm
