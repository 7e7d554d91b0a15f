/*
 * Rewrites one sheet part as a stream. Bytes fed in go through TXmlTagScanner, whose tokens come
 * back to token(). token() tracks element depth and a skip counter, then hands tags to startTag()
 * or cell() and cell values to value(). Output collects in FOut and goes to the sink in chunks of
 * at least kHandOver bytes; the exception is an open extension or table-parts list, which is held
 * in its own buffer until its end tag decides whether it is kept. feed() may be called any number
 * of times, and finish() must come last, since it ends the scan and then flushes the remaining
 * output.
 */
#include "engine/formats/workbook/TSheetRewriter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/TextUtils.h"

namespace qm {

namespace {

using TToken = TXmlTagScanner::TToken;
using TKind = TXmlTagScanner::TKind;

// Output is handed to the sink once it reaches 65536 bytes, so memory stays bounded however large
// the sheet is.
constexpr std::size_t kHandOver = 1 << 16;

// Strict namespaces and their transitional forms.
constexpr std::pair<std::string_view, std::string_view> kStrict[] = {
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"http://purl.oclc.org/ooxml/drawingml/main", "http://schemas.openxmlformats.org/drawingml/2006/main"},
};

// Accepts only a whole unsigned decimal after trimming: " 12 " gives 12, while "", "-1", "1.5" and
// a value too large for 32 bits fail.
bool parseIndex(std::string_view s, std::uint32_t& v) {
  s = text::trim(s);
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// Elements whose parts never come along: left out whole.
bool leftOut(std::string_view local) {
  return local == "oleObjects" || local == "controls" || local == "customProperties";
}

}  // namespace

// A linear look-up in kStrict; a namespace not listed, transitional ones included, comes back
// unchanged.
std::string_view TSheetRewriter::transitional(std::string_view ns) {
  for (const auto& [strict, tr] : kStrict)
    if (ns == strict) return tr;
  return ns;
}

std::string TSheetRewriter::transitionalType(std::string_view type) {
  // Only the relationship-type prefix is swapped and the last segment is kept: the strict
  // ".../relationships/drawing" becomes the transitional prefix followed by "drawing".
  constexpr std::string_view kStrictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
  if (type.starts_with(kStrictRel))
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
           std::string(type.substr(kStrictRel.size()));
  return std::string(type);
}

TSheetRewriter::TSheetRewriter(TSettings settings, TSink sink, std::string what)
    : FSet(std::move(settings)),
      FSink(std::move(sink)),
      FWhat(std::move(what)),
      FScanner([this](const TToken& t) { token(t); }, FWhat) {
  // The buffer is reserved a little above the hand-over size so that the append crossing it rarely
  // reallocates. The declaration is written here because token() drops the source's own.
  FOut.reserve(kHandOver + 4096);
  FOut = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

void TSheetRewriter::fail(const std::string& reason) const { throw std::runtime_error(FWhat + ": " + reason); }

void TSheetRewriter::feed(std::string_view bytes) { FScanner.feed(bytes); }

void TSheetRewriter::finish() {
  FScanner.finish();
  flush();
}

void TSheetRewriter::flush() {
  if (!FOut.empty()) FSink(FOut);
  FOut.clear();
}

// An extension is tested first, so an extension inside the table-parts list lands in the extension
// buffer; when it closes, put() sends it on to the list's buffer.
void TSheetRewriter::put(std::string_view s) {
  if (FInExt) {
    FExt.append(s);
    return;
  }
  if (FInTables) {
    FTables.append(s);
    return;
  }
  FOut.append(s);
  if (FOut.size() >= kHandOver) flush();
}

void TSheetRewriter::token(const TToken& t) {
  // Inside a left-out element only Start and End tokens move the counter, so nested children are
  // skipped too. The element's own end tag brings the counter back to zero and is not written.
  if (FSkip > 0) {
    if (t.kind == TKind::Start) ++FSkip;
    else if (t.kind == TKind::End) --FSkip;
    return;
  }
  switch (t.kind) {
    case TKind::Text:
      // Values are rewritten only inside a <v> of a cell that holds a shared-string index or a
      // shifted date; all other text, formulas included, passes unchanged.
      if (FInValue && (FShared || FShift)) value(t.raw);
      else put(t.raw);
      return;
    case TKind::Other:
      // The declaration is written anew, with the encoding the part now has.
      if (!t.raw.starts_with("<?xml ") && !t.raw.starts_with("<?xml?")) put(t.raw);
      return;
    case TKind::End: {
      // The end tag is written before the buffers are checked, so a closing </tableParts> or
      // </ext> goes into the buffer it ends.
      --FDepth;
      put(t.raw);
      if (t.prefix() == FMainPrefix) {
        const std::string_view local = t.local();
        if (local == "c") FInCell = FInValue = false;
        else if (local == "v") FInValue = false;
      }
      if (FInTables && FDepth < FTablesDepth) {
        // The tables' list stays while one of its tables came along.
        FInTables = false;
        if (FTablesKept > 0) put(FTables);
        FTables.clear();
      }
      if (FInExt && FDepth < FExtDepth) {
        // A whole extension: kept unless it names a relationship left behind.
        FInExt = false;
        if (!FExtDropped) put(FExt);
        FExt.clear();
      }
      return;
    }
    default:
      startTag(t);
      // Empty tags and skipped starts leave the depth alone, so FDepth counts only open elements
      // that are actually written.
      if (t.kind == TKind::Start && FSkip == 0) ++FDepth;
  }
}

void TSheetRewriter::startTag(const TToken& t) {
  // The root element fixes the main prefix, and only tags with that prefix are treated as sheet
  // vocabulary. In strict parts every strict namespace in the root tag is replaced by its
  // transitional form, with each search resuming after the replaced text.
  if (FDepth == 0) {
    FMainPrefix = std::string(t.prefix());
    if (!FSet.strict) return put(t.raw);
    std::string raw(t.raw);
    for (const auto& [strict, tr] : kStrict)
      for (std::size_t at = raw.find(strict); at != std::string::npos; at = raw.find(strict, at + tr.size()))
        raw.replace(at, strict.size(), tr);
    return put(raw);
  }
  const bool main = t.prefix() == FMainPrefix;
  const std::string_view local = t.local();
  if (main) {
    // The bulk of a sheet: cells and their values.
    if (local == "c") return cell(t);
    if (local == "v") {
      // A <v> counts only inside an open cell, and an empty <v/> opens nothing.
      FInValue = FInCell && t.kind == TKind::Start;
      return put(t.raw);
    }
    if (local == "f" || local == "is" || local == "t") return put(t.raw);
    if (leftOut(local)) {
      if (t.kind == TKind::Start) FSkip = 1;
      return;
    }
    // FTablesDepth is the depth inside the list, so the list ends at the first End that brings
    // FDepth below it, which is its own closing tag.
    if (local == "tableParts" && !FInTables && !FInExt && t.kind == TKind::Start) {
      FInTables = true;
      FTablesKept = 0;
      FTablesDepth = FDepth + 1;
    } else if (local == "tablePart" && FInTables) {
      ++FTablesKept;  // unless it names a table left behind, below
    }
    if (local == "ext" && !FInExt && t.kind == TKind::Start) {
      FInExt = true;
      FExtDropped = false;
      FExtDepth = FDepth + 1;
    }
  }
  // Attributes are checked in order. The first one that names a dropped relationship ends the
  // element, and any tag text already rebuilt is discarded.
  TXmlTagScanner::attributes(t, FAttrs);
  // An element that names a relationship left behind goes, but for the page
  // setup, which only loses its printer settings.
  bool changed = false;
  std::string out = "<" + std::string(t.name);
  for (const auto& a : FAttrs) {
    const std::size_t colon = a.name.find(':');
    // A relationship id is any prefixed attribute whose local name is id, namespace declarations
    // excepted, and whose value is among the dropped ids.
    const bool relId = colon != std::string_view::npos && a.name.substr(colon + 1) == "id" &&
                       !a.name.starts_with("xmlns") && FSet.droppedIds.count(std::string(a.value)) > 0;
    if (relId) {
      if (main && local == "pageSetup") {
        changed = true;
        continue;
      }
      if (FInExt) FExtDropped = true;
      // Undoes the count made above for this tablePart, so the list is kept only while at least
      // one of its tables travels.
      if (FInTables && main && local == "tablePart") --FTablesKept;
      // A dropped empty element simply produces no output; a dropped start tag also skips its
      // content.
      if (t.kind == TKind::Start) FSkip = 1;
      return;
    }
    if (main) {
      std::uint32_t n = 0;
      if (FSet.styles && ((local == "row" && a.name == "s") || (local == "col" && a.name == "style")) &&
          parseIndex(a.value, n)) {
        out += " " + std::string(a.name) + "=\"" + std::to_string(FSet.styles->map(n)) + "\"";
        changed = true;
        continue;
      }
      // Differential format indices move by the source workbook's offset: with dxfBase 3,
      // dxfId="1" becomes dxfId="4".
      if (local == "cfRule" && a.name == "dxfId" && parseIndex(a.value, n) && FSet.styles) {
        out += " dxfId=\"" + std::to_string(FSet.styles->dxfBase + n) + "\"";
        changed = true;
        continue;
      }
      // Removing tabSelected from every sheet but the active one leaves a single selected tab in
      // the merged workbook.
      if (local == "sheetView" && a.name == "tabSelected" && !FSet.selected) {
        changed = true;
        continue;
      }
    }
    out.append(a.raw);
  }
  // An untouched tag is written from its raw text, keeping its own spacing and quoting.
  if (!changed) return put(t.raw);
  out += t.kind == TKind::Empty ? "/>" : ">";
  put(out);
}

void TSheetRewriter::cell(const TToken& t) {
  // A missing or unreadable s counts as format 0, which is also what a cell without s means.
  TXmlTagScanner::attributes(t, FAttrs);
  std::string_view type;
  std::uint32_t style = 0;
  bool named = false;
  for (const auto& a : FAttrs) {
    if (a.name == "t") type = text::trim(a.value);
    else if (a.name == "s") {
      named = true;
      if (!parseIndex(a.value, style)) style = 0;
    }
  }
  FInCell = t.kind == TKind::Start;
  FInValue = false;
  FShared = type == "s";
  // Only numeric cells (no type, or type n) with a date format are shifted. Chart sheets get no
  // styles and so never shift.
  FShift = FSet.dateShift != 0 && (type.empty() || type == "n") && FSet.styles && FSet.styles->isDate(style);
  // A cell without a format has the workbook's first one, which in the
  // merged workbook may lie elsewhere: it is named then.
  if (!FSet.styles || FSet.styles->map(style) == style) return put(t.raw);
  const std::string s = " s=\"" + std::to_string(FSet.styles->map(style)) + "\"";
  std::string out = "<" + std::string(t.name);
  for (const auto& a : FAttrs) {
    if (a.name == "s") out += s;
    else out.append(a.raw);
  }
  if (!named) out += s;
  out += t.kind == TKind::Empty ? "/>" : ">";
  put(out);
}

// A shared-string index must lie below sharedCount; with sharedBase 120, index 3 becomes 123.
void TSheetRewriter::value(std::string_view raw) {
  if (FShared) {
    std::uint32_t i = 0;
    if (!parseIndex(raw, i) || i >= FSet.sharedCount)
      fail("a cell names the shared string " + std::string(text::trim(raw)) + ", which does not exist");
    put(std::to_string(FSet.sharedBase + i));
    return;
  }
  const std::string_view v = text::trim(raw);
  double d = 0;
  const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // Anything that does not parse wholly as a finite number is written untouched.
  if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(d)) return put(raw);
  char digits[32];
  // to_chars gives the shortest text that reads back as the same number: 45000 shifted by -1462 is
  // written as 43538.
  const auto [end, ec2] = std::to_chars(digits, digits + sizeof digits, d + FSet.dateShift);
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace qm
