#include "engine/TTableMerger.h"

#include "engine/TRunStopped.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <numeric>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/TIdiomaCaptions.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/MultiTableText.h"
#include "engine/TRecordReader.h"
#include "engine/TChunkedText.h"
#include "engine/TPieceChannel.h"

namespace qm {

namespace {

// Runs the jobs at once, the first on this thread; an error of any of them
// is thrown here once all are done, never left to end the process.
void runOnCores(const std::vector<std::function<void()>>& jobs) {
  std::vector<std::exception_ptr> errors(jobs.size());
  auto guarded = [&](std::size_t k) {
    try {
      jobs[k]();
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < jobs.size(); ++k) threads.emplace_back(guarded, k);
  if (!jobs.empty()) guarded(0);
  for (auto& th : threads) th.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}


// A run of whole record lines of one table inside one input piece.
struct Chunk {
  std::size_t table, piece, begin, end;
};

// What a table's records need to come out under the merged columns.
enum class TableShape {
  Any,         // records of any shape: cut by the general reader
  Normalised,  // one normalised record per CR LF line: cut by its quotes
  Reordered,   // ... whose columns are the merged ones in another order: a record keeps its length or shrinks
  Same,        // ... in the same order: records go through as they are, doubled quotes aside
};

struct TableInfo {
  std::string_view header;
  bool hasHeader = false;
  bool uniform = false;  // its maker says every row is as wide as the header
};

// A value as the multi-table text holds it: enclosed in double quotes, each
// quote inside written twice, so that any reader of the text, or of a CSV file
// made of its rows, gets the value back whole.
char* writeQuoted(std::string_view v, bool quotes, char* w) {
  *w++ = '"';
  if (!quotes) {
    std::memcpy(w, v.data(), v.size());
    w += v.size();
  } else {
    for (std::size_t i = 0; i < v.size();) {
      const char* q = static_cast<const char*>(std::memchr(v.data() + i, '"', v.size() - i));
      const std::size_t n = q ? static_cast<std::size_t>(q - v.data()) + 1 - i : v.size() - i;
      std::memcpy(w, v.data() + i, n);
      w += n;
      i += n;
      if (q) *w++ = '"';
    }
  }
  *w++ = '"';
  return w;
}

void appendQuoted(std::string& out, std::string_view v) {
  out += '"';
  for (char c : v) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
}

// How long a record is under the merged columns, and whether any of its
// values holds a quote.
struct RecordSize {
  std::size_t bytes;
  bool quotes;
};

RecordSize sizeOfRecord(const std::vector<std::string_view>& fields, const std::vector<int>& source,
                        std::size_t width) {
  const int nf = static_cast<int>(fields.size());
  RecordSize r{width ? width + 1 : 2, false};  // the separators and CR LF
  for (std::size_t c = 0; c < width; ++c) {
    const int s = source[c];
    if (s < 0 || s >= nf) continue;
    const std::string_view v = fields[static_cast<std::size_t>(s)];
    if (v.empty()) continue;
    r.bytes += v.size() + 2;
    if (std::memchr(v.data(), '"', v.size())) {
      r.quotes = true;
      r.bytes += static_cast<std::size_t>(std::count(v.begin(), v.end(), '"'));
    }
  }
  return r;
}

// Writes one record under the merged columns at w, with room for
// sizeOfRecord's bytes; returns the end.
char* writeRecord(const std::vector<std::string_view>& fields, const std::vector<int>& source, std::size_t width,
                  bool quotes, char* w) {
  const int nf = static_cast<int>(fields.size());
  for (std::size_t c = 0; c < width; ++c) {
    if (c) *w++ = ';';
    int s = source[c];
    if (s >= 0 && s < nf && !fields[static_cast<std::size_t>(s)].empty())
      w = writeQuoted(fields[static_cast<std::size_t>(s)], quotes, w);
  }
  *w++ = '\r';
  *w++ = '\n';
  return w;
}

// Appends one record under the merged columns.
void putRecord(const std::vector<std::string_view>& fields, const std::vector<int>& source, std::size_t width,
               TChunkedText& out) {
  const RecordSize size = sizeOfRecord(fields, source, width);
  writeRecord(fields, source, width, size.quotes, out.extend(size.bytes));
}

// Just past the line break of the line at p, or end.
const char* pastLine(const char* p, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  return lf ? lf + 1 : end;
}

// Writes records under the merged columns, cutting each into its fields; returns how many.
std::size_t writeMapped(std::string_view text, const std::vector<int>& source, std::size_t width, TChunkedText& out,
                        std::vector<std::string_view>& fields) {
  std::size_t written = 0;
  TRecordReader records(text);
  while (records.next(fields)) {
    putRecord(fields, source, width, out);
    ++written;
  }
  return written;
}

// One record of a normalised line (every field empty or a quoted value with
// its inner quotes doubled, ";" between them, CR LF at the end): its fields,
// values with doubled quotes undone into `scratch`, and where the next line
// starts. Nothing for any other line, or for values that would not fit in
// `scratch` as it is (its room is never grown, so the views stay valid).
const char* readNormalisedRecord(const char* p, const char* end, std::vector<std::string_view>& fields,
                                 std::string& scratch) {
  fields.clear();
  scratch.clear();
  auto quoteFrom = [end](const char* from) -> const char* {
#ifdef __SSE2__
    // Most values are short: one 16-byte look finds the closing quote.
    if (end - from >= 16) {
      const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), _mm_set1_epi8('"'))));
      if (m) return from + __builtin_ctz(m);
    }
#endif
    return static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
  };
  for (;;) {
    if (p < end && *p == '"') {
      const char* value = p + 1;
      const char* close = quoteFrom(value);
      if (!close) return nullptr;
      if (end - close >= 2 && close[1] == '"') {
        // A doubled quote: the value is put together without it.
        const std::size_t at = scratch.size();
        for (;;) {
          const bool doubled = end - close >= 2 && close[1] == '"';
          const std::size_t n = static_cast<std::size_t>(close - value) + (doubled ? 1 : 0);
          if (scratch.size() + n > scratch.capacity()) return nullptr;
          scratch.append(value, n);
          if (!doubled) break;
          value = close + 2;
          close = quoteFrom(value);
          if (!close) return nullptr;
        }
        fields.emplace_back(scratch.data() + at, scratch.size() - at);
      } else {
        fields.emplace_back(value, static_cast<std::size_t>(close - value));
      }
      p = close + 1;
    } else {
      fields.emplace_back();
    }
    if (p < end && *p == ';') {
      ++p;
      continue;
    }
    if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') return p + 2;
    return nullptr;  // not a normalised line
  }
}

