/*
 * Rewrites one XML part of a .docx source through Expat, element by element, into output text
 * passed to a sink in chunks. Along the way it maps relationship, style, list and note ids through
 * TMaps, shifts annotation ids, and renumbers drawing ids. Body mode leaves out the document and
 * body elements. It holds each top-level paragraph back, so that the source's last section can be
 * put inside the last paragraph or after it. It also makes each later source start a new page with
 * empty headers and footers as needed. Notes mode leaves out only the root, and Part mode writes
 * the whole part. The target pointer switches between the main buffer, the held paragraph and a
 * section being rebuilt.
 */
#include "engine/formats/document/TDocxContentRewriter.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

#include "engine/formats/document/TXmlText.h"
#include "outside/TZipReader.h"

namespace qm {

namespace {

constexpr std::string_view kWml = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWmlStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kRelStrict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr std::string_view kWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kWpStrict = "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing";
constexpr std::string_view kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
// The main buffer goes to the sink once it reaches 64 KiB, which bounds memory for large bodies.
constexpr std::size_t kFlushAt = 1 << 16;
// Limit on the inflated size of one streamed part, passed to zip.stream.
constexpr std::uint64_t kPartLimit = 1ull << 30;
// Written for a relationship attribute whose id has no mapping.
constexpr std::string_view kNoRel = "rIdNone";  // points at nothing the output holds

// Ends the inflating when the parser has stopped.
struct TParseEnded {};

}  // namespace

// Used by rootTag to write the body's root, and by readRoot to decide which source declarations
// must be repeated. A pair matches only when both its name and its URI are equal.
const std::vector<std::pair<std::string, std::string>>& TDocxContentRewriter::rootNamespaces() {
  // Those Word itself declares, so that the stories of most sources need no
  // declaration of their own.
  static const std::vector<std::pair<std::string, std::string>> ns = {
      {"xmlns:wpc", "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas"},
      {"xmlns:cx", "http://schemas.microsoft.com/office/drawing/2014/chartex"},
      {"xmlns:cx1", "http://schemas.microsoft.com/office/drawing/2015/9/8/chartex"},
      {"xmlns:cx2", "http://schemas.microsoft.com/office/drawing/2015/10/21/chartex"},
      {"xmlns:cx3", "http://schemas.microsoft.com/office/drawing/2016/5/9/chartex"},
      {"xmlns:cx4", "http://schemas.microsoft.com/office/drawing/2016/5/10/chartex"},
      {"xmlns:cx5", "http://schemas.microsoft.com/office/drawing/2016/5/11/chartex"},
      {"xmlns:cx6", "http://schemas.microsoft.com/office/drawing/2016/5/12/chartex"},
      {"xmlns:cx7", "http://schemas.microsoft.com/office/drawing/2016/5/13/chartex"},
      {"xmlns:cx8", "http://schemas.microsoft.com/office/drawing/2016/5/14/chartex"},
      {"xmlns:mc", std::string(kMc)},
      {"xmlns:aink", "http://schemas.microsoft.com/office/drawing/2016/ink"},
      {"xmlns:am3d", "http://schemas.microsoft.com/office/drawing/2017/model3d"},
      {"xmlns:o", "urn:schemas-microsoft-com:office:office"},
      {"xmlns:oel", "http://schemas.microsoft.com/office/2019/extlst"},
      {"xmlns:r", std::string(kRel)},
      {"xmlns:m", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
      {"xmlns:v", "urn:schemas-microsoft-com:vml"},
      {"xmlns:wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"},
      {"xmlns:wp", std::string(kWp)},
      {"xmlns:w10", "urn:schemas-microsoft-com:office:word"},
      {"xmlns:w", std::string(kWml)},
      {"xmlns:w14", "http://schemas.microsoft.com/office/word/2010/wordml"},
      {"xmlns:w15", "http://schemas.microsoft.com/office/word/2012/wordml"},
      {"xmlns:w16cex", "http://schemas.microsoft.com/office/word/2018/wordml/cex"},
      {"xmlns:w16cid", "http://schemas.microsoft.com/office/word/2016/wordml/cid"},
      {"xmlns:w16", "http://schemas.microsoft.com/office/word/2018/wordml"},
      {"xmlns:w16du", "http://schemas.microsoft.com/office/word/2023/wordml/word16du"},
      {"xmlns:w16sdtdh", "http://schemas.microsoft.com/office/word/2020/wordml/sdtdatahash"},
      {"xmlns:w16se", "http://schemas.microsoft.com/office/word/2015/wordml/symex"},
      {"xmlns:wpg", "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup"},
      {"xmlns:wpi", "http://schemas.microsoft.com/office/word/2010/wordprocessingInk"},
      {"xmlns:wne", "http://schemas.microsoft.com/office/word/2006/wordml"},
      {"xmlns:wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"},
  };
  return ns;
}

// Space-separated, and limited to prefixes declared in rootNamespaces, so the body's root stays
// valid.
std::string_view TDocxContentRewriter::rootIgnorable() { return "w14 w15 w16se w16cid w16 w16cex w16sdtdh w16du wp14"; }

// For example, rootTag("w:document") gives "<w:document xmlns:wpc=\"…\" … mc:Ignorable=\"w14
// …\">", with the URIs escaped as attribute values.
std::string TDocxContentRewriter::rootTag(std::string_view qname) {
  std::string tag = "<" + std::string(qname);
  for (const auto& [name, uri] : rootNamespaces()) {
    tag += ' ';
    tag += name;
    tag += "=\"";
    TXmlText::appendAttribute(tag, uri);
    tag += '"';
  }
  tag += " mc:Ignorable=\"";
  tag += rootIgnorable();
  tag += "\">";
  return tag;
}

struct TDocxContentRewriter::TImpl {
  enum class Kind : std::uint8_t { Other, Root, Container, Para, PPr, SectPr };
  struct TOpen {
    std::string qname;
    Kind kind = Kind::Other;
    bool expectStyle = false;  // a paragraph's style is still to be given before the next child
  };
  struct TSectKid {
    // A direct child of the section being rebuilt. It records its local name, its type and val
    // attributes, and the offset in sectBody where its text starts.
    std::string local, type, val;
    std::size_t at = 0;
  };

  TMode mode;
  TMaps maps;
  TSink sink;
  TPlace* place = nullptr;
  XML_Parser parser = nullptr;
  // Once refused is set, every handler returns at once, and rewrite throws with this reason.
  std::string refused;

  // Prefixes the source binds, with their colon ("w:").
  std::string w = "w:", r = "r:", wp = "wp:";
  std::string redeclare;  // declarations added to each top element
  std::vector<TOpen> stack;
  // Depth inside an element being left out; 0 while writing.
  int skip = 0;

  // out is the main buffer. pending holds the current top-level paragraph, sectBody the children
  // of the section being rebuilt, and finalSect the body's closing section.
  std::string out, pending, sectBody, finalSect;
  std::string* target = &out;
  std::string* sectSaved = nullptr;
  std::string sectOpen;
  std::vector<TSectKid> sectKids;
  std::size_t sectDepth = 0;
  bool sectIsFinal = false;
  bool hasFinal = false;
  // Counted by assembleSection, so that only a source's first section is treated as its first.
  int sections = 0;  // sections of the source ended so far

  // The top paragraph being held (body mode), and where a section's
  // properties would go in it.
  bool pendingOpen = false;
  std::size_t pendingInject = std::string::npos;
  bool pendingHasPPr = false, pendingHasSect = false;

  // Levels that are not written: 2 in body mode (document and body), 1 in notes mode (the root),
  // and 0 for a whole part.
  std::size_t containerDepth() const { return mode == TMode::Body ? 2 : mode == TMode::Notes ? 1 : 0; }

  // With w = "w:", "w:p" gives "p" and "w14:p" gives "". Once w is cleared because the main
  // namespace is the default one, only names without a prefix count.
  std::string_view wLocal(std::string_view qname) const {
    if (w.empty()) return qname.find(':') == std::string_view::npos ? qname : std::string_view{};
    if (qname.size() > w.size() && qname.compare(0, w.size(), w) == 0) return qname.substr(w.size());
    return {};
  }

  void flush() {
    // Only the main buffer is flushed. Text held for a paragraph or a section stays put until it
    // is complete.
    if (target == &out && out.size() >= kFlushAt) {
      sink(out);
      out.clear();
    }
  }

  void flushPending() {
    if (!pendingOpen && pending.empty()) return;
    out += pending;
    pending.clear();
    pendingOpen = false;
    pendingInject = std::string::npos;
    flush();
  }

  void refuse(std::string reason) {
    refused = std::move(reason);
    // The stop cannot be resumed. Expat then reports XML_ERROR_ABORTED, which feed does not
    // record, so the refusal is what rewrite reports.
    XML_StopParser(parser, XML_FALSE);
  }

  // The prefixes of the source's root, and what the output's root lacks of them.
  void readRoot(const XML_Char** atts) {
    std::string ignorableName, ignorable;
    std::vector<std::pair<std::string, std::string>> decls;
    bool defaultWml = false;
    // Expat passes attributes as name and value pairs, ending with a null name.
    for (std::size_t i = 0; atts[i]; i += 2) {
      const std::string_view name = atts[i], value = atts[i + 1];
      if (name == "xmlns") {
        if (value == kWml || value == kWmlStrict) defaultWml = true;
        decls.emplace_back(name, value);
        continue;
      }
      if (name.rfind("xmlns:", 0) != 0) continue;
      const std::string prefix = std::string(name.substr(6)) + ":";
      if (value == kWml || value == kWmlStrict) w = prefix;
      else if (value == kRel || value == kRelStrict) r = prefix;
      else if (value == kWp || value == kWpStrict) wp = prefix;
      decls.emplace_back(name, value);
    }
    // When the main namespace is declared only as the default, elements carry no prefix at all, so
    // w is emptied.
    if (defaultWml && std::none_of(decls.begin(), decls.end(), [](const auto& d) {
          return d.first != "xmlns" && (d.second == kWml || d.second == kWmlStrict);
        }))
      w.clear();
    // An Ignorable attribute counts only when its prefix is bound to the markup-compatibility
    // namespace.
    for (std::size_t i = 0; atts[i]; i += 2) {
      const std::string_view name = atts[i];
      const std::size_t colon = name.find(':');
      if (colon == std::string_view::npos || name.substr(colon + 1) != "Ignorable") continue;
      const std::string decl = "xmlns:" + std::string(name.substr(0, colon));
      if (std::any_of(decls.begin(), decls.end(), [&](const auto& d) { return d.first == decl && d.second == kMc; })) {
        ignorableName = name;
        ignorable = atts[i + 1];
      }
    }
    // A whole part keeps its own root and declarations, so nothing is repeated.
    if (mode == TMode::Part) return;
    const auto& ours = rootNamespaces();
    std::set<std::string> redeclared;
    // A source declaration that equals one of ours in both name and URI adds nothing. Any other
    // declaration, such as an extra prefix or the same prefix bound to another URI, is added to
    // each top element.
    for (const auto& d : decls) {
      const bool same = std::any_of(ours.begin(), ours.end(),
                                    [&](const auto& o) { return o.first == d.first && o.second == d.second; });
      if (same) continue;
      redeclare += ' ' + d.first + "=\"";
      TXmlText::appendAttribute(redeclare, d.second);
      redeclare += '"';
      // Records the prefix after "xmlns:". A plain "xmlns" is five characters long and is not
      // recorded.
      if (d.first.size() > 6) redeclared.insert(d.first.substr(6));
    }
    // Ignorable prefixes the output's root does not already ignore are
    // ignored where the source's elements stand.
    if (!ignorable.empty()) {
      std::set<std::string> oursIgnored;
      std::string_view rest = rootIgnorable();
      while (!rest.empty()) {
        const std::size_t sp = rest.find(' ');
        oursIgnored.emplace(rest.substr(0, sp));
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
      }
      std::string kept;
      bool needed = false;
      std::string_view list = ignorable;
      // The source's list is split on whitespace, and prefixes the source never declared are
      // dropped.
      while (!list.empty()) {
        const std::size_t sp = list.find_first_of(" \t\r\n");
        const std::string p(list.substr(0, sp));
        list = sp == std::string_view::npos ? std::string_view{} : list.substr(sp + 1);
        if (p.empty()) continue;
        const std::string decl = "xmlns:" + p;
        if (std::none_of(decls.begin(), decls.end(), [&](const auto& d) { return d.first == decl; })) continue;
        // With identical bindings, a source list of "w14 w15" adds nothing. "w14 foo", with foo
        // declared, adds the attribute with "w14 foo", because foo is not among the prefixes our
        // root already ignores.
        if (!oursIgnored.count(p) || redeclared.count(p)) needed = true;
        if (!kept.empty()) kept += ' ';
        kept += p;
      }
      if (needed) {
        redeclare += ' ' + ignorableName + "=\"";
        TXmlText::appendAttribute(redeclare, kept);
        redeclare += '"';
      }
    }
  }

  const std::string* lookup(const TMap* map, std::string_view key) const {
    if (!map) return nullptr;
    const auto it = map->find(std::string(key));
    return it == map->end() ? nullptr : &it->second;
  }

  // Only a value that is wholly a decimal number is shifted. With offset 8, "5" becomes "13" and
  // raises the maximum to at least 13. "x1" is left unchanged.
  void offsetId(std::string& value) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size()) return;
    v += maps.annotationOffset;
    if (maps.annotationMax) *maps.annotationMax = std::max(*maps.annotationMax, v);
    value = std::to_string(v);
  }

