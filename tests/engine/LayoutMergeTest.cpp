// A merge told where the parts of each normalised text lie must give exactly
// what it gives when it finds them line by line, and a merge that lends
// long runs of its inputs to the output must keep them alive.
#include <gtest/gtest.h>

#include <atomic>

#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TCsvNormaliser.h"
#include "engine/MultiTableText.h"
#include "engine/TTableMerger.h"

namespace {

struct Source {
  std::string name, csv;
};

std::string manyRows(const std::string& header, int n, bool quotes) {
  std::string s = header + "\n";
  for (int i = 0; i < n; ++i) {
    s += "n" + std::to_string(i) + ",\"e, " + std::to_string(i) + "\",";
    // Now and then a value with quotes in it, or a line break, or nothing.
    if (quotes && i % 700 == 3) s += "\"disse \"\"sim\"\"\"";
    else if (quotes && i % 900 == 5) s += "\"\"\"\"";
    else if (i % 500 == 7) s += "\"linha\r\nquebrada\"";
    else if (i % 11 != 0) s += "obs " + std::to_string(i % 13);
    s += "\r\n";
  }
  return s;
}

struct Merged {
  std::string text;
  std::size_t lines = 0;
};

Merged merge(const std::vector<std::string>& texts, const std::vector<qm::TTextLayout>* layouts, unsigned workers,
             bool stream) {
  qm::TMeuProgress progress;
  std::atomic<bool> stop{false};
  qm::TTableMerger m(progress, stop);
  m.setWorkers(workers);
  std::vector<std::string> inputs = texts;
  Merged out;
  if (stream) {
    auto s = m.mergeStream(qm::TTextViews(inputs.begin(), inputs.end()), &inputs, layouts);
    std::string_view piece;
    while (s->next(piece)) out.text += piece;
    out.lines = qm::text::countLines(out.text);
    return out;
  }
  qm::TMergedText merged = m.mergePieces(qm::TTextViews(inputs.begin(), inputs.end()), &inputs, &out.lines, layouts);
  // Whatever the output still points into must not be the inputs' memory.
  for (auto& t : inputs) std::string(t.size(), '#').swap(t);
  inputs.clear();
  std::vector<std::string> clobber(8, std::string(1u << 20, '#'));
  out.text = qm::joinPieces(merged.views);
  return out;
}

TEST(LayoutMerge, KnownLayoutsGiveTheSameMerge) {
  const std::vector<std::vector<Source>> cases = {
      // Same columns in the same order: records go through as they are.
      {{"a.csv", manyRows("Nome,Email,Obs", 4000, true)}, {"b.csv", manyRows("nome,EMAIL,obs", 3000, false)}},
      // Other orders and cases, a ragged file, a header alone, an empty file.
      {{"a.csv", manyRows("Nome,Email,Obs", 2500, true)},
       {"c.csv", manyRows("OBS,nome,Email", 1200, true)},
       {"r.csv", "x,y\n1,2,3\n4\n"},
       {"h.csv", "Fone;Nome\r\n"},
       {"e.csv", ""}},
      // One file, as the split reads it; a name with line breaks, written on one line.
      {{"so.csv", manyRows("Nome,Email,Obs", 6000, true)}},
      {{"a\nb\r\nc\r.csv", manyRows("Nome,Email,Obs", 300, true)}, {"b.csv", manyRows("Nome,Email,Obs", 300, true)}},
      // Names repeated in one header, in the same order as the merged ones or not.
      {{"a.csv", manyRows("Nome,Nome,Obs", 2000, true)},
       {"b.csv", manyRows("nome,NOME,obs", 1500, true)},
       {"c.csv", manyRows("Obs,Nome,nome", 1500, true)},
       {"d.csv", manyRows("nome,Obs,Extra", 800, false)}},
      // Quotes in every record, so that none goes through untouched by chance.
      {{"q.csv", "Nome,Obs\n" + [] {
          std::string rows;
          for (int i = 0; i < 5000; ++i) rows += "\"a\"\";\"\"b" + std::to_string(i) + "\",\"\"\"\"\n";
          return rows;
        }()},
       {"r.csv", "Obs,Nome\n\"x\"\"\",\"\"\"y\"\n"}},
      // A record in another column order whose values, with their quotes
      // undone, are longer together than any room kept for them.
      {{"a.csv", manyRows("Nome,Email,Obs", 50, true)},
       {"l.csv", "Obs,Nome\n\"" + std::string(40000, 'x') + "\"\"q\"\"\",\"" + std::string(40000, 'y') +
                     "\"\"\"\n\"a\"\"b\",c\n"}},
      // The same in a table with every merged column, in another order.
      {{"a.csv", "Nome,Obs\n1,2\n"},
       {"r.csv", "Obs,Nome\n\"" + std::string(40000, 'x') + "\"\"q\"\"\",\"" + std::string(40000, 'y') +
                     "\"\"\"\n\"a\"\"b\",c\n"}},
      // Records of 16 bytes, so that a line feed falls in the same place of
      // every 16-byte block the counting reads, then a doubled quote.
      {{"s.csv", "a\n" + [] {
          std::string rows;
          for (int i = 0; i < 6000; ++i) rows += "abcdefghijkl\n";
          return rows;
        }() + "\"x\"\"y\"\n"}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<std::string> texts;
    std::vector<qm::TTextLayout> layouts;
    for (const Source& s : cases[c]) {
      qm::TTextLayout layout;
      texts.push_back(qm::TCsvNormaliser::normalise(s.csv, ";", s.name, &layout));
      layouts.push_back(layout);
      const std::string& t = texts.back();
      ASSERT_TRUE(layout.known) << s.name;
      EXPECT_EQ(t.substr(layout.bodyEnd), "##/\r\n") << s.name;
      EXPECT_EQ(qm::text::countLines(t), layout.rows + 2) << s.name;
      EXPECT_EQ(t.substr(0, layout.headerBegin), "##" + qm::tableMarkerName(s.name) + "\r\n") << s.name;
      if (layout.rows) {
        EXPECT_EQ(t.substr(layout.headerEnd - 2, 2), "\r\n") << s.name;
      }
    }
    const Merged expected = merge(texts, nullptr, 1, false);
    ASSERT_GT(expected.lines, 2u) << "case " << c;
    for (unsigned workers : {1u, 2u, 3u})
      for (bool stream : {false, true}) {
        const Merged got = merge(texts, &layouts, workers, stream);
        EXPECT_EQ(got.text, expected.text) << "case " << c << ", " << workers << " runs, stream " << stream;
        EXPECT_EQ(got.lines, expected.lines) << "case " << c << ", " << workers << " runs, stream " << stream;
      }
  }
}

TEST(LayoutMerge, OnlyTheSemicolonTextIsLaidOut) {
  qm::TTextLayout layout;
  qm::TCsvNormaliser::normalise("a,b\n1,2\n", ",", "x.csv", &layout);
  EXPECT_FALSE(layout.known);
  qm::TCsvNormaliser::normalise("a,b\n1,2\n", ";", "x.csv", &layout);
  EXPECT_TRUE(layout.known);
  EXPECT_TRUE(layout.uniform);
  EXPECT_EQ(layout.rows, 2u);
}

}  // namespace