// writeMapped for the records of a normalised text: its lines are cut by
// their quotes alone; a line in any other shape is cut as any record is.
std::size_t writeMappedNormalised(std::string_view text, const std::vector<int>& source, std::size_t width,
                                  TChunkedText& out, std::vector<std::string_view>& fields) {
  std::size_t written = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  std::string scratch;
  scratch.reserve(64u << 10);
  while (p < end) {
    const char* next = readNormalisedRecord(p, end, fields, scratch);
    if (!next) {
      next = pastLine(p, end);
      written += writeMapped(std::string_view(p, static_cast<std::size_t>(next - p)), source, width, out, fields);
      p = next;
      continue;
    }
    putRecord(fields, source, width, out);
    ++written;
    p = next;
  }
  return written;
}

// Records of a text the merge owns, written back over it, and the whole
// sent out as one view of the input instead of fresh copies. Only for
// normalised tables whose columns are the merged ones: a record keeps its
// fields, each written as it was read, so no record ever grows on the way.
class InPlace {
 public:
  InPlace(char* text, std::string& scratch) : FText(text), FAt(text), FScratch(scratch) {}
  // The record just read (its input ends at `end`), under the merged columns.
  void put(const std::vector<std::string_view>& fields, const std::vector<int>& source, std::size_t width,
           const char* end) {
    // The fields may lie ahead in the same bytes: the record is put together aside first.
    const RecordSize size = sizeOfRecord(fields, source, width);
    const std::size_t n = size.bytes;
    if (n > static_cast<std::size_t>(end - FAt)) throw std::logic_error("a record grew while it was rewritten");
    FScratch.resize(n);
    writeRecord(fields, source, width, size.quotes, FScratch.data());
    std::memcpy(FAt, FScratch.data(), n);
    FAt += n;
  }
  void finish(TChunkedText& out, std::atomic<bool>& lent) {
    if (FAt == FText) return;
    lent.store(true, std::memory_order_relaxed);
    out.appendView(std::string_view(FText, static_cast<std::size_t>(FAt - FText)));
  }