  // The attributes as written, or false when the element is to be left out.
  bool attributes(std::string_view qname, std::string_view local, std::size_t depth, const XML_Char** atts,
                  std::string& tag) {
    for (std::size_t i = 0; atts[i]; i += 2) {
      const std::string_view name = atts[i];
      std::string value = atts[i + 1];
      // Any attribute with the relationships prefix, such as an id or an embed, is mapped when a
      // relationship map is given. An unmapped one becomes kNoRel. A header or footer reference
      // with no mapping drops the whole element instead.
      if (!r.empty() && name.size() > r.size() && name.compare(0, r.size(), r) == 0 && maps.rels) {
        if (const std::string* to = lookup(maps.rels, value)) {
          value = *to;
        } else {
          // A header or footer that is not carried over is not referenced.
          if (local == "headerReference" || local == "footerReference") return false;
          value = kNoRel;
        }
      } else if (!local.empty() && wLocal(name) == "val") {
        if (local == "pStyle" || local == "rStyle" || local == "tblStyle") {
          if (const std::string* to = lookup(maps.styles, value)) value = *to;
        } else if (local == "numId") {
          if (const std::string* to = lookup(maps.nums, value)) value = *to;
          else value = "0";  // no list the output knows: none, as a missing list reads
        }
      } else if (!local.empty() && wLocal(name) == "id") {
        const TMap* notes = nullptr;
        if (local == "footnoteReference") notes = maps.footnotes;
        else if (local == "endnoteReference") notes = maps.endnotes;
        else if (local == "commentReference" || local == "commentRangeStart" || local == "commentRangeEnd")
          notes = maps.comments;
        else if (mode == TMode::Notes && depth == 2)
          notes = maps.notes;
        if (notes || local == "footnoteReference" || local == "endnoteReference" || local == "commentReference" ||
            local == "commentRangeStart" || local == "commentRangeEnd" || (mode == TMode::Notes && depth == 2)) {
          const std::string* to = lookup(notes, value);
          if (!to) return false;  // a note that is not carried over is not referenced
          value = *to;
        } else {
          offsetId(value);
        }
      } else if (name == "id" && maps.drawingIds && qname.size() == wp.size() + 5 &&
                 qname.compare(0, wp.size(), wp) == 0 && qname.substr(wp.size()) == "docPr") {
        value = std::to_string(++*maps.drawingIds);
      }
      tag += ' ';
      tag.append(name);
      tag += "=\"";
      TXmlText::appendAttribute(tag, value);
      tag += '"';
    }
    return true;
  }

