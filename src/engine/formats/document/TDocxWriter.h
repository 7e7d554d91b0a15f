#pragma once
#include "engine/writers/TTableWriter.h"

namespace qm {

// One Word document for the whole text: every table as a paragraph with its
// name followed by a table of its rows, cut at each ";" outside quotes. The
// document is written at the path it is given (a ".doc" too gets this
// format, as Word's save-as without a format gives it), as it is made: a
// table of any length takes the same memory.
class TDocxWriter : public TTableWriter {
 public:
  using TTableWriter::TTableWriter;
  using TTableWriter::write;
  std::vector<std::filesystem::path> write(TTextSource& aTexto, const std::string& aFilename) override;
};

}  // namespace qm
