#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm {

class TZipReader;

// Writes a WordprocessingML story part (a body, a header or footer, the
// notes of a notes part) again while it is read, with the identifiers of
// its source changed to those of the document it is merged into:
// relationship ids, style ids, list (numbering) ids, note ids, bookmark and
// revision ids, drawing ids. The part streams through: memory holds one
// paragraph of the body at most, never the part.
//
// Elements are recognised by the prefixes the source's root declares for
// the WordprocessingML, relationships and drawing namespaces; what the
// output's root does not declare the same way is declared again on each
// element written at the top of the story.
class TDocxContentRewriter {
 public:
  using TMap = std::unordered_map<std::string, std::string>;
  using TSink = std::function<void(std::string_view)>;

  enum class TMode {
    Body,   // the children of w:body, without the document's root
    Notes,  // the notes of a notes part (footnotes, endnotes, comments), without its root
    Part,   // a whole part (a header or footer), root and declaration included
  };

  struct TMaps {
    const TMap* rels = nullptr;  // the relationship ids of the part rewritten
    const TMap* styles = nullptr;
    const TMap* nums = nullptr;
    const TMap* footnotes = nullptr;
    const TMap* endnotes = nullptr;
    const TMap* comments = nullptr;
    const TMap* notes = nullptr;  // Notes mode: the notes kept, old id -> new id
    long long annotationOffset = 0;  // added to bookmark and revision ids
    long long* annotationMax = nullptr;  // the highest such id written
    long long* drawingIds = nullptr;  // the last drawing id given
    // Given to the paragraphs that name no style, when not empty: the
    // source's default paragraph style as the output knows it.
    std::string paragraphStyle;
  };

  // Body mode: where the source stands among those merged. Every source
  // but the first starts on a new page, and every source but the last ends
  // with its own last section, so that each keeps its page layout.
  struct TPlace {
    bool first = true;
    bool last = true;
    // Relationship ids of an empty header and footer, given to the first
    // section of a source that has none of its own, so that it does not
    // show those of the source before it.
    std::string emptyHeader, emptyFooter;
  };

  TDocxContentRewriter(TMode mode, TMaps maps, TSink sink);
  ~TDocxContentRewriter();
  TDocxContentRewriter(const TDocxContentRewriter&) = delete;
  TDocxContentRewriter& operator=(const TDocxContentRewriter&) = delete;

  void setPlace(TPlace place) { FPlace = std::move(place); }

  // Streams `part` of `zip` through; throws std::runtime_error naming the
  // part and the reason when it is no well-formed XML.
  void rewrite(const TZipReader& zip, const std::string& part);

  // The opening tag of an output root `qname` with the namespaces every
  // story of Word may use, and the same for comparing a source's root.
  static std::string rootTag(std::string_view qname);
  static const std::vector<std::pair<std::string, std::string>>& rootNamespaces();
  static std::string_view rootIgnorable();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  TPlace FPlace;
  TMode FMode;
};

}  // namespace qm