  std::string styleElement() const {
    std::string s = "<" + w + "pStyle " + w + "val=\"";
    TXmlText::appendAttribute(s, maps.paragraphStyle);
    s += "\"></" + w + "pStyle>";
    return s;
  }

  void start(const XML_Char* raw, const XML_Char** atts) {
    if (!refused.empty()) return;
    // Children of a skipped element only deepen the count, and the matching end calls undo it.
    if (skip > 0) {
      ++skip;
      return;
    }
    const std::string_view qname = raw;
    const std::size_t depth = stack.size() + 1;
    if (depth == 1) readRoot(atts);
    const std::string_view local = wLocal(qname);
    // Checked by local name under the source's own main prefix.
    if (depth == 1 && mode == TMode::Body && local != "document") {
      refuse("not a Word document");
      return;
    }
    const std::size_t container = containerDepth();

    if (depth <= container) {
      // The document's root and body, the notes part's root: not written.
      if (depth == 2 && local != "body") {
        skip = 1;  // the page background and anything else beside the body
        return;
      }
      stack.push_back({std::string(qname), depth == 1 ? Kind::Root : Kind::Container, false});
      return;
    }
    // The paragraph held is the last only when the body's own section follows it.
    if (mode == TMode::Body && depth == 3 && local != "sectPr") flushPending();

    std::string tag = "<";
    tag.append(qname);
    // A failed mapping drops the element together with everything inside it.
    if (!attributes(qname, local, depth, atts, tag)) {
      skip = 1;
      return;
    }
    // The repeated declarations go on each top element written: each note in notes mode, each body
    // child in body mode.
    if (depth == container + 1 && container > 0) tag += redeclare;
    tag += '>';

    TOpen* parent = stack.empty() ? nullptr : &stack.back();
    TOpen open{std::string(qname), Kind::Other, false};
    if (local == "p") {
      open.kind = Kind::Para;
      open.expectStyle = !maps.paragraphStyle.empty();
    } else if (local == "pPr" && parent && parent->kind == Kind::Para) {
      open.kind = Kind::PPr;
    } else if (local == "sectPr" && mode == TMode::Body &&
               ((parent && parent->kind == Kind::PPr) || depth == 3)) {
      open.kind = Kind::SectPr;
    }

    // A paragraph that names no style gets the source's default one, as
    // the first child of its properties.
    if (parent && parent->kind == Kind::Para && parent->expectStyle) {
      parent->expectStyle = false;
      // If the first child is the properties element, the style is put inside it. Otherwise a
      // properties element holding only the style goes before this child.
      if (open.kind == Kind::PPr) {
        open.expectStyle = true;
      } else {
        *target += "<" + w + "pPr>" + styleElement();
        // The section point of the held paragraph falls inside the new properties, after the
        // style.
        if (depth == 4 && pendingOpen) {
          pendingHasPPr = true;
          pendingInject = target->size();
        }
        *target += "</" + w + "pPr>";
      }
    } else if (parent && parent->kind == Kind::PPr && parent->expectStyle) {
      parent->expectStyle = false;
      // A paragraph whose properties start with its own style keeps that style.
      if (local != "pStyle") *target += styleElement();
    }

    // Where a section's properties would go in the top paragraph held.
    if (mode == TMode::Body && parent && parent->kind == Kind::PPr && depth == 5 && pendingOpen) {
      if (local == "pPrChange" && pendingInject == std::string::npos) pendingInject = target->size();
    }

    if (open.kind == Kind::SectPr) {
      if (parent && parent->kind == Kind::PPr && depth == 5 && pendingOpen) pendingHasSect = true;
      // The open tag is kept aside, and the children gather in sectBody until the end tag, where
      // the section is rebuilt.
      sectOpen = std::move(tag);
      sectSaved = target;
      sectBody.clear();
      sectKids.clear();
      sectDepth = depth;
      // Depth 3 is the body's closing section, which endBody places itself.
      sectIsFinal = depth == 3;
      target = &sectBody;
      stack.push_back(std::move(open));
      return;
    }

    if (!stack.empty() && stack.back().kind == Kind::SectPr && depth == sectDepth + 1) {
      TSectKid kid;
      kid.local = std::string(local);
      kid.at = sectBody.size();
      for (std::size_t i = 0; atts[i]; i += 2) {
        const std::string_view an = wLocal(atts[i]);
        if (an == "type") kid.type = atts[i + 1];
        else if (an == "val") kid.val = atts[i + 1];
      }
      sectKids.push_back(std::move(kid));
    }

    // A top-level paragraph is held in pending until the next top element shows it is not the
    // source's last.
    if (mode == TMode::Body && depth == 3 && open.kind == Kind::Para) {
      pendingOpen = true;
      pendingHasPPr = pendingHasSect = false;
      target = &pending;
      *target += tag;
      // Until the paragraph shows properties of its own, a section would go right after its open
      // tag.
      pendingInject = target->size();
      stack.push_back(std::move(open));
      return;
    }
    if (open.kind == Kind::PPr && depth == 4 && pendingOpen) {
      pendingHasPPr = true;
      // With properties of its own, the point is unset until their end tag or a change record sets
      // it.
      pendingInject = std::string::npos;
    }
    *target += tag;
    stack.push_back(std::move(open));
  }

