#include "engine/TableMerger.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "core/TIdiomaCaptions.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TChunkedText.h"

namespace qm {

namespace {

// A run of whole record lines of one table inside one input piece.
struct Chunk {
  std::size_t table, piece, begin, end;
};

struct TableInfo {
  std::string_view header;
  bool hasHeader = false;
};

// Writes the records of a list of chunks under the merged columns.
void writeRecords(const std::vector<Chunk>& items, const TTextViews& pieces,
                  const std::vector<std::vector<int>>& sources, std::size_t width, TChunkedText& out,
                  std::vector<std::atomic<int>>* users, std::vector<std::string>* owned) {
  TQuoteAwareSplitter splitter;
  for (const Chunk& ch : items) {
    const std::vector<int>& source = sources[ch.table];
    text::LineReader reader(pieces[ch.piece].substr(ch.begin, ch.end - ch.begin));
    std::string_view line;
    while (reader.next(line)) {
      const auto& fields = splitter.split(text::trim(line));
      const int nf = static_cast<int>(fields.size());
      // Size the row first, then write it in one go.
      std::size_t need = width + 2;
      for (std::size_t c = 0; c < width; ++c) {
        int s = source[c];
        if (s >= 0 && s < nf) need += fields[static_cast<std::size_t>(s)].size() + 2;
      }
      char* w = out.extend(need);
      char* const w0 = w;
      for (std::size_t c = 0; c < width; ++c) {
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
      out.shrinkBy(need - static_cast<std::size_t>(w - w0));
    }
    // The last user of an input text lets it go.
    if (owned && (*users)[ch.piece].fetch_sub(1) == 1) std::string().swap((*owned)[ch.piece]);
  }
}

}  // namespace

std::string TableMerger::merge(const TTextViews& pieces) {
  TTextPieces parts = mergePieces(pieces);
  return joinPieces(viewsOf(parts));
}

TTextPieces TableMerger::mergePieces(const TTextViews& pieces, std::vector<std::string>* owned) {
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
  std::vector<TableInfo> tables;
  std::vector<Chunk> chunks;
  bool open = false;
  std::size_t i = 0;
  for (std::size_t pi = 0; pi < pieces.size(); ++pi) {
    text::LineReader reader(pieces[pi]);
    std::string_view line;
    std::size_t lineStart = 0;
    while (reader.next(line)) {
      if (i % 10 == 0) FProgress.Step("", 10);
      ++i;
      if (FStop.load(std::memory_order_relaxed)) return {};
      const std::size_t lineEnd = reader.position();
      TClassifiedLine c = classifyLine(line);
      if (c.kind == TLineKind::Open) {
        tables.emplace_back();
        open = true;
      } else if (c.kind == TLineKind::Close) {
        open = false;
      } else if (open) {
        const std::size_t k = tables.size() - 1;
        if (!tables[k].hasHeader) {
          tables[k].header = c.text;
          tables[k].hasHeader = true;
        } else if (!chunks.empty() && chunks.back().table == k && chunks.back().piece == pi &&
                   chunks.back().end == lineStart) {
          chunks.back().end = lineEnd;
        } else {
          chunks.push_back({k, pi, lineStart, lineEnd});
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
  // Where each merged column comes from in each table; a name repeated in
  // one header takes its later position.
  std::vector<std::vector<int>> sources(tables.size(), std::vector<int>(merged.size(), -1));
  for (std::size_t k = 0; k < tables.size(); ++k)
    for (std::size_t pos = 0; pos < tableNames[k].size(); ++pos)
      sources[k][index[tableNames[k][pos]]] = static_cast<int>(pos);

  TChunkedText head;
  {
    std::string h = "##table\r\n";
    for (std::size_t c = 0; c < merged.size(); ++c) {
      if (c) h += ';';
      h += '"';
      h += merged[c];
      h += '"';
    }
    h += "\r\n";
    head.append(h);
  }

  // Inputs no record lives in are not needed any more.
  std::vector<std::atomic<int>> users(pieces.size());
  for (auto& u : users) u = 0;
  for (const Chunk& ch : chunks) ++users[ch.piece];
  if (owned)
    for (std::size_t p = 0; p < pieces.size(); ++p)
      if (users[p] == 0) std::string().swap((*owned)[p]);

  // Pass 2: the records, cut into as many runs of equal size as there are
  // cores; each run is written by its own thread into pieces of its own, so
  // the result keeps record order without being joined.
  std::size_t totalBytes = 0;
  for (const Chunk& ch : chunks) totalBytes += ch.end - ch.begin;
  unsigned workers = FWorkers;
  if (workers == 0) {
    workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    if (totalBytes < (4u << 20)) workers = 1;  // not worth a thread
  }
  std::vector<std::vector<Chunk>> runs(workers);
  {
    const std::size_t share = totalBytes / workers + 1;
    std::size_t w = 0, filled = 0;
    for (Chunk ch : chunks) {
      while (w + 1 < workers && filled + (ch.end - ch.begin) > share) {
        // Cut this chunk at the first line break after the share is reached.
        std::string_view p = pieces[ch.piece];
        std::size_t cut = ch.begin + std::max<std::size_t>(share - filled, 1);
        while (cut < ch.end && p[cut - 1] != '\n' && p[cut - 1] != '\r') ++cut;
        if (cut < ch.end && p[cut - 1] == '\r' && p[cut] == '\n') ++cut;
        if (cut > ch.begin && cut < ch.end) {
          runs[w].push_back({ch.table, ch.piece, ch.begin, cut});
          ++users[ch.piece];
          ch.begin = cut;
        }
        ++w;
        filled = 0;
      }
      runs[w].push_back(ch);
      filled += ch.end - ch.begin;
    }
  }
  std::vector<TChunkedText> outs(workers);
  {
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w)
      threads.emplace_back(writeRecords, std::cref(runs[w]), std::cref(pieces), std::cref(sources), merged.size(),
                           std::ref(outs[w]), &users, owned);
    writeRecords(runs[0], pieces, sources, merged.size(), outs[0], &users, owned);
    for (auto& th : threads) th.join();
  }

  TTextPieces result = head.take();
  for (auto& o : outs)
    for (auto& part : o.take()) result.push_back(std::move(part));
  result.emplace_back("##/\r\n");
  return result;
}

}  // namespace qm
