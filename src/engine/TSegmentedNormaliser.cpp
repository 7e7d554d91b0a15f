#include "engine/TSegmentedNormaliser.h"

#include <algorithm>

#include "core/TUtf8Check.h"
#include "engine/TCsvNormaliser.h"

namespace qm {

TSegmentedNormaliser::TSegmentedNormaliser(std::string_view bytes, std::string_view delimiter, std::string_view nome,
                                           bool checkUtf8, std::size_t segment)
    : FBytes(bytes), FDelimiter(delimiter), FNome(nome), FCheckUtf8(checkUtf8), FSegment(segment ? segment : 1) {
  FDelim = TCsvNormaliser::detectDelimiter(bytes, delimiter.empty() ? ';' : delimiter.front());
  const std::size_t headerEnd = TCsvNormaliser::rowBreakAfter(bytes, 0);
  if (headerEnd == std::string_view::npos || headerEnd >= bytes.size()) return;
  auto header = TCsvNormaliser::headerLine(bytes.substr(0, headerEnd), delimiter, nome, FDelim, checkUtf8, &FWidth);
  if (!header || FWidth == 0) return;
  FHeader = std::move(*header);
  FUsable = true;
}

bool TSegmentedNormaliser::nextSegment(TSegment& s) {
  if (!FUsable || FPos >= FBytes.size()) return false;
  // The last segment takes whatever is left rather than leave a sliver.
  std::size_t end = FBytes.size() - FPos > FSegment + FSegment / 4
                        ? TCsvNormaliser::rowBreakAfter(FBytes, FPos + FSegment, FPos)
                        : std::string_view::npos;
  if (end == std::string_view::npos) end = FBytes.size();
  s = TSegment{FPos, end};
  FPos = end;
  return true;
}

bool TSegmentedNormaliser::normalise(const TSegment& s, std::string& into, TTextLayout* layout) const {
  const std::string_view text = FBytes.substr(s.begin, s.end - s.begin);
  // Room for the longest segment there may be, so that a buffer handed back
  // fits any later one and its memory is reused rather than given up.
  const std::size_t longest = std::max(text.size(), FSegment + FSegment / 4 + (64u << 10));
  const std::size_t room = longest + longest / 8 + FHeader.size() + FNome.size() + 64;
  if (into.capacity() < room) into.reserve(room);
  TCsvNormaliser::Widths widths;
  TUtf8Check check;
  const std::string_view header = s.begin == 0 ? std::string_view() : std::string_view(FHeader);
  const bool ok = TCsvNormaliser::run(TCsvNormaliser::Part{text, FDelimiter, FNome, FDelim, header},
                                     FCheckUtf8 ? &check : nullptr, into, layout, &widths);
  // Rows are padded to the widest of the whole text, which no segment
  // knows: every row must have the header's width.
  return ok && widths.rows > 0 && widths.narrowest == FWidth && widths.widest == FWidth;
}

}  // namespace qm