  // A section's properties as the output needs them.
  std::string assembleSection(std::string_view openTag, std::string_view body, const std::vector<TSectKid>& kids) {
    // sections grows on every call. So this is true only for the first section of a source other
    // than the first in the output.
    const bool firstOfSource = sections++ == 0 && !place->first;
    std::string s(openTag);
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const std::size_t end = i + 1 < kids.size() ? kids[i + 1].at : body.size();
      pieces.emplace_back(body.substr(kids[i].at, end - kids[i].at));
    }
    if (firstOfSource) {
      const std::string relDecl = " xmlns:r=\"" + std::string(kRel) + "\"";
      for (const auto& [kind, rel] : {std::pair<std::string_view, const std::string&>{"headerReference", place->emptyHeader},
                                      std::pair<std::string_view, const std::string&>{"footerReference", place->emptyFooter}}) {
        if (rel.empty()) continue;
        // Each kind of reference the section lacks gets the empty story, so an earlier source's
        // headers do not carry on. A reference with no type counts as the default.
        for (std::string_view type : {"default", "first", "even"}) {
          const bool has = std::any_of(kids.begin(), kids.end(), [&](const TSectKid& k) {
            return k.local == kind && (k.type == type || (k.type.empty() && type == "default"));
          });
          if (has) continue;
          // The reference declares its own prefix, since the source may bind that namespace to
          // another.
          s += "<" + w + std::string(kind) + relDecl + " " + w + "type=\"" + std::string(type) + "\" r:id=\"" + rel +
               "\"></" + w + std::string(kind) + ">";
        }
      }
    }
    const std::string newPage = "<" + w + "type " + w + "val=\"nextPage\"></" + w + "type>";
    bool typed = false;
    std::size_t typeAt = 0;  // the type goes after the references and the notes' properties
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const std::string& l = kids[i].local;
      if (l == "headerReference" || l == "footerReference" || l == "footnotePr" || l == "endnotePr") typeAt = i + 1;
    }
    // Runs once past the last child, so the page break can go after it.
    for (std::size_t i = 0; i <= kids.size(); ++i) {
      if (firstOfSource && !typed && i == typeAt &&
          std::none_of(kids.begin(), kids.end(), [](const TSectKid& k) { return k.local == "type"; })) {
        s += newPage;
        typed = true;
      }
      if (i == kids.size()) break;
      // A continuous or next-column start becomes a page break, so each source starts on a new
      // page.
      if (firstOfSource && kids[i].local == "type" && (kids[i].val == "continuous" || kids[i].val == "nextColumn")) {
        s += newPage;
        continue;
      }
      s += pieces[i];
    }
    s += "</" + w + "sectPr>";
    return s;
  }

  void end(const XML_Char*) {
    if (!refused.empty()) return;
    if (skip > 0) {
      --skip;
      return;
    }
    if (stack.empty()) return;
    const std::size_t depth = stack.size();
    TOpen& open = stack.back();
    if (open.kind == Kind::Root) {
      // The root is written back only for a whole part, whose open tag was written as any other
      // element.
      stack.pop_back();
      if (mode == TMode::Part) {
        *target += "</" + open.qname + ">";
      }
      return;
    }
    if (open.kind == Kind::Container) {
      if (mode == TMode::Body) endBody();
      stack.pop_back();
      return;
    }
    // A paragraph that had no children still gets the properties holding its style before it
    // closes.
    if (open.kind == Kind::Para && open.expectStyle) {
      open.expectStyle = false;
      *target += "<" + w + "pPr>" + styleElement();
      if (depth == 3 && pendingOpen) {
        pendingHasPPr = true;
        pendingInject = target->size();
      }
      *target += "</" + w + "pPr>";
    }
    if (open.kind == Kind::PPr && open.expectStyle) {
      open.expectStyle = false;
      *target += styleElement();
    }
    // When the held paragraph's own properties close, a section would go just before their end
    // tag.
    if (open.kind == Kind::PPr && depth == 4 && pendingOpen && pendingInject == std::string::npos)
      pendingInject = target->size();
    if (open.kind == Kind::SectPr) {
      // Output returns to where the section began. The closing section is stored rather than
      // written, and endBody places it.
      target = sectSaved;
      const std::string s = assembleSection(sectOpen, sectBody, sectKids);
      if (sectIsFinal) {
        finalSect = s;
        hasFinal = true;
      } else {
        *target += s;
      }
      stack.pop_back();
      return;
    }
    *target += "</" + open.qname + ">";
    const bool topPara = mode == TMode::Body && depth == 3 && open.kind == Kind::Para;
    stack.pop_back();
    if (topPara) target = &out;  // held until the next top element shows it is not the last
    else flush();
  }

  void endBody() {
    if (!place->last) {
      // The source's last section ends with its last paragraph, so that
      // the next source starts a section, and a page, of its own.
      const std::string sect = hasFinal ? finalSect : assembleSection("<" + w + "sectPr>", "", {});
      // The section goes into the held last paragraph, unless that paragraph already ends a
      // section or offers no point. The paragraph is wrapped in new properties only when it had
      // none.
      if (pendingOpen && !pendingHasSect && pendingInject != std::string::npos) {
        pending.insert(pendingInject, pendingHasPPr ? sect : "<" + w + "pPr>" + sect + "</" + w + "pPr>");
        flushPending();
      } else {
        flushPending();
        // Otherwise a new empty paragraph carries the section.
        out += "<" + w + "p><" + w + "pPr>" + sect + "</" + w + "pPr></" + w + "p>";
      }
    } else {
      flushPending();
      // The last source's section closes the whole document. A later source with none gets an
      // assembled one, so it still starts a new page.
      if (hasFinal) out += finalSect;
      else if (!place->first) out += assembleSection("<" + w + "sectPr>", "", {});
    }
    flush();
  }

  void characters(std::string_view s) {
    // Only text inside written elements is kept, escaped.
    if (!refused.empty() || skip > 0 || stack.size() <= containerDepth()) return;
    TXmlText::appendText(*target, s);
  }
};

