#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

// The notes of one kind (footnotes, endnotes or comments) of the documents
// merged, in one part: every source's notes under new ids, the separator
// notes (the line above the footnotes) of the first source that has them.
class TDocxNotesMerge {
 public:
  using TMap = std::unordered_map<std::string, std::string>;

  // `kind`: the element of a note ("footnote", "endnote", "comment");
  // `root`: the part's root ("w:footnotes", ...).
  TDocxNotesMerge(std::string kind, std::string root);

  // The ids of the notes of a source's notes part that the output keeps,
  // as it numbers them. Throws std::runtime_error with the reason when the
  // part cannot be read.
  TMap plan(std::string_view xml);
  // Where the notes, written again, are appended.
  std::string& body() { return FBody; }

  bool empty() const { return !FUsed; }
  std::string xml() const;
  const std::string& kind() const { return FKind; }

 private:
  std::string FKind, FRoot, FBody;
  bool FUsed = false;
  bool FSeparatorsTaken = false;
  long long FNext = 1;
};

}  // namespace qm