 private:
  char* const FText;
  char* FAt;
  std::string& FScratch;
};

// writeMappedNormalised for a text the merge owns, of a table whose columns
// are the merged ones in another order: each record is written back in place.
std::size_t writeReorderedInPlace(char* text, std::size_t size, std::size_t width, const std::vector<int>& source,
                                  TChunkedText& out, std::vector<std::string_view>& fields, std::atomic<bool>& lent,
                                  std::string& scratch) {
  std::size_t written = 0;
  const char* r = text;
  const char* const end = text + size;
  InPlace rewritten(text, scratch);
  std::string undone;
  undone.reserve(64u << 10);
  while (r < end) {
    const char* next = readNormalisedRecord(r, end, fields, undone);
    if (next) {
      rewritten.put(fields, source, width, next);
      ++written;
    } else {
      // A line in another shape (a value too long for `undone`): cut as any record is.
      next = pastLine(r, end);
      TRecordReader records(std::string_view(r, static_cast<std::size_t>(next - r)));
      for (; records.next(fields); ++written) rewritten.put(fields, source, width, next);
    }
    r = next;
  }
  rewritten.finish(out, lent);
  return written;
}

// Records of a normalised table whose columns are the merged ones, in the
// same order: such a record is already written as the merge writes it (every
// value trimmed, quoted, its quotes doubled; as wide as the header), so its
// lines go out as they are, a megabyte or so at a time. Long runs go out as
// views of the input, not copies: `lent` is set when one did. Every line of
// such a table ends with CR LF and holds no other break, so its lines are its
// line feeds.
std::size_t writeVerbatim(std::string_view text, TChunkedText& out, std::atomic<bool>& lent) {
  constexpr std::size_t kSpan = 1u << 20;
  constexpr std::size_t kViewFrom = 64u << 10;  // shorter runs cost less to copy than to hand over
  const std::size_t written = text::countLines(text);
  if (text.size() >= kViewFrom) {
    lent.store(true, std::memory_order_relaxed);
    out.appendView(text);
    return written;
  }
  const char* b = text.data();
  const char* const e = b + text.size();
  while (b < e) {
    const char* cut = e;
    if (static_cast<std::size_t>(e - b) > kSpan) {
      cut = static_cast<const char*>(std::memchr(b + kSpan, '\n', static_cast<std::size_t>(e - b - kSpan)));
      cut = cut ? cut + 1 : e;
    }
    const std::size_t n = static_cast<std::size_t>(cut - b);
    std::memcpy(out.extend(n), b, n);
    b = cut;
  }
  return written;
}

// The same for a text the merge owns: the lines stay where they are and go
// out as one view of it.
std::size_t writeVerbatimInPlace(std::string_view text, TChunkedText& out, std::atomic<bool>& lent) {
  if (text.empty()) return 0;
  lent.store(true, std::memory_order_relaxed);
  out.appendView(text);
  return text::countLines(text);
}