TDocxContentRewriter::TDocxContentRewriter(TMode mode, TMaps maps, TSink sink)
    : FImpl(std::make_unique<TImpl>()), FMode(mode) {
  FImpl->mode = mode;
  FImpl->maps = std::move(maps);
  FImpl->sink = std::move(sink);
}

TDocxContentRewriter::~TDocxContentRewriter() = default;

void TDocxContentRewriter::rewrite(const TZipReader& zip, const std::string& part) {
  TImpl& im = *FImpl;
  // Set on each call, so that setPlace may come before rewrite.
  im.place = &FPlace;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) throw std::bad_alloc();
  // The parser is freed on every way out, including exceptions.
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> guard(parser, XML_ParserFree);
  im.parser = parser;
  XML_SetUserData(parser, &im);
  XML_SetElementHandler(
      parser, [](void* self, const XML_Char* name, const XML_Char** atts) { static_cast<TImpl*>(self)->start(name, atts); },
      [](void* self, const XML_Char* name) { static_cast<TImpl*>(self)->end(name); });
  XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* s, int len) {
    static_cast<TImpl*>(self)->characters(std::string_view(s, static_cast<std::size_t>(len)));
  });
  // A package part has no document type; one that brings its own entities
  // could make a small part expand without end.
  XML_SetStartDoctypeDeclHandler(parser, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<TImpl*>(self)->refuse("content not allowed: DOCTYPE");
  });
  // A whole part is written as a complete XML document, starting with its own declaration.
  if (FMode == TMode::Part) im.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

  std::string error;
  auto feed = [&](std::string_view piece, bool last) {
    if (XML_Parse(parser, piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK)
      return true;
    // An abort comes from refuse, which already holds the reason, so only real parse errors are
    // recorded here, with their line and column.
    if (XML_GetErrorCode(parser) != XML_ERROR_ABORTED)
      error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " (" +
              std::to_string(XML_GetCurrentLineNumber(parser)) + ":" +
              std::to_string(XML_GetCurrentColumnNumber(parser)) + ")";
    return false;
  };
  try {
    // A failed piece throws TParseEnded, which ends the inflating at once.
    zip.stream(
        part,
        [&](std::string_view piece) {
          // Expat takes an int length: a piece of the inflater is far below it.
          if (!feed(piece, false)) throw TParseEnded{};
        },
        kPartLimit);
    // The final empty call lets Expat report a document cut short.
    feed({}, true);
  } catch (const TParseEnded&) {
  }
  if (!im.refused.empty()) throw std::runtime_error(part + ": " + im.refused);
  if (!error.empty()) throw std::runtime_error(part + ": " + error);
  // A well-formed prefix that ends with elements still open is rejected too.
  if (!im.stack.empty() || im.skip > 0) throw std::runtime_error(part + ": the part ends too soon");
  // The held paragraph and the rest of the buffer go to the sink before returning.
  im.flushPending();
  if (!im.out.empty()) im.sink(im.out);
  im.out.clear();
}

}  // namespace qm
