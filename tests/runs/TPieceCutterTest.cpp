// Cutting the merged text into pieces: what starts each piece, by the
// header choice, and which pieces are handed over.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "runs/TPieceCutter.h"

namespace {

using qm::TPieceHeader;

struct CutCase {
  const char* name;
  TPieceHeader header;
  long long maximum;
  std::vector<std::string> pieces;  // each piece's lines joined by '|', "##/" added to closed ones
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PieceCutter : public ::testing::TestWithParam<CutCase> {};

std::vector<std::string> cut(const std::string& text, TPieceHeader header, long long maximum, std::size_t slice) {
  std::vector<std::string> pieces;
  std::atomic<bool> stop{false};
  qm::TPieceCutter cutter(
      maximum, header,
      [&](qm::TPiece p) {
        if (p.close) p.parts.push_back("##/");
        // The views read as if joined by line breaks.
        std::string joined;
        for (std::string_view v : p.parts) {
          if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
          for (char c : v) joined += c == '\n' ? '|' : c;
          joined += '|';
        }
        if (!joined.empty()) joined.pop_back();
        pieces.push_back(joined);
      },
      nullptr, stop);
  // Fed in slices of whole lines, as the merge hands them over.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    for (std::size_t n = 0; n < slice && end < text.size(); ++n) end = text.find('\n', end) + 1;
    EXPECT_TRUE(cutter.feed(std::string_view(text).substr(pos, end - pos)));
    pos = end;
  }
  cutter.finish();
  return pieces;
}

TEST_P(PieceCutter, StartsEveryPieceAsTheHeaderChoiceSays) {
  const std::string text = "##table\nh\nr1\nr2\nr3\nr4\nr5\nr6\n##/\n";
  for (std::size_t slice : {1u, 2u, 100u}) {
    EXPECT_EQ(cut(text, GetParam().header, GetParam().maximum, slice), GetParam().pieces) << "slices of " << slice << " lines";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PieceCutter,
    ::testing::Values(
        // Text types: later pieces start with the marker alone; the last piece,
        // holding the closing marker alone, is handed over as before.
        CutCase{"MarkerOnly", TPieceHeader::MarkerOnly, 4,
                {"##table|h|r1|r2|##/", "##table|r3|r4|r5|##/", "##table|r6|##/"}},
        // Writers that name the columns: the header row starts every piece.
        CutCase{"Repeated", TPieceHeader::Repeated, 4,
                {"##table|h|r1|r2|##/", "##table|h|r3|r4|##/", "##table|h|r5|r6|##/"}},
        // A last piece that would hold only its repeated lines and the closing marker is left out.
        CutCase{"RepeatedNoEmptyLastPiece", TPieceHeader::Repeated, 5,
                {"##table|h|r1|r2|r3|##/", "##table|h|r4|r5|r6|##/"}},
        // The header option: every piece, the first too, starts with them.
        CutCase{"EveryPiece", TPieceHeader::EveryPiece, 4,
                {"##table|h|##table|h|##/", "##table|h|r1|r2|##/", "##table|h|r3|r4|##/", "##table|h|r5|r6|##/",
                 "##table|h|##/"}}),
    [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

}  // namespace