// Writes the records of a list of chunks under the merged columns; returns how many.
std::size_t writeRecords(const std::vector<Chunk>& items, const TTextViews& pieces,
                         const std::vector<std::vector<int>>& sources, const std::vector<TableShape>& shapes,
                         std::size_t width, TChunkedText& out, std::vector<std::atomic<int>>* users,
                         std::vector<std::atomic<bool>>* lent, std::vector<std::string>* owned) {
  std::vector<std::string_view> fields;
  std::string scratch;
  std::size_t written = 0;
  for (const Chunk& ch : items) {
    const std::string_view text = pieces[ch.piece].substr(ch.begin, ch.end - ch.begin);
    const std::vector<int>& source = sources[ch.table];
    // In place only over texts handed over; runs of other threads never share bytes with this one.
    char* const mine = owned ? (*owned)[ch.piece].data() + ch.begin : nullptr;
    switch (shapes[ch.table]) {
      case TableShape::Same:
        written += mine ? writeVerbatimInPlace(text, out, (*lent)[ch.piece]) : writeVerbatim(text, out, (*lent)[ch.piece]);
        break;
      case TableShape::Reordered:
        written += mine ? writeReorderedInPlace(mine, text.size(), width, source, out, fields, (*lent)[ch.piece], scratch)
                        : writeMappedNormalised(text, source, width, out, fields);
        break;
      case TableShape::Normalised:
        written += writeMappedNormalised(text, source, width, out, fields);
        break;
      case TableShape::Any:
        written += writeMapped(text, source, width, out, fields);
        break;
    }
    // The last user of an input text lets it go, unless the output still points into it.
    if (owned && (*users)[ch.piece].fetch_sub(1) == 1 && !(*lent)[ch.piece].load())
      std::string().swap((*owned)[ch.piece]);
  }
  return written;
}

}  // namespace

namespace {

// The names a header gives its columns in the merge: lower-cased, and a name
// met again in the same header numbered " (2)", " (3)"... after it, so that
// each column keeps its own values. Tables then match by these names: the
// second "x" of one table meets the second "x" of another.
std::vector<std::string> headerColumns(const std::vector<std::string_view>& fields) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (std::string_view f : fields) names.push_back(text::lowerAscii(f));
  // Most headers name every column once: one set of views settles it, and a
  // header of millions of columns pays for nothing more.
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    if (std::all_of(names.begin(), names.end(), [&](const std::string& n) { return seen.insert(n).second; }))
      return names;
  }
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::size_t> met;
  for (std::string& name : names) {
    const std::size_t k = ++met[name];
    if (k > 1 || used.count(name)) {
      // A name spelled like a numbered one already in the header takes the next free number.
      std::string numbered;
      for (std::size_t n = std::max<std::size_t>(k, 2);; ++n) {
        numbered = name + " (" + std::to_string(n) + ")";
        if (!used.count(numbered)) break;
      }
      name = std::move(numbered);
    }
    used.insert(name);
  }
  return names;
}

}  // namespace

std::vector<std::string> TTableMerger::columnsOf(const std::vector<std::string_view>& headers) {
  TQuoteAwareSplitter splitter;
  std::vector<std::string> columns;
  std::unordered_set<std::string> seen;
  for (std::string_view header : headers)
    for (std::string& name : headerColumns(splitter.split(text::trim(header))))
      if (seen.insert(name).second) columns.push_back(std::move(name));
  return columns;
}

std::string TTableMerger::merge(const TTextViews& pieces) {
  return joinPieces(mergePieces(pieces).views);
}

