#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TOutputFile.h"
#include "engine/writers/TTableWriter.h"

namespace qm {

// The writers that give each table a file of its own, "base_table.ext".
// They share the walk over the text and differ at its edges: free text,
// tables without a name, a table left open at the end. Rows stream into a
// temporary file as they come; the file gets its name when its table ends.
class TTableFilesWriter : public TTableWriter {
 public:
  struct Policy {
    std::string extension;     // ".csv"
    std::string freeTextName;  // name of rows outside every table; empty: they are ignored
    bool writeNamelessTable;   // a table with an empty name gets a file
    std::string namelessName;  // ... under this name (empty: the cleaner's default word)
    bool flushOnOpen;          // an opening marker first writes the rows pending before it
    bool writeUnclosed;        // a table still open at the end of the text is written
    bool copyCleanRows = false;  // a row already as the file wants it (trimmed, CR LF, no marks) is copied as it is
  };

  TTableFilesWriter(TWriterContext ctx, Policy policy) : TTableWriter(std::move(ctx)), FPolicy(std::move(policy)) {}
  using TTableWriter::write;
  std::vector<std::filesystem::path> write(TTextSource& aTexto, const std::string& aFilename) override;

 protected:
  // Called for the first row of a file, for each row (a trimmed line, the
  // header first; index counts from 0), and once the table is complete.
  virtual void beginTable(TOutputFile& /*out*/) {}
  virtual void writeRow(TOutputFile& out, std::string_view row, std::size_t index) = 0;
  virtual void endTable(TOutputFile& /*out*/) {}

 private:
  Policy FPolicy;
};

}  // namespace qm
