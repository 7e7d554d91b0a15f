#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/TChunkedText.h"

namespace {

// Lines written between views of other text: the pieces read back as the
// text written, and the owned ones hold room in proportion to what they
// hold, however short the runs between views are.
TEST(TChunkedText, RunsBetweenViewsHoldRoomInProportion) {
  struct Case {
    const char* what;
    std::size_t line;   // bytes of each line written
    std::size_t lines;  // lines written between two views
    int runs;
  };
  const std::vector<Case> cases = {
      {"one short line between views", 40, 1, 100},
      {"a small table between views", 130, 30, 100},
      {"long runs between views", 200, 30000, 3},
  };
  const std::string viewed = "viewed;line\r\n";
  for (bool sink : {false, true}) {
    for (const auto& c : cases) {
      std::vector<qm::TTextPiece> pieces;
      qm::TChunkedText out = sink ? qm::TChunkedText([&](qm::TTextPiece p) { pieces.push_back(std::move(p)); })
                                  : qm::TChunkedText();
      std::string want;
      for (int run = 0; run < c.runs; ++run) {
        out.appendView(viewed);
        want += viewed;
        for (std::size_t l = 0; l < c.lines; ++l) {
          std::string line(c.line - 2, static_cast<char>('a' + (run + l) % 26));
          line += "\r\n";
          std::memcpy(out.extend(line.size()), line.data(), line.size());
          want += line;
        }
      }
      for (auto& p : out.take()) pieces.push_back(std::move(p));
      std::string got;
      std::size_t held = 0, room = 0;
      for (const auto& p : pieces) {
        got += p.text();
        held += p.owned.size();
        room += p.owned.capacity();
      }
      EXPECT_TRUE(got == want) << c.what << (sink ? ", handed on" : "");
      EXPECT_LE(room, 2 * held + qm::TChunkedText::kChunk) << c.what << (sink ? ", handed on" : "");
    }
  }
}

}  // namespace
