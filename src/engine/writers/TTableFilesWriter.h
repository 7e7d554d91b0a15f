#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/TOutputFile.h"
#include "engine/writers/TTableWriter.h"

namespace qm {

// The writers that give each table a file of its own, "base_table.ext".
// They share the walk over the text and differ at its edges: free text,
// tables without a name, a table left open at the end.
class TTableFilesWriter : public TTableWriter {
 public:
  struct Policy {
    std::string extension;     // ".csv"
    std::string freeTextName;  // name of rows outside every table; empty: they are ignored
    bool writeNamelessTable;   // a table with an empty name gets a file
    std::string namelessName;  // ... under this name (empty: the cleaner's default word)
    bool flushOnOpen;          // an opening marker first writes the rows pending before it
    bool writeUnclosed;        // a table still open at the end of the text is written
  };

  TTableFilesWriter(TWriterContext ctx, Policy policy) : TTableWriter(std::move(ctx)), FPolicy(std::move(policy)) {}
  std::vector<std::filesystem::path> write(std::string_view aTexto, const std::string& aFilename) override;

 protected:
  // Writes the rows (trimmed lines, header first) of one table.
  virtual void writeTable(TOutputFile& out, const std::vector<std::string_view>& rows) = 0;

 private:
  void emit(std::string_view name, const std::vector<std::string_view>& rows, const std::string& aFilename,
            std::vector<std::filesystem::path>& written);
  Policy FPolicy;
};

}  // namespace qm
