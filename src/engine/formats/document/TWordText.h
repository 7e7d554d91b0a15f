#pragma once
#include <string>

#include "engine/readers/TSourceReader.h"

namespace qm {

// What the engine asks of Word for a document's text: a .docx read natively,
// a .doc first converted by LibreOffice in a private folder (removed after,
// also on an error or a stop). Every table becomes its block where it stood.
class TWordText {
 public:
  // The document's text. Reports on the context's progress; gives nothing
  // when the stop request is already set, and the text read so far when it
  // comes while reading. An error is written to the context's log, naming
  // the file, and the text is then empty; without a log it is thrown.
  static std::string read(const std::string& path, TReadContext& ctx);
  // The same for a document of the old binary format.
  static std::string readConverted(const std::string& path, TReadContext& ctx);
};

}  // namespace qm
