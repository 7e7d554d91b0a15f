#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

class TMemoLog;
class TMeuProgress;

// Word documents (.docx) merged into one at the package level: the bodies
// of the sources in order, each from a new page in a section of its own
// (so each keeps its page layout, headers and footers), with their styles,
// lists, pictures, notes, comments and other related parts carried over
// under new identifiers. The document's last section is the last source's.
// Pictures and other binary parts are copied as they are stored, and the
// bodies stream through, so memory does not grow with the documents.
class TDocumentMerge {
 public:
  // `log` and `progress` may be null.
  TDocumentMerge(TMemoLog* log, TMeuProgress* progress);

  // Writes the merge of `sources` at `destFile`, under a temporary name
  // until it is complete. Throws std::runtime_error naming the file and the
  // reason when a source cannot be merged or the document cannot be
  // written, and then leaves nothing at `destFile`. A file already there is
  // never replaced: the path written is then the next free name of its
  // family, else `destFile`.
  std::filesystem::path merge(const std::vector<std::string>& sources, const std::filesystem::path& destFile);


 private:
  void log(int cor, const std::string& texto) const;

  TMemoLog* FLog;
  TMeuProgress* FProgress;
};

}  // namespace qm
