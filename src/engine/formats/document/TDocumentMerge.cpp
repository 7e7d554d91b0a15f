/*
 * Merges .docx packages into one, streaming. TDocumentMerge::merge calls TBuilder::include once
 * per source, in order, and then calls finish once. include reads each source's relationships and
 * plans every related part it reaches under a new "s<k>-" name. It feeds the lists, styles and
 * notes into the shared merge objects, and streams the rewritten body straight into
 * word/document.xml. finish reopens each source to copy or rewrite the planned parts. It then
 * writes the merged styles, numbering, notes and settings, the relationship parts and the content
 * types. Annotation and drawing ids are counted across all sources through FAnnotationMax and
 * FDrawingIds.
 */
#include "engine/formats/document/TDocumentMerge.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "engine/TOutputFile.h"
#include "engine/TOutputNaming.h"
#include "engine/formats/document/TDocxContentRewriter.h"
#include "engine/formats/document/TDocxContentTypes.h"
#include "engine/formats/document/TDocxNotesMerge.h"
#include "engine/formats/document/TDocxNumberingMerge.h"
#include "engine/formats/document/TDocxPartXml.h"
#include "engine/formats/document/TDocxStyleMerge.h"
#include "engine/formats/document/TPackagePath.h"
#include "engine/formats/document/TPackageRels.h"
#include "outside/TZipReader.h"
#include "outside/TZipWriter.h"

namespace qm {

namespace {

using TMap = std::unordered_map<std::string, std::string>;

// Parts read whole into memory (relationships, content types, styles, lists, notes, settings) are
// capped at 256 MiB. Bodies and binary parts stream instead.
constexpr std::uint64_t kSmallPart = 256ull << 20;  // parts read whole: styles, lists, notes, settings
constexpr std::string_view kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kWmlType = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
constexpr std::string_view kMainPart = "word/document.xml";

// For example, relType("styles") is the full relationship type of a styles part, as written into
// the output's relationships.
std::string relType(std::string_view kind) { return std::string(kRelType) + std::string(kind); }
std::string wmlType(std::string_view what) { return std::string(kWmlType) + std::string(what) + "+xml"; }

// The reason of an error whose message starts with the quoted file it was read from.
std::string reasonOf(std::string_view message) {
  // For example, "\"a.docx\": bad data" gives "bad data", with the colon and spaces after the
  // closing quote stripped. A message with no leading quote, or no closing one, is returned whole.
  if (message.size() > 1 && message.front() == '"') {
    const std::size_t close = message.find('"', 1);
    if (close != std::string_view::npos) {
      std::string_view rest = message.substr(close + 1);
      while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
      return std::string(rest);
    }
  }
  return std::string(message);
}

// Builds the form that reasonOf takes apart and that merge recognises by its quoted prefix.
std::runtime_error fileError(const std::string& file, std::string_view reason) {
  return std::runtime_error("\"" + file + "\": " + std::string(reason));
}

// The relationships of a part of the output, numbered as they are added.
struct TOutRels {
  TPackageRels rels;
  // Ids run rId1, rId2, … in the order added. They stay unique within one relationships part as
  // long as every entry goes through add.
  int next = 1;
  std::string add(std::string type, std::string target, bool external = false) {
    std::string id = "rId" + std::to_string(next++);
    rels.add({id, std::move(type), std::move(target), external});
    return id;
  }
};

// A part of a source to be written into the output once the bodies are.
struct TCopy {
  std::string from, to;
  // A story is rewritten by writeStory, which renumbers its annotation and drawing ids and maps
  // its styles. Any other part is copied byte for byte.
  bool story = false;  // a header or footer: written again with the source's ids
  std::string rels;    // its relationships part as the output holds it, "" when it has none
};

struct TSource {
  std::string path;
  TMap styles, nums, footnotes, endnotes;
  std::string paragraphStyle;  // given to its paragraphs that name none
  std::vector<TCopy> copies;
  // Keys are lower case, so a part reached twice with different casing is planned only once.
  std::map<std::string, std::string> names;  // source part (lower case) -> output part
};

// What relationships of the document part become.
enum class TUse { Copy, Story, Styles, Numbering, Notes, Settings, Shared, Drop };

// Linear search over a short table. Any kind not listed, such as pictures, is copied.
TUse useOf(std::string_view kind) {
  static const std::pair<std::string_view, TUse> kUses[] = {
      {"header", TUse::Story},
      {"footer", TUse::Story},
      {"styles", TUse::Styles},
      {"numbering", TUse::Numbering},
      {"footnotes", TUse::Notes},
      {"endnotes", TUse::Notes},
      {"comments", TUse::Notes},
      {"settings", TUse::Settings},
      {"theme", TUse::Shared},
      {"fontTable", TUse::Shared},
      {"webSettings", TUse::Shared},
      // Parts that belong to one document as a whole, or hold what a .docx
      // may not (macros), or point at paragraphs by ids that do not survive
      // the merge: left out.
      {"stylesWithEffects", TUse::Drop},
      {"customXml", TUse::Drop},
      {"glossaryDocument", TUse::Drop},
      {"commentsExtended", TUse::Drop},
      {"commentsIds", TUse::Drop},
      {"commentsExtensible", TUse::Drop},
      {"people", TUse::Drop},
      {"vbaProject", TUse::Drop},
      {"keyMapCustomizations", TUse::Drop},
      {"attachedToolbars", TUse::Drop},
      {"vbaData", TUse::Drop},
  };
  for (const auto& [k, use] : kUses)
    if (k == kind) return use;
  return TUse::Copy;
}

// An empty type is accepted, so a main part that the content types do not describe still counts.
bool isWordMain(std::string_view type) {
  return type.empty() || type.find("wordprocessingml.document.main+xml") != std::string_view::npos ||
         type.find("wordprocessingml.template.main+xml") != std::string_view::npos ||
         type.find("ms-word.document.macroEnabled.main+xml") != std::string_view::npos ||
         type.find("ms-word.template.macroEnabledTemplate.main+xml") != std::string_view::npos;
}

// For example, "image 1.png" becomes "image_1.png". Each byte of a multi-byte UTF-8 character
// becomes its own '_'. A name with nothing left becomes "part".
std::string safeName(std::string_view name) {
  std::string s;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    s += (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '_' || c == '.'
             ? c
             : '_';
  }
  return s.empty() ? std::string("part") : s;
}

class TBuilder {
 public:
  // count is the number of sources. It tells include which source is the last, so that source
  // keeps the document's closing section.
  TBuilder(TZipWriter& zip, std::size_t count) : FZip(zip), FCount(count) {}

