#pragma once
// Small builders and readers shared by the engine tests.
#include <string>
#include <string_view>
#include <vector>

#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TConvert.h"
#include "engine/TTableMerger.h"

namespace qmtest {

// The merge of a multi-table text (or of texts that read as if joined by
// line breaks) as one text, reporting on the engine's progress row and
// honouring its stop request.
inline std::string mergeText(qm::TConvert& conv, const qm::TTextViews& texts) {
  return qm::TTableMerger(conv.gProgresso1, conv.gParar).merge(texts);
}
inline std::string mergeText(qm::TConvert& conv, std::string_view text) { return mergeText(conv, qm::TTextViews{text}); }

// The merge of texts handed over to it, in pieces: it may rewrite them, and
// releases each once done with it. `lines` gets the merged text's lines;
// `layouts` tell where the parts of the texts lie, when known.
inline qm::TMergedText mergeOwned(qm::TConvert& conv, std::vector<std::string>& texts, std::size_t* lines = nullptr,
                                  const std::vector<qm::TTextLayout>* layouts = nullptr) {
  return qm::TTableMerger(conv.gProgresso1, conv.gParar)
      .mergePieces(qm::TTextViews(texts.begin(), texts.end()), &texts, lines, layouts);
}

// One table of the multi-table text as producers write it: CR LF after every line.
inline std::string tableText(const std::string& name, const std::vector<std::string>& rows) {
  std::string s = "##" + name + "\r\n";
  for (const auto& r : rows) s += r + "\r\n";
  return s + "##/\r\n";
}

inline std::string crlfLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A single-table text read back: its name and each row cut by quote-aware splitting.
struct ParsedTable {
  bool wellFormed = false;  // opening marker first, closing marker last, nothing else is a marker
  std::string name;
  std::vector<std::vector<std::string>> rows;
};

inline ParsedTable parseSingleTable(std::string_view text) {
  ParsedTable t;
  std::vector<qm::TClassifiedLine> lines;
  qm::text::TLineReader r(text);
  std::string_view l;
  while (r.next(l)) lines.push_back(qm::classifyLine(l));
  if (lines.size() < 2 || lines.front().kind != qm::TLineKind::Open || lines.back().kind != qm::TLineKind::Close)
    return t;
  t.name = std::string(lines.front().name);
  qm::TQuoteAwareSplitter qa;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].kind != qm::TLineKind::Row) return t;
    const auto& f = qa.split(lines[i].text);
    t.rows.emplace_back(f.begin(), f.end());
  }
  t.wellFormed = true;
  return t;
}

}  // namespace qmtest
