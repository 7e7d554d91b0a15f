#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The streams of an OLE2 compound file (the container of Excel 97-2003
// workbooks), over the file's bytes, which the caller keeps. Every count the
// file declares is checked against what the file holds, and every chain is
// cut at the number of sectors there are, so a crafted file can neither loop
// nor make it allocate beyond its own size. A file that is no compound file
// has no streams.
class TCompoundFile {
 public:
  explicit TCompoundFile(std::string_view file);

  // The stream of the first of the names that an entry has (any letter
  // case); empty when none has.
  std::string stream(std::initializer_list<std::string_view> names) const;

 private:
  struct Entry {
    std::string name;
    unsigned type = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  std::string_view sector(std::uint32_t n) const;
  std::string chain(std::uint32_t start, std::size_t size) const;
  std::string miniChain(std::uint32_t start, std::size_t size) const;

  std::string_view FFile;
  std::size_t FSector = 512, FSectors = 0;
  std::uint32_t FCutoff = 4096;
  std::vector<std::uint32_t> FFat;
  std::string FMiniFat, FMiniStream;
  std::vector<Entry> FEntries;
};

}  // namespace qm