namespace {

// What the first pass finds in a range of whole lines of one input piece.
struct Event {
  enum Kind { Open, Close, Rows };
  explicit Event(Kind k, std::size_t b = 0, std::size_t e = 0, std::size_t fe = 0, std::string_view f = {})
      : kind(k), begin(b), end(e), firstEnd(fe), first(f) {}
  Kind kind;
  std::size_t begin = 0, end = 0;  // Rows: the lines' bytes in the piece
  std::size_t firstEnd = 0;        // Rows: end of the first line
  std::string_view first;          // Rows: the first line, trimmed
  bool uniform = false;            // Open: the table's rows are all as wide as its header
};

struct RangeScan {
  std::size_t piece, begin, end;
  std::vector<Event> events;
  std::size_t lines = 0;
  bool stopped = false;
  bool known = false;  // told by the text's layout, not to be scanned
};

void scanRange(std::string_view piece, RangeScan& scan, const std::atomic<bool>& stop) {
  text::TLineReader reader(piece.substr(0, scan.end));
  reader.seek(scan.begin);
  std::string_view line;
  std::size_t lineStart = scan.begin;
  while (reader.next(line)) {
    ++scan.lines;
    if (stop.load(std::memory_order_relaxed)) {
      scan.stopped = true;
      return;
    }
    const std::size_t lineEnd = reader.position();
    TClassifiedLine c = classifyLine(line);
    if (c.kind == TLineKind::Open) {
      scan.events.push_back(Event{Event::Open});
    } else if (c.kind == TLineKind::Close) {
      scan.events.push_back(Event{Event::Close});
    } else if (!scan.events.empty() && scan.events.back().kind == Event::Rows && scan.events.back().end == lineStart) {
      scan.events.back().end = lineEnd;
    } else {
      scan.events.emplace_back(Event::Rows, lineStart, lineEnd, lineEnd, c.text);
    }
    lineStart = lineEnd;
  }
}

// The layout its maker gave for input piece pi, when it gave one.
bool laidOut(const std::vector<TTextLayout>* layouts, std::size_t pi) {
  return layouts && pi < layouts->size() && (*layouts)[pi].known;
}

// What a scan of a text would find, from the layout its maker gives.
RangeScan fromLayout(std::size_t pi, std::string_view text, const TTextLayout& layout) {
  RangeScan scan{pi, 0, text.size(), {}};
  scan.known = true;
  scan.lines = layout.rows + 2;
  Event open{Event::Open};
  open.uniform = layout.uniform;
  scan.events.push_back(open);
  if (layout.rows) {
    // Trimming takes the line break off too.
    const std::string_view header = text.substr(layout.headerBegin, layout.headerEnd - layout.headerBegin);
    scan.events.emplace_back(Event::Rows, layout.headerBegin, layout.bodyEnd, layout.headerEnd, text::trim(header));
  }
  scan.events.push_back(Event{Event::Close});
  return scan;
}

// Ranges of whole lines, about `share` bytes each, covering every piece in
// order; a piece whose layout is known is one range that needs no scan.
std::vector<RangeScan> cutRanges(const TTextViews& pieces, std::size_t share, const std::vector<TTextLayout>* layouts) {
  std::vector<RangeScan> ranges;
  for (std::size_t pi = 0; pi < pieces.size(); ++pi) {
    std::string_view p = pieces[pi];
    if (laidOut(layouts, pi)) {
      ranges.push_back(fromLayout(pi, p, (*layouts)[pi]));
      continue;
    }
    std::size_t begin = 0;
    while (begin < p.size()) {
      std::size_t end = p.size();
      if (p.size() - begin > share + share / 2) {
        end = begin + share;
        while (end < p.size() && p[end - 1] != '\n' && p[end - 1] != '\r') ++end;
        if (end < p.size() && p[end - 1] == '\r' && p[end] == '\n') ++end;
      }
      ranges.push_back({pi, begin, end, {}});
      begin = end;
    }
  }
  return ranges;
}

}  // namespace

struct TTableMerger::Plan {
  std::string head;
  std::vector<std::vector<Chunk>> runs;
  std::vector<std::vector<int>> sources;
  std::vector<TableShape> shapes;  // per table
  std::size_t width = 0;
  std::vector<std::atomic<int>> users;
  std::vector<std::atomic<bool>> lent;  // per input: the output points into it
  TTextViews pieces;
  std::vector<std::string>* owned = nullptr;
};

