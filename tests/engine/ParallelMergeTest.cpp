// The merge cuts the records into runs written by several threads; whatever
// the number of runs and wherever the cuts fall, the result is the same text.
#include <gtest/gtest.h>

#include <atomic>

#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TTableMerger.h"

namespace {

std::string mergeWith(unsigned workers, const qm::TTextViews& pieces, std::vector<std::string>* owned = nullptr) {
  qm::TMeuProgress progress;
  std::atomic<bool> stop{false};
  qm::TTableMerger m(progress, stop);
  m.setWorkers(workers);
  std::size_t lines = 0;
  std::string text = qm::joinPieces(m.mergePieces(pieces, owned, &lines).views);
  // The count the split relies on instead of counting again.
  EXPECT_EQ(lines, qm::text::countLines(text)) << workers << " runs";
  return text;
}

TEST(ParallelMerge, AnyNumberOfRunsGivesTheSameText) {
  // Three sources, columns in other orders and cases, lines ended by CR LF,
  // LF and lone CR, a table that runs on into the next piece, an empty record.
  std::vector<std::string> texts(3);
  texts[0] = "##a.csv\r\n\"Nome\";\"Email\";\"Obs\"\r\n";
  for (int i = 0; i < 2500; ++i)
    texts[0] += "\"n" + std::to_string(i) + "\";\"e" + std::to_string(i) + "\";\"x;y \"\"q\"\" /#13z\"\r\n";
  texts[0] += "##/\r\n##b.csv\n\"EMAIL\";\"nome\"\n";
  for (int i = 0; i < 1700; ++i) texts[0] += "\"b" + std::to_string(i) + "\";\"m\"\n";
  texts[1] = "\n";
  for (int i = 0; i < 1300; ++i) texts[1] += "\"c" + std::to_string(i) + "\"\r";
  texts[1] += "##/\r";
  texts[2] = "livre\r\n##c.txt\r\n\"obs\";\"fone\"\r\n";
  for (int i = 0; i < 900; ++i) texts[2] += ";\"" + std::to_string(i) + "\"\r\n";
  texts[2] += "##/\r\n";

  const qm::TTextViews views(texts.begin(), texts.end());
  const std::string one = mergeWith(1, views);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one.substr(0, 38), "##table\r\n\"nome\";\"email\";\"obs\";\"fone\"\r\n");
  for (unsigned w : {2u, 3u, 4u, 7u, 64u}) EXPECT_EQ(mergeWith(w, views), one) << w << " runs";

  std::vector<std::string> owned = texts;
  EXPECT_EQ(mergeWith(3, qm::TTextViews(owned.begin(), owned.end()), &owned), one);
  for (const auto& t : owned) EXPECT_TRUE(t.empty());

  // Handed over while being made: the same text, piece after piece.
  for (unsigned w : {1u, 2u, 5u}) {
    qm::TMeuProgress progress;
    std::atomic<bool> stop{false};
    qm::TTableMerger m(progress, stop);
    m.setWorkers(w);
    std::vector<std::string> inputs = texts;
    auto stream = m.mergeStream(qm::TTextViews(inputs.begin(), inputs.end()), &inputs);
    std::string got;
    std::string_view piece;
    while (stream->next(piece)) got += piece;
    EXPECT_EQ(got, one) << w << " runs";
  }
}

TEST(ParallelMerge, AStreamOfNothingEndsAtOnce) {
  qm::TMeuProgress progress;
  std::atomic<bool> stop{false};
  qm::TTableMerger m(progress, stop);
  std::vector<std::string> inputs{"texto livre\r\n"};
  auto stream = m.mergeStream(qm::TTextViews(inputs.begin(), inputs.end()), &inputs);
  std::string_view piece;
  EXPECT_FALSE(stream->next(piece));
}

}  // namespace
