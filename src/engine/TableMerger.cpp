#include "engine/TableMerger.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/TIdiomaCaptions.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TextBuilder.h"

namespace qm {

namespace {

// Records of one table: byte ranges of whole lines inside the pieces.
struct TableSpan {
  std::string_view header;
  bool hasHeader = false;
  struct Chunk {
    std::size_t piece, begin, end;
  };
  std::vector<Chunk> chunks;
};

}  // namespace

std::string TableMerger::merge(const std::vector<std::string_view>& pieces) { return run(pieces, nullptr); }

std::string TableMerger::merge(std::vector<std::string>& texts) {
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  return run(pieces, &texts);
}

std::string TableMerger::run(const std::vector<std::string_view>& pieces, std::vector<std::string>* owned) {
  FProgress.Zerar();
  FProgress.setTexto(t("Iniciando..."));
  FProgress.ConfigMaxValue(1);
  std::size_t totalLines = 0;
  for (std::string_view p : pieces) totalLines += text::countLines(p);
  FProgress.Zerar();
  FProgress.setTexto(t("Processando dados..."));
  FProgress.ConfigMaxValue(static_cast<int>(std::min<std::size_t>(totalLines, 0x7fffffff)));
  FProgress.ConfigMarquee(false);

  // Pass 1: find the tables, their headers and the ranges of their records.
  std::vector<TableSpan> tables;
  bool open = false;
  std::size_t i = 0;
  std::size_t totalBytes = 0;
  for (std::size_t pi = 0; pi < pieces.size(); ++pi) {
    std::string_view piece = pieces[pi];
    totalBytes += piece.size();
    text::LineReader reader(piece);
    std::string_view line;
    std::size_t lineStart = 0;
    while (reader.next(line)) {
      if (i % 10 == 0) FProgress.Step("", 10);
      ++i;
      if (FStop.load(std::memory_order_relaxed)) return {};
      std::size_t lineEnd = reader.position();
      TClassifiedLine c = classifyLine(line);
      if (c.kind == TLineKind::Open) {
        tables.emplace_back();
        open = true;
      } else if (c.kind == TLineKind::Close) {
        open = false;
      } else if (open) {
        TableSpan& t = tables.back();
        if (!t.hasHeader) {
          t.header = c.text;
          t.hasHeader = true;
        } else if (!t.chunks.empty() && t.chunks.back().piece == pi && t.chunks.back().end == lineStart) {
          t.chunks.back().end = lineEnd;
        } else {
          t.chunks.push_back({pi, lineStart, lineEnd});
        }
      }
      lineStart = lineEnd;
    }
  }
  if (tables.empty()) return {};

  // The merged header: every column name, lower-cased, in order of first appearance.
  TQuoteAwareSplitter splitter;
  std::vector<std::string> merged;
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::vector<std::string>> tableNames(tables.size());
  for (std::size_t k = 0; k < tables.size(); ++k) {
    if (!tables[k].hasHeader) continue;
    for (std::string_view f : splitter.split(tables[k].header)) {
      std::string name = text::lowerAscii(f);
      if (index.emplace(name, merged.size()).second) merged.push_back(name);
      tableNames[k].push_back(std::move(name));
    }
  }

  // Generous on purpose: untouched reserved memory costs nothing, a regrowth copies everything.
  TextBuilder out(totalBytes + totalBytes / 8 + i * merged.size() + 256);
  out.append("##table\r\n");
  for (std::size_t c = 0; c < merged.size(); ++c) {
    if (c) out.push(';');
    out.push('"');
    out.append(merged[c]);
    out.push('"');
  }
  out.append("\r\n");

  // When each piece is last needed: after the last table with records in it.
  std::vector<std::vector<std::size_t>> freeAfter(tables.size() + 1);
  if (owned) {
    std::vector<std::size_t> lastUse(pieces.size(), 0);
    std::vector<bool> used(pieces.size(), false);
    for (std::size_t k = 0; k < tables.size(); ++k)
      for (const auto& ch : tables[k].chunks) {
        lastUse[ch.piece] = k + 1;
        used[ch.piece] = true;
      }
    for (std::size_t p = 0; p < pieces.size(); ++p) freeAfter[used[p] ? lastUse[p] : 0].push_back(p);
  }
  auto release = [&](std::size_t after) {
    if (owned)
      for (std::size_t p : freeAfter[after]) std::string().swap((*owned)[p]);
  };
  release(0);

  // Pass 2: every record, its cells placed under the merged columns.
  std::vector<int> source(merged.size());
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const TableSpan& t = tables[k];
    if (!t.hasHeader) continue;
    std::fill(source.begin(), source.end(), -1);
    // A name repeated in one header: the later position wins.
    for (std::size_t pos = 0; pos < tableNames[k].size(); ++pos) source[index[tableNames[k][pos]]] = static_cast<int>(pos);
    for (const auto& ch : t.chunks) {
      text::LineReader reader(pieces[ch.piece].substr(ch.begin, ch.end - ch.begin));
      std::string_view line;
      while (reader.next(line)) {
        const auto& fields = splitter.split(text::trim(line));
        const int nf = static_cast<int>(fields.size());
        // Size the row first, then write it in one go.
        std::size_t need = merged.size() + 2;
        for (std::size_t c = 0; c < merged.size(); ++c) {
          int s = source[c];
          if (s >= 0 && s < nf) need += fields[static_cast<std::size_t>(s)].size() + 2;
        }
        char* w = out.extend(need);
        char* const w0 = w;
        for (std::size_t c = 0; c < merged.size(); ++c) {
          if (c) *w++ = ';';
          int s = source[c];
          if (s >= 0 && s < nf && !fields[static_cast<std::size_t>(s)].empty()) {
            std::string_view v = fields[static_cast<std::size_t>(s)];
            *w++ = '"';
            std::memcpy(w, v.data(), v.size());
            w += v.size();
            *w++ = '"';
          }
        }
        *w++ = '\r';
        *w++ = '\n';
        out.truncate(out.size() - need + static_cast<std::size_t>(w - w0));
      }
    }
    release(k + 1);
  }
  out.append("##/\r\n");
  return out.take();
}

}  // namespace qm