std::unique_ptr<TTableMerger::Plan> TTableMerger::plan(const TTextViews& pieces, std::vector<std::string>* owned,
                                                     const std::vector<TTextLayout>* layouts) {
  FProgress.Zerar();
  FProgress.setTexto(t("Iniciando..."));
  FProgress.ConfigMaxValue(1);

  // Pass 1: find the tables, their headers and the ranges of their records.
  // Lines are classified one by one, so the text is cut into ranges of
  // whole lines scanned on every core, then the findings are put in order.
  std::size_t totalBytes = 0;
  for (std::size_t pi = 0; pi < pieces.size(); ++pi)
    if (!laidOut(layouts, pi)) totalBytes += pieces[pi].size();
  const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  const unsigned scanners = FWorkers ? FWorkers : (totalBytes < (4u << 20) ? 1 : cores);
  std::vector<RangeScan> ranges = cutRanges(pieces, totalBytes / scanners + 1, layouts);
  {
    std::atomic<std::size_t> nextRange{0};
    auto work = [&] {
      for (std::size_t r; (r = nextRange.fetch_add(1)) < ranges.size();)
        if (!ranges[r].known) scanRange(pieces[ranges[r].piece], ranges[r], FStop);
    };
    std::vector<std::function<void()>> jobs;
    for (unsigned w = 0; w < scanners && w < std::max<std::size_t>(ranges.size(), 1); ++w) jobs.push_back(work);
    runOnCores(jobs);
  }
  std::size_t totalLines = 0;
  for (const RangeScan& r : ranges) totalLines += r.lines;
  FProgress.Zerar();
  FProgress.setTexto(t("Processando dados..."));
  FProgress.ConfigMaxValue(static_cast<int>(std::min<std::size_t>(totalLines, 0x7fffffff)));
  FProgress.ConfigMarquee(false);
  for (const RangeScan& r : ranges)
    if (r.stopped || FStop.load()) return nullptr;
  FProgress.Step("", static_cast<int>(std::min<std::size_t>((totalLines + 9) / 10 * 10, 0x7fffffff)));

  std::vector<TableInfo> tables;
  std::vector<Chunk> chunks;
  bool open = false;
  for (const RangeScan& r : ranges) {
    for (const Event& ev : r.events) {
      if (ev.kind == Event::Open) {
        tables.emplace_back();
        tables.back().uniform = ev.uniform;
        open = true;
      } else if (ev.kind == Event::Close) {
        open = false;
      } else if (open) {
        const std::size_t k = tables.size() - 1;
        std::size_t b = ev.begin;
        if (!tables[k].hasHeader) {
          tables[k].header = ev.first;
          tables[k].hasHeader = true;
          b = ev.firstEnd;
        }
        if (b == ev.end) continue;
        if (!chunks.empty() && chunks.back().table == k && chunks.back().piece == r.piece && chunks.back().end == b)
          chunks.back().end = ev.end;
        else
          chunks.push_back({k, r.piece, b, ev.end});
      }
    }
  }
  if (tables.empty()) return nullptr;

  // The merged header: every column name, lower-cased, in order of first
  // appearance, after the ones set beforehand.
  TQuoteAwareSplitter splitter;
  // A header spelled as an earlier one gives the same names: they are found
  // once (sources split in segments repeat one header many times).
  std::vector<std::vector<std::string>> tableNames(tables.size());
  std::vector<std::size_t> sameAs(tables.size());
  std::size_t nameCount = FColumns.size();
  {
    std::unordered_map<std::string_view, std::size_t> firstWith;
    for (std::size_t k = 0; k < tables.size(); ++k) {
      sameAs[k] = k;
      if (!tables[k].hasHeader) continue;
      const auto [it, fresh] = firstWith.emplace(tables[k].header, k);
      if (!fresh) {
        sameAs[k] = it->second;
        continue;
      }
      tableNames[k] = headerColumns(splitter.split(tables[k].header));
      nameCount += tableNames[k].size();
    }
  }
  std::vector<std::size_t> widths(tables.size());
  for (std::size_t k = 0; k < tables.size(); ++k) widths[k] = tableNames[sameAs[k]].size();
  // The index holds views of the merged names: room for all of them is
  // reserved first, so that none moves.
  std::vector<std::string> merged;
  merged.reserve(nameCount);
  std::unordered_map<std::string_view, std::size_t> index;
  auto add = [&](const std::string& name) {
    if (index.find(name) != index.end()) return;
    merged.push_back(name);
    index.emplace(merged.back(), merged.size() - 1);
  };
  std::size_t headers = 0;
  for (std::size_t k = 0; k < tables.size(); ++k) headers += sameAs[k] == k && tables[k].hasHeader;
  // One header and no columns set beforehand: its names, all different, are
  // the merged header as they stand, and no index of them is needed.
  const bool alone = FColumns.empty() && headers == 1;
  if (!alone) index.reserve(nameCount);
  for (const std::string& name : FColumns) add(name);
  for (std::size_t k = 0; k < tables.size(); ++k)
    if (sameAs[k] == k) {
      if (alone) {
        if (tables[k].hasHeader) merged = std::move(tableNames[k]);  // its names are needed no more
      } else
        for (const std::string& name : tableNames[k]) add(name);
    }
  // Where each merged column comes from in each table; the names of one
  // header are all different.
  std::vector<std::vector<int>> sources(tables.size());
  for (std::size_t k = 0; k < tables.size(); ++k) {
    if (sameAs[k] != k) {
      sources[k] = sources[sameAs[k]];
      continue;
    }
    sources[k].assign(merged.size(), -1);
    for (std::size_t pos = 0; pos < widths[k]; ++pos)
      sources[k][alone ? pos : index.find(tableNames[k][pos])->second] = static_cast<int>(pos);
  }

  auto plan = std::make_unique<Plan>();
  plan->shapes.assign(tables.size(), TableShape::Any);
  for (std::size_t k = 0; k < tables.size(); ++k) {
    if (!tables[k].uniform) continue;  // only the normaliser's tables are laid out
    bool every = widths[k] == merged.size(), same = every;
    for (std::size_t c = 0; every && c < merged.size(); ++c) {
      every = sources[k][c] >= 0;
      same = same && sources[k][c] == static_cast<int>(c);
    }
    plan->shapes[k] = same ? TableShape::Same : every ? TableShape::Reordered : TableShape::Normalised;
  }
  plan->head = "##table\r\n";
  for (std::size_t c = 0; c < merged.size(); ++c) {
    if (c) plan->head += ';';
    appendQuoted(plan->head, merged[c]);
  }
  plan->head += "\r\n";

  // Inputs no record lives in are not needed any more.
  std::vector<std::atomic<int>>& users = plan->users;
  users = std::vector<std::atomic<int>>(pieces.size());
  for (auto& u : users) u = 0;
  plan->lent = std::vector<std::atomic<bool>>(pieces.size());
  for (auto& l : plan->lent) l = false;
  for (const Chunk& ch : chunks) ++users[ch.piece];
  if (owned)
    for (std::size_t p = 0; p < pieces.size(); ++p)
      if (users[p] == 0) std::string().swap((*owned)[p]);

  // Pass 2: the records, cut into as many runs of equal size as there are
  // cores; each run is written by its own thread into pieces of its own, so
  // the result keeps record order without being joined.
  std::size_t recordBytes = 0;
  for (const Chunk& ch : chunks) recordBytes += ch.end - ch.begin;
  unsigned workers = FWorkers;
  if (workers == 0) workers = recordBytes < (4u << 20) ? 1 : cores;  // a small text is not worth a thread
  std::vector<std::vector<Chunk>> runs(workers);
  {
    const std::size_t share = recordBytes / workers + 1;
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
  plan->runs = std::move(runs);
  plan->sources = std::move(sources);
  plan->width = merged.size();
  plan->pieces = pieces;
  plan->owned = owned;
  return plan;
}

TMergedText TTableMerger::mergePieces(const TTextViews& pieces, std::vector<std::string>* owned, std::size_t* lines,
                                     const std::vector<TTextLayout>* layouts) {
  std::unique_ptr<Plan> p = plan(pieces, owned, layouts);
  if (!p) {
    if (lines) *lines = 0;
    return {};
  }
  const std::size_t workers = p->runs.size();
  std::vector<TChunkedText> outs(workers);
  std::vector<std::size_t> records(workers, 0);
  {
    std::vector<std::function<void()>> jobs;
    for (std::size_t w = 0; w < workers; ++w)
      jobs.push_back([&, w] {
        records[w] = writeRecords(p->runs[w], p->pieces, p->sources, p->shapes, p->width, outs[w], &p->users, &p->lent,
                                  owned);
      });
    runOnCores(jobs);
  }
  TMergedText result;
  // Inputs the output points into go along with it.
  if (owned)
    for (std::size_t i = 0; i < owned->size(); ++i)
      if (p->lent[i].load()) result.storage.push_back(std::move((*owned)[i]));
  result.own(std::move(p->head));
  for (auto& o : outs)
    for (auto& part : o.take()) {
      if (part.owned.empty()) result.views.push_back(part.view);
      else result.own(std::move(part.owned));
    }
  result.own("##/\r\n");
  // The marker and header lines, every record, the closing marker.
  if (lines) *lines = 3 + std::accumulate(records.begin(), records.end(), std::size_t{0});
  return result;
}

// The merged text handed to its reader while the records are still being
// written: each run's thread fills a lane of the channel.
class TTableMerger::Stream : public TTextSource {
 public:
  Stream(std::unique_ptr<Plan> plan, const std::atomic<bool>& stop)
      : FPlan(std::move(plan)), FStop(stop), FChannel(FPlan ? FPlan->runs.size() + 2 : 0) {
    if (!FPlan) return;
    const std::size_t workers = FPlan->runs.size();
    FChannel.push(0, {std::move(FPlan->head), {}});
    FChannel.close(0);
    FChannel.push(workers + 1, {"##/\r\n", {}});
    FChannel.close(workers + 1);
    for (std::size_t w = 0; w < workers; ++w)
      FThreads.emplace_back([this, w] {
        // Whatever goes wrong here reaches the reader in this lane's place.
        try {
          TChunkedText out([this, w](TTextPiece piece) { FChannel.push(w + 1, std::move(piece)); });
          writeRecords(FPlan->runs[w], FPlan->pieces, FPlan->sources, FPlan->shapes, FPlan->width, out,
                       &FPlan->users, &FPlan->lent, FPlan->owned);
          for (auto& rest : out.take()) FChannel.push(w + 1, std::move(rest));
          FChannel.close(w + 1);
        } catch (const TPieceChannel::TCancelled&) {
          FChannel.close(w + 1);
        } catch (...) {
          FChannel.fail(w + 1, std::current_exception());
        }
      });
  }
  ~Stream() override {
    // A reader that stops early (a failed write, a stop) ends the producers.
    FChannel.cancel();
    for (auto& th : FThreads) th.join();
  }
  bool next(std::string_view& piece) override {
    if (FStop.load()) throw TRunStopped();
    return FPlan && FChannel.next(piece);
  }

 private:
  std::unique_ptr<Plan> FPlan;
  const std::atomic<bool>& FStop;
  TPieceChannel FChannel;
  std::vector<std::thread> FThreads;
};

std::unique_ptr<TTextSource> TTableMerger::mergeStream(const TTextViews& pieces, std::vector<std::string>* owned,
                                                      const std::vector<TTextLayout>* layouts) {
  std::unique_ptr<Plan> p = plan(pieces, owned, layouts);
  // Stopped while the tables were being found: there is no text to write.
  if (!p && FStop.load()) throw TRunStopped();
  return std::make_unique<Stream>(std::move(p), FStop);
}

}  // namespace qm
