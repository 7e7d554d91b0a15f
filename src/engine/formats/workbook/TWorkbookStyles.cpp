/*
 * Merges the style sheets of several workbooks into one, one call of add per workbook in order,
 * and writes the merged part with xml. add reads a styles part in one pass of tag events and keeps
 * each main-namespace entry as rebuilt text. Fonts, fills, borders, cell formats and custom number
 * formats are shared when their text matches; named-style formats and differential formats are
 * appended as they come. The returned TPlacement tells where this workbook's cell and differential
 * formats landed and which cell formats show a calendar date. A cell format's references are
 * renumbered as it is read, so the sections it points into must come earlier in the part, as the
 * schema's section order gives.
 */
#include "engine/formats/workbook/TWorkbookStyles.h"

#include <charconv>
#include <functional>
#include <map>
#include <utility>

#include "core/TextUtils.h"
#include "engine/formats/workbook/TXlsxReader.h"
#include "engine/formats/workbook/TXmlTagScanner.h"

namespace qm {

namespace {

using TToken = TXmlTagScanner::TToken;
using TKind = TXmlTagScanner::TKind;

// Ids below this are built-in number formats; merged custom formats are numbered from here up, in
// order of first appearance.
constexpr std::uint32_t kFirstCustomFormat = 164;
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The whole trimmed text must be digits: " 12 " gives 12, while "12a" or "" give otherwise.
std::uint32_t number(std::string_view s, std::uint32_t otherwise = 0) {
  s = text::trim(s);
  std::uint32_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty() ? v : otherwise;
}

// An attribute that belongs to no other vocabulary than the style sheet's
// (or xml:): namespace declarations and extensions are left out of the
// entries, whose parts declare no more than the main namespace.
bool plainAttribute(std::string_view name) {
  // Examples: "xmlns:x14ac" and "x14ac:dyDescent" are dropped, "val" and "xml:space" are kept.
  if (name == "xmlns" || name.starts_with("xmlns:")) return false;
  const std::size_t c = name.find(':');
  return c == std::string_view::npos || name.substr(0, c) == "xml";
}

// The tag as the merged part writes it: its local name, its own attributes,
// each given to `value` to keep or change (null keeps it as written).
std::string rebuild(const TToken& t, std::vector<TXmlTagScanner::TAttribute>& attrs,
                    const std::function<const std::string*(std::string_view, std::string&)>& value = {}) {
  if (t.kind == TKind::End) return "</" + std::string(t.local()) + ">";
  // The prefix is dropped, so every tag lands in the merged part's default namespace.
  std::string out = "<" + std::string(t.local());
  TXmlTagScanner::attributes(t, attrs);
  // One buffer serves every changed attribute; each value is copied into out before the next call
  // overwrites it.
  std::string changed;
  for (const auto& a : attrs) {
    if (!plainAttribute(a.name)) continue;
    const std::string* v = value ? value(a.name, changed) : nullptr;
    if (v) {
      out += ' ';
      out.append(a.name);
      out += "=\"" + *v + "\"";
    } else {
      // A kept attribute keeps its raw text, so its quoting and escaping stay as in the source.
      out.append(a.raw);
    }
  }
  out += t.kind == TKind::Empty ? "/>" : ">";
  return out;
}

void appendList(std::string& out, const char* name, const std::vector<std::string>& items) {
  // The count is always the number of items written, whatever the source parts declared.
  out += "<" + std::string(name) + " count=\"" + std::to_string(items.size()) + "\">";
  for (const auto& s : items) out += s;
  out += "</" + std::string(name) + ">";
}

}  // namespace

std::uint32_t TWorkbookStyles::TList::put(std::string item) {
  // Items are keyed by their full text: putting A, B, then A again returns 0, 1, 0 and stores two
  // items.
  const auto [it, added] = index.try_emplace(item, static_cast<std::uint32_t>(items.size()));
  if (added) items.push_back(std::move(item));
  return it->second;
}

TWorkbookStyles::TWorkbookStyles() {
  // Excel keeps the first two fills for itself, whatever a part says.
  FFills.put("<fill><patternFill patternType=\"none\"/></fill>");
  // Because these go first, a part's own fills written exactly this way map to 0 and 1 instead of
  // being stored again.
  FFills.put("<fill><patternFill patternType=\"gray125\"/></fill>");
}

TWorkbookStyles::TPlacement TWorkbookStyles::add(std::string_view stylesXml, const std::string& what) {
  TPlacement placement;
  // This workbook's differential formats are appended after all earlier ones, so its dxf i becomes
  // dxfBase + i.
  placement.dxfBase = static_cast<std::uint32_t>(FDxfs.size());
  // Cleared before the empty check, so a workbook without a styles part still uses up the first
  // turn.
  const bool first = std::exchange(FFirst, false);
  if (stylesXml.empty()) return placement;

  std::vector<std::uint32_t> fonts, fills, borders, styleXfs;
  std::map<std::uint32_t, std::uint32_t> formats;   // the workbook's number format id → merged
  std::map<std::uint32_t, std::string> codes;       // the workbook's own format codes
  std::vector<TXmlTagScanner::TAttribute> attrs;
  std::string mainPrefix, section, item, itemName;
  int depth = 0, skip = 0;
  bool capturing = false;
  std::uint32_t itemFormat = 0;  // the number format of the cell format being read

  // An index out of range or not a number falls back to 0: with three fonts read, fontId="7"
  // becomes "0".
  auto mapped = [](const std::vector<std::uint32_t>& m, std::string_view v) {
    const std::uint32_t i = number(v);
    return std::to_string(i < m.size() ? m[i] : 0);
  };
  // The cell format's references, numbered as in the merged sheet.
  auto xfValue = [&](std::string_view name, std::string& out) -> const std::string* {
    const std::vector<TXmlTagScanner::TAttribute>& a = attrs;
    // The attribute is looked up in the same vector rebuild just filled, so it is found.
    const std::string_view v = TXmlTagScanner::find(a, name)->value;
    if (name == "numFmtId") {
      const std::uint32_t id = number(v);
      itemFormat = id;
      const auto f = formats.find(id);
      // A custom id 165 declared with a code merged as 164 becomes "164"; a built-in id such as 14
      // stays; an undeclared custom id becomes 0, General.
      out = std::to_string(f != formats.end() ? f->second : id < kFirstCustomFormat ? id : 0);
    } else if (name == "fontId") {
      out = mapped(fonts, v);
    } else if (name == "fillId") {
      out = mapped(fills, v);
    } else if (name == "borderId") {
      out = mapped(borders, v);
    } else if (name == "xfId") {
      out = mapped(styleXfs, v);
    } else {
      return nullptr;
    }
    return &out;
  };
  auto styleValue = [&](std::string_view name, std::string& out) -> const std::string* {
    if (name != "xfId") return nullptr;
    out = mapped(styleXfs, TXmlTagScanner::find(attrs, name)->value);
    return &out;
  };

  auto finishItem = [&] {
    capturing = false;
    if (section == "fonts") {
      fonts.push_back(FFonts.put(std::move(item)));
    } else if (section == "fills") {
      fills.push_back(FFills.put(std::move(item)));
    } else if (section == "borders") {
      borders.push_back(FBorders.put(std::move(item)));
    } else if (section == "cellStyleXfs") {
      // Each named style keeps a format of its own, even one equal to another's.
      styleXfs.push_back(static_cast<std::uint32_t>(FStyleXfs.items.size()));
      FStyleXfs.items.push_back(std::move(item));
    } else if (section == "cellXfs") {
      placement.cellXf.push_back(FCellXfs.put(std::move(item)));
      // codes holds only the formats this workbook declared, keyed by its own ids; any other id is
      // judged as a built-in one.
      const auto c = codes.find(itemFormat);
      // A calendar date moves with the date system; a time or a duration does not.
      placement.dateXf.push_back(c != codes.end() ? TXlsxReader::isDateFormat(c->second) &&
                                                        TXlsxReader::showsCalendarDate(c->second)
                                                  : TXlsxReader::isBuiltInCalendarFormat(itemFormat));
    } else if (section == "cellStyles") {
      // A named style is added once by its name.
      const std::string lower = text::lowerUtf8(itemName);
      // Names are compared lower-cased, so the first workbook's style of a name wins and later
      // ones are dropped.
      bool known = false;
      for (const auto& n : FCellStyleNames) known = known || n == lower;
      if (!known) {
        FCellStyleNames.push_back(lower);
        FCellStyles.push_back(std::move(item));
      }
    } else if (section == "dxfs") {
      // Appended without sharing, so the offsets counted from dxfBase hold.
      FDxfs.push_back(std::move(item));
    } else if (section == "colors") {
      // The first colors section met is kept; later ones are ignored.
      if (FColors.empty()) FColors = std::move(item);
    } else if (section == "tableStyles") {
      // Custom table styles name differential formats, which the first workbook's keep their numbers.
      if (first) FTableStyles = std::move(item);
    }
    // A moved-from string's content is unspecified; clearing it starts the next item empty.
    item.clear();
  };

  TXmlTagScanner scanner(
      [&](const TToken& t) {
        // Inside a skipped element only nesting is counted, so its whole subtree is ignored; depth
        // is untouched, since its Start never raised it.
        if (skip > 0) {
          if (t.kind == TKind::Start) ++skip;
          else if (t.kind == TKind::End) --skip;
          return;
        }
        if (t.kind == TKind::Start || t.kind == TKind::Empty) {
          const int level = depth + 1;
          if (level == 1) {
            // The root's prefix names the main vocabulary: with <x:styleSheet> it is "x". Children
            // with no prefix are accepted too.
            mainPrefix = std::string(t.prefix());
            if (t.kind == TKind::Start) ++depth;
            return;
          }
          // Elements of another vocabulary and extension lists are skipped with all they hold; an
          // empty one needs no skip count.
          if ((t.prefix() != mainPrefix && !t.prefix().empty()) || t.local() == "extLst") {
            if (t.kind == TKind::Start) skip = 1;
            return;
          }
          if (level == 2) {
            section = std::string(t.local());
            // These two sections are kept whole, their own tag included; other sections' tags are
            // not, since xml writes them with fresh counts.
            if (section == "colors" || section == "tableStyles") {
              capturing = true;
              item = rebuild(t, attrs);
              if (t.kind == TKind::Empty) finishItem();
            }
          } else if (level == 3 && !capturing) {
            const std::string_view local = t.local();
            if (section == "numFmts" && local == "numFmt") {
              TXmlTagScanner::attributes(t, attrs);
              const auto* id = TXmlTagScanner::find(attrs, "numFmtId");
              const auto* code = TXmlTagScanner::find(attrs, "formatCode");
              if (id && code) {
                const std::string raw(code->value);
                // Codes are shared by their raw, still escaped text, which xml writes back as it
                // is. A code declared as 170 in one workbook and 166 in the next is stored once as
                // 164, and both ids map to it.
                auto [it, added] = FNumFmtIds.try_emplace(
                    raw, static_cast<std::uint32_t>(kFirstCustomFormat + FNumFmts.size()));
                if (added) FNumFmts.emplace_back(it->second, raw);
                formats[number(id->value)] = it->second;
                // The decoded code serves only to tell date formats apart.
                codes[number(id->value)] = TXmlTagScanner::decode(raw);
              }
            } else {
              capturing = true;
              // An xf without numFmtId thus counts as General.
              itemFormat = 0;
              if (local == "xf") {
                item = rebuild(t, attrs, xfValue);
              } else if (local == "cellStyle") {
                item = rebuild(t, attrs, styleValue);
                const auto* n = TXmlTagScanner::find(attrs, "name");
                itemName = n ? TXmlTagScanner::decode(n->value) : std::string();
              } else {
                item = rebuild(t, attrs);
              }
              if (t.kind == TKind::Empty) finishItem();
            }
          } else if (capturing) {
            // Children of an item, and everything inside a whole kept section, are appended
            // rebuilt.
            item += rebuild(t, attrs);
          }
          if (t.kind == TKind::Start) ++depth;
        } else if (t.kind == TKind::End) {
          // depth still counts the closing element, so this is its level.
          const int level = depth;
          --depth;
          if (!capturing) return;
          item += rebuild(t, attrs);
          // An ordinary section's item ends with its level-3 tag; colors and tableStyles end with
          // the section itself.
          if (level == 3 && section != "colors" && section != "tableStyles") finishItem();
          else if (level == 2) finishItem();
        } else if (capturing && t.kind == TKind::Text) {
          // Text is kept raw, so entities stay escaped in the merged part.
          item.append(t.raw);
        }
      },
      what);
  scanner.feed(stylesXml);
  scanner.finish();
  return placement;
}

std::string TWorkbookStyles::xml() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"";
  out += kMain;
  out += "\">";
  // numFmts is left out when no workbook declared a custom format.
  if (!FNumFmts.empty()) {
    out += "<numFmts count=\"" + std::to_string(FNumFmts.size()) + "\">";
    for (const auto& [id, code] : FNumFmts)
      out += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + code + "\"/>";
    out += "</numFmts>";
  }
  // Excel wants at least one font, border, style format and cell format.
  auto atLeast = [](const std::vector<std::string>& items, const char* fallback) {
    return items.empty() ? std::vector<std::string>{fallback} : items;
  };
  appendList(out, "fonts", atLeast(FFonts.items, "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"));
  // Fills need no fallback: the constructor's two entries are always present.
  appendList(out, "fills", FFills.items);
  appendList(out, "borders", atLeast(FBorders.items, "<border><left/><right/><top/><bottom/><diagonal/></border>"));
  appendList(out, "cellStyleXfs", atLeast(FStyleXfs.items, "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"));
  appendList(out, "cellXfs",
             atLeast(FCellXfs.items, "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"));
  appendList(out, "cellStyles", atLeast(FCellStyles, "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"));
  appendList(out, "dxfs", FDxfs);
  // Each is a whole captured section with its tags, or empty; they follow dxfs as the schema
  // orders them.
  out += FTableStyles;
  out += FColors;
  out += "</styleSheet>";
  return out;
}

}  // namespace qm