  void include(std::size_t k, const std::string& path);
  void finish();

 private:
  std::string readSmall(const TZipReader& zip, const std::string& part) const { return zip.read(part, kSmallPart); }
  std::string newName(const std::string& part, std::size_t k);
  std::string plan(TSource& s, const TZipReader& zip, const TDocxContentTypes& types, const std::string& part,
                   bool story);
  TMap planRels(TSource& s, const TZipReader& zip, const TDocxContentTypes& types, const std::string& owner,
                const std::string& outOwner, TOutRels& out);
  void writeStory(const TZipReader& zip, const TSource& s, const TCopy& c);
  std::string settings() const;

  TZipWriter& FZip;
  std::size_t FCount;
  std::vector<TSource> FSources;
  TDocxContentTypes FTypes;
  TOutRels FMain, FNumberingRels;
  std::map<std::string, TOutRels> FNotesRels;
  TDocxStyleMerge FStyles;
  TDocxNumberingMerge FNumbering;
  TDocxNotesMerge FFootnotes{"footnote", "w:footnotes"}, FEndnotes{"endnote", "w:endnotes"},
      FComments{"comment", "w:comments"};
  std::set<std::string> FUsedNames, FShared;
  std::string FSettings;  // the first source's settings part
  bool FBodyBegun = false;
  bool FHadHeader = false, FHadFooter = false;
  std::string FEmptyHeader, FEmptyFooter;  // relationship ids of the empty header and footer
  long long FAnnotationMax = 0, FDrawingIds = 0;
};

// For source k=0, "word/media/image1.png" becomes "word/media/s1-image1.png". If that name is
// taken (compared case-insensitively), it becomes "s1-2-image1.png", then "s1-3-…". Within one
// source this happens when two names map alike, e.g. "a b" and "a_b".
std::string TBuilder::newName(const std::string& part, std::size_t k) {
  const std::string folder = TPackagePath::folderOf(part);
  const std::string base = (folder.empty() ? std::string() : folder + "/") + "s" + std::to_string(k + 1) + "-";
  const std::string file = safeName(TPackagePath::fileNameOf(part));
  std::string name = base + file;
  for (int n = 2; FUsedNames.count(TPackagePath::lower(name)); ++n) name = base + std::to_string(n) + "-" + file;
  FUsedNames.insert(TPackagePath::lower(name));
  return name;
}

std::string TBuilder::plan(TSource& s, const TZipReader& zip, const TDocxContentTypes& types, const std::string& part,
                           bool story) {
  const std::string key = TPackagePath::lower(part);
  // A part planned before returns its first output name, so it is copied only once.
  if (auto done = s.names.find(key); done != s.names.end()) return done->second;
  // The source index comes from s's position in FSources. So s must be an element of that vector,
  // as include's freshly emplaced source is.
  const std::size_t k = static_cast<std::size_t>(&s - FSources.data());
  const std::string to = newName(part, k);
  // The name is recorded before recursing. A relationship cycle back to this part then finds it
  // here instead of recursing without end.
  s.names[key] = to;
  std::string type = types.typeOf(part);
  if (type.empty()) type = TDocxContentTypes::guess(part);
  FTypes.add(to, type);
  TCopy copy{part, to, story, {}};
  const std::string relsPart = TPackagePath::relsOf(part);
  if (zip.has(relsPart)) {
    TPackageRels out;
    const TPackageRels from = TPackageRels::parse(readSmall(zip, relsPart));
    for (TPackageRels::TRel rel : from.list()) {
      if (!rel.external) {
        const std::string target = TPackagePath::resolve(part, rel.target);
        if (target.empty() || !zip.has(target)) continue;  // points at nothing: not carried over
        // Internal targets are planned recursively as plain copies. Each is pointed at relative to
        // this part's new location, so related parts keep their own folders.
        rel.target = TPackagePath::relative(to, plan(s, zip, types, target, false));
      }
      out.add(std::move(rel));
    }
    // The rewritten relationships are kept as text and written beside the part in finish. Because
    // the copy is pushed after its recursion, a part's targets are copied before it.
    copy.rels = out.xml();
  }
  s.copies.push_back(std::move(copy));
  return to;
}

// Used for merged parts whose output name is fixed (outOwner). It maps each source relationship id
// to a new id in `out`. External targets are kept as they are. Internal targets that are missing
// get no mapping, so the rewriter writes kNoRel for them.
TMap TBuilder::planRels(TSource& s, const TZipReader& zip, const TDocxContentTypes& types, const std::string& owner,
                        const std::string& outOwner, TOutRels& out) {
  TMap ids;
  const std::string relsPart = TPackagePath::relsOf(owner);
  if (!zip.has(relsPart)) return ids;
  const TPackageRels from = TPackageRels::parse(readSmall(zip, relsPart));
  for (const TPackageRels::TRel& rel : from.list()) {
    if (rel.external) {
      ids[rel.id] = out.add(rel.type, rel.target, true);
      continue;
    }
    const std::string target = TPackagePath::resolve(owner, rel.target);
    if (target.empty() || !zip.has(target)) continue;
    ids[rel.id] = out.add(rel.type, TPackagePath::relative(outOwner, plan(s, zip, types, target, false)));
  }
  return ids;
}

void TBuilder::include(std::size_t k, const std::string& path) {
  TSource& s = FSources.emplace_back();
  s.path = path;
  // The reader is held by pointer so that only a failure to open it is reworded here. Later errors
  // propagate as they are.
  std::unique_ptr<TZipReader> zipHolder;
  try {
    zipHolder = std::make_unique<TZipReader>(path);
  } catch (const std::exception& e) {
    throw fileError(path, t("não é um documento do Word (.docx)") + " (" + reasonOf(e.what()) + ")");
  }
  const TZipReader& zip = *zipHolder;
  if (!zip.has("[Content_Types].xml") || !zip.has("_rels/.rels"))
    throw fileError(path, t("não é um documento do Word (.docx)"));
  const TDocxContentTypes types = TDocxContentTypes::parse(readSmall(zip, "[Content_Types].xml"));
  std::string main;
  const TPackageRels package = TPackageRels::parse(readSmall(zip, "_rels/.rels"));
  for (const TPackageRels::TRel& rel : package.list())
    if (!rel.external && rel.kind() == "officeDocument" && main.empty()) main = TPackagePath::resolve("", rel.target);
  // Falls back to the conventional path when the package relationships name no main part, or name
  // one that is absent.
  if (main.empty() || !zip.has(main)) main = std::string(kMainPart);
  if (!zip.has(main) || !isWordMain(types.typeOf(main))) throw fileError(path, t("não é um documento do Word (.docx)"));

  // The parts the body refers to, and those merged with the other sources'.
  std::string stylesPart, numberingPart;
  std::map<std::string, std::string> notesParts;
  TMap rels;
  bool hasHeader = false, hasFooter = false;
  const std::string mainRels = TPackagePath::relsOf(main);
  const TPackageRels list =
      zip.has(mainRels) ? TPackageRels::parse(readSmall(zip, mainRels)) : TPackageRels();
  for (const TPackageRels::TRel& rel : list.list()) {
    const std::string kind = rel.kind();
    const TUse use = useOf(kind);
    if (rel.external) {
      // Only external relationships of copied kinds (for example hyperlinks) are kept. Any other
      // external relationship is dropped, and so gets no id mapping.
      if (use == TUse::Copy) rels[rel.id] = FMain.add(rel.type, rel.target, true);
      continue;
    }
    const std::string target = TPackagePath::resolve(main, rel.target);
    if (target.empty() || !zip.has(target)) continue;
    switch (use) {
      case TUse::Copy:
      case TUse::Story: {
        const std::string to = plan(s, zip, types, target, use == TUse::Story);
        // The target is taken relative to word/document.xml, because the output body is always
        // written there, whatever the source named its main part.
        rels[rel.id] = FMain.add(rel.type, TPackagePath::relative(kMainPart, to));
        hasHeader = hasHeader || kind == "header";
        hasFooter = hasFooter || kind == "footer";
        break;
      }
      case TUse::Styles: stylesPart = target; break;
      case TUse::Numbering: numberingPart = target; break;
      // Keyed "footnotes", "endnotes" or "comments", which is the key the notes loop below builds.
      // A repeated kind keeps the last target.
      case TUse::Notes: notesParts[kind] = target; break;
      case TUse::Settings:
        // Only the first source's settings are kept; the others are read past.
        if (k == 0) FSettings = readSmall(zip, target);
        break;
      case TUse::Shared:
        // Theme, font table and web settings come from the first source that has each kind. Later
        // copies are neither written nor referenced.
        if (FShared.insert(kind).second)
          FMain.add(rel.type, TPackagePath::relative(kMainPart, plan(s, zip, types, target, false)));
        break;
      case TUse::Drop: break;
    }
  }

  // Lists, then styles (which name lists), then the lists' own style names.
  s.nums = FNumbering.plan(numberingPart.empty() ? std::string() : readSmall(zip, numberingPart));
  // k+1 is passed to the style merge as the source's 1-based number.
  s.styles = FStyles.add(stylesPart.empty() ? std::string() : readSmall(zip, stylesPart), s.nums,
                         static_cast<int>(k + 1));
  // Read right after this source's styles are added, before any later source's.
  s.paragraphStyle = FStyles.paragraphStyleToName();
  const std::string& paragraphStyle = s.paragraphStyle;
  FNumbering.add(s.styles, numberingPart.empty()
                               ? TMap()
                               : planRels(s, zip, types, numberingPart, "word/numbering.xml", FNumberingRels));

  // Annotation ids of this source are shifted above every id written so far. If the maximum so far
  // is 7, this source's id 0 becomes 8. Notes and body share the offset, so their references
  // agree.
  const long long offset = FAnnotationMax + 1;
  TMap comments;
  for (TDocxNotesMerge* notes : {&FFootnotes, &FEndnotes, &FComments}) {
    // "footnote" + "s" gives "footnotes", which matches the relationship kind key and the output
    // part name.
    const std::string kind = notes->kind() + "s";
    const auto part = notesParts.find(kind);
    if (part == notesParts.end()) continue;
    // ids maps each source note id to its id in the merged notes. The rewriter below uses it for
    // the notes themselves.
    const TMap ids = notes->plan(readSmall(zip, part->second));
    const TMap notesRels =
        planRels(s, zip, types, part->second, "word/" + kind + ".xml", FNotesRels[kind]);
    TDocxContentRewriter::TMaps maps;
    maps.rels = &notesRels;
    maps.styles = &s.styles;
    maps.nums = &s.nums;
    maps.notes = &ids;
    maps.annotationOffset = offset;
    maps.annotationMax = &FAnnotationMax;
    maps.drawingIds = &FDrawingIds;
    maps.paragraphStyle = paragraphStyle;
    // Each source's rewritten notes are appended to that merger's common body, which finish writes
    // out.
    TDocxContentRewriter rewriter(TDocxContentRewriter::TMode::Notes, maps,
                                  [&](std::string_view bytes) { notes->body().append(bytes); });
    rewriter.rewrite(zip, part->second);
    // Foot and end notes are kept on the source for the body and the first source's settings;
    // comments only the body needs.
    if (notes == &FFootnotes) s.footnotes = ids;
    else if (notes == &FEndnotes) s.endnotes = ids;
    else comments = ids;
  }

  // A source without a header or footer of its own shows none, not those of the source before.
  TDocxContentRewriter::TPlace place;
  place.first = k == 0;
  place.last = k + 1 == FCount;
  // An empty header is needed only once an earlier source had one. It is added on first need, and
  // its id is reused by every later source. "header-empty.xml" resolves beside the body, to the
  // part that finish writes.
  if (k > 0 && FHadHeader) {
    if (FEmptyHeader.empty()) FEmptyHeader = FMain.add(relType("header"), "header-empty.xml");
    place.emptyHeader = FEmptyHeader;
  }
  if (k > 0 && FHadFooter) {
    if (FEmptyFooter.empty()) FEmptyFooter = FMain.add(relType("footer"), "footer-empty.xml");
    place.emptyFooter = FEmptyFooter;
  }
  // Updated after place is set, so a source's own header never counts as an earlier one for that
  // source.
  FHadHeader = FHadHeader || hasHeader;
  FHadFooter = FHadFooter || hasFooter;

  if (!FBodyBegun) {
    // The body is deflated as it is made; a fast level keeps up with it.
    FZip.beginPart(kMainPart, TZipWriter::kFast);
    // The body's root carries the full namespace set, so most sources' elements need no
    // declarations of their own.
    FZip.write(std::string(TDocxPartXml::kHead) + TDocxContentRewriter::rootTag("w:document") + "<w:body>");
    FBodyBegun = true;
  }
  TDocxContentRewriter::TMaps maps;
  maps.rels = &rels;
  maps.styles = &s.styles;
  maps.nums = &s.nums;
  maps.footnotes = &s.footnotes;
  maps.endnotes = &s.endnotes;
  maps.comments = &comments;
  maps.annotationOffset = offset;
  maps.annotationMax = &FAnnotationMax;
  maps.drawingIds = &FDrawingIds;
  maps.paragraphStyle = paragraphStyle;
  // The body goes straight into the open zip part, with no copy of its own.
  TDocxContentRewriter body(TDocxContentRewriter::TMode::Body, maps, [this](std::string_view b) { FZip.write(b); });
  body.setPlace(place);
  body.rewrite(zip, main);
}

void TBuilder::writeStory(const TZipReader& zip, const TSource& s, const TCopy& c) {
  // No relationship map is given, so the story keeps its own relationship ids, which match the
  // rels planned for it. No note or comment maps are given, so note and comment references inside
  // a header or footer are left out.
  TDocxContentRewriter::TMaps maps;
  maps.styles = &s.styles;
  maps.nums = &s.nums;
  // Computed at write time, after every body, so a story's ids land above all ids in the bodies
  // and notes.
  maps.annotationOffset = FAnnotationMax + 1;
  maps.annotationMax = &FAnnotationMax;
  maps.drawingIds = &FDrawingIds;
  maps.paragraphStyle = s.paragraphStyle;
  // Opened at the writer's default level, unlike the body's fast one.
  FZip.beginPart(c.to);
  TDocxContentRewriter story(TDocxContentRewriter::TMode::Part, maps, [this](std::string_view b) { FZip.write(b); });
  story.rewrite(zip, c.from);
  FZip.endPart();
}

// The first source's settings, without what points at its own related
// parts (its template, a mail merge's data), the separator notes named as
// the output numbers them.
std::string TBuilder::settings() const {
  pugi::xml_document doc;
  TDocxPartXml::load(doc, FSettings);
  TDocxPartXml::normaliseWml(doc);
  pugi::xml_node root = doc.document_element();
  // The loop removes every instance of each element, not only the first.
  for (const char* gone : {"w:attachedTemplate", "w:mailMerge", "w:documentProtection", "w:writeProtection"})
    while (pugi::xml_node n = root.child(gone)) root.remove_child(n);
  const TSource& first = FSources.front();
  // The note properties in settings name their separator notes by id. These are renumbered through
  // the first source's maps, and any id the maps lack is removed.
  for (const auto& [pr, note, map] :
       {std::tuple<const char*, const char*, const TMap*>{"w:footnotePr", "w:footnote", &first.footnotes},
        std::tuple<const char*, const char*, const TMap*>{"w:endnotePr", "w:endnote", &first.endnotes}}) {
    pugi::xml_node props = root.child(pr);
    if (!props) continue;
    for (pugi::xml_node n = props.child(note); n;) {
      // The next sibling is taken before n may be removed.
      pugi::xml_node next = n.next_sibling(note);
      const auto it = map->find(n.attribute("w:id").value());
      if (it == map->end()) props.remove_child(n);
      else n.attribute("w:id").set_value(it->second.c_str());
      n = next;
    }
  }
  return std::string(TDocxPartXml::kHead) + TDocxPartXml::print(root);
}

void TBuilder::finish() {
  // Closes the body opened by the first include, so include must have run at least once before
  // this.
  FZip.write("</w:body></w:document>");
  FZip.endPart();
  FTypes.addDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  FTypes.addDefault("xml", "application/xml");
  FTypes.addOverride(kMainPart, wmlType("document.main"));

  // Each source is reopened, since include's reader is gone by now. Planned parts are written in
  // their planned order, and any error is reported under the source's path.
  for (const TSource& s : FSources) {
    if (s.copies.empty()) continue;
    try {
      TZipReader zip(s.path);
      for (const TCopy& c : s.copies) {
        if (c.story) writeStory(zip, s, c);
        else FZip.copyPart(zip, c.from, c.to);
        if (!c.rels.empty()) FZip.add(TPackagePath::relsOf(c.to), c.rels);
      }
    } catch (const std::exception& e) {
      throw fileError(s.path, reasonOf(e.what()));
    }
  }

  // The empty header and footer parts are written only if some source was given a reference to
  // them.
  for (const auto& [rel, kind] : {std::pair<const std::string&, std::string_view>{FEmptyHeader, "header"},
                                  std::pair<const std::string&, std::string_view>{FEmptyFooter, "footer"}}) {
    if (rel.empty()) continue;
    const std::string part = "word/" + std::string(kind) + "-empty.xml";
    const std::string root = kind == "header" ? "w:hdr" : "w:ftr";
    // A single empty paragraph, so the story is valid but shows nothing.
    FZip.add(part, std::string(TDocxPartXml::kHead) + "<" + root + " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p/></" + root + ">");
    FTypes.addOverride(part, wmlType(std::string(kind)));
  }
  // Merged parts get their relationships added after every body and copied part. Their ids
  // therefore follow all the ids the bodies already use.
  if (!FStyles.empty()) {
    FZip.add("word/styles.xml", FStyles.xml());
    FTypes.addOverride("word/styles.xml", wmlType("styles"));
    FMain.add(relType("styles"), "styles.xml");
  }
  if (!FNumbering.empty()) {
    FZip.add("word/numbering.xml", FNumbering.xml());
    if (!FNumberingRels.rels.empty()) FZip.add("word/_rels/numbering.xml.rels", FNumberingRels.rels.xml());
    FTypes.addOverride("word/numbering.xml", wmlType("numbering"));
    FMain.add(relType("numbering"), "numbering.xml");
  }
  for (TDocxNotesMerge* notes : {&FFootnotes, &FEndnotes, &FComments}) {
    if (notes->empty()) continue;
    const std::string kind = notes->kind() + "s";
    const std::string part = "word/" + kind + ".xml";
    FZip.add(part, notes->xml());
    if (!FNotesRels[kind].rels.empty()) FZip.add(TPackagePath::relsOf(part), FNotesRels[kind].rels.xml());
    FTypes.addOverride(part, wmlType(kind));
    FMain.add(relType(kind), kind + ".xml");
  }
  if (!FSettings.empty()) {
    FZip.add("word/settings.xml", settings());
    FTypes.addOverride("word/settings.xml", wmlType("settings"));
    FMain.add(relType("settings"), "settings.xml");
  }
  // Written only after every FMain.add above.
  FZip.add("word/_rels/document.xml.rels", FMain.rels.xml());
  TPackageRels package;
  package.add({"rId1", relType("officeDocument"), std::string(kMainPart), false});
  FZip.add("_rels/.rels", package.xml());
  // Written last, once every override has been added.
  FZip.add("[Content_Types].xml", FTypes.xml());
  FZip.close();
}

}  // namespace

TDocumentMerge::TDocumentMerge(TMemoLog* log, TMeuProgress* progress) : FLog(log), FProgress(progress) {}

void TDocumentMerge::log(int cor, const std::string& texto) const {
  if (FLog) FLog->LogAdd(cor, texto);
}

std::filesystem::path TDocumentMerge::merge(const std::vector<std::string>& sources,
                                            const std::filesystem::path& destFile) {
  const std::string dest = destFile.string();
  // An empty list is rejected before any output file is created.
  if (sources.empty()) throw std::runtime_error(t("Nenhum documento do Word informado."));

  // The document lands under its name only when complete.
  TOutputFile file(destFile.parent_path());
  file.describeAs(destFile);
  TZipWriter zip([&file](std::string_view bytes) { file.write(bytes); }, dest);
  TBuilder builder(zip, sources.size());
  if (FProgress) {
    // The maximum is the source count, and the bar is stepped before each source is included.
    FProgress->ConfigMaxValue(static_cast<int>(sources.size()));
    FProgress->ConfigMarquee(false);
  }
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const std::string& path = sources[k];
    if (FProgress) {
      FProgress->Step("", 1);
      FProgress->setTexto(t("Incluindo ") + std::filesystem::path(path).filename().string());
    }
    log(lcPreto, t("Incluindo ") + path);
    try {
      builder.include(k, path);
    } catch (const std::exception& e) {
      // The reader's complaint names the file it was read from, or none.
      const std::string m = e.what();
      // An error already prefixed with this quoted path is rethrown as it is. Any other is
      // wrapped, so "word/document.xml: …" becomes "\"a.docx\": word/document.xml: …".
      if (m.rfind("\"" + path + "\"", 0) == 0) throw;
      throw fileError(path, reasonOf(m));
    }
  }
  if (FProgress) FProgress->setTexto(t("Salvando o arquivo final..."));
  log(lcImportante, t("Salvando o arquivo... ") + dest);
  // finish can still throw, naming the source. commit is then never reached, so nothing is left at
  // the destination.
  builder.finish();
  // A file already there is kept: the merge takes the next free name.
  file.commit([&] { return TOutputNaming::GetUniqueFileName(destFile); }, destFile);
  // The path actually written, which may be a free name other than destFile.
  return file.path();
}

}  // namespace qm
