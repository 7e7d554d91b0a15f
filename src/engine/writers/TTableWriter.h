#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TOutputFile.h"
#include "engine/TTextPieces.h"
#include "engine/TViewsSource.h"
#include "engine/writers/TWriterContext.h"

namespace qm {

// One writer per output format: turns a multi-table CSV text into files
// whose names derive from `aFilename` (the path SaveCsvToFile chose).
class TTableWriter {
 public:
  explicit TTableWriter(TWriterContext ctx) : FCtx(std::move(ctx)) {}
  virtual ~TTableWriter() = default;
  // Returns the paths written, in order.
  virtual std::vector<std::filesystem::path> write(TTextSource& aTexto, const std::string& aFilename) = 0;
  std::vector<std::filesystem::path> write(const TTextViews& aTexto, const std::string& aFilename) {
    TViewsSource source(aTexto);
    return write(source, aFilename);
  }
  std::vector<std::filesystem::path> write(std::string_view aTexto, const std::string& aFilename) {
    return write(TTextViews{aTexto}, aFilename);
  }
  // Whether the last write() gave up at a stop request, leaving out the
  // file it was writing.
  bool stopped() const { return FStopped; }

 protected:
  // The complete file under the first free name `choose` gives. `first`:
  // the name `choose` would give first where it is free (see
  // TOutputFile::commit).
  void deliver(std::unique_ptr<TOutputFile> out, const TOutputFile::TNameChooser& choose,
               std::vector<std::filesystem::path>& list, const std::filesystem::path& first = {}) const {
    out->commit(choose, first);
    list.push_back(out->path());
    if (FCtx.onFileWritten) FCtx.onFileWritten(out->path());
  }
  TWriterContext FCtx;
  bool FStopped = false;
};

}  // namespace qm
