// The compound-file container of Excel 97-2003 workbooks: streams found by
// name, and damaged or crafted containers giving no stream instead of a
// throw, a loop or a read beyond the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/oldworkbook/TCompoundFile.h"

namespace {

void put16(std::string& f, std::size_t at, std::uint16_t v) {
  f[at] = static_cast<char>(v & 0xFF);
  f[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& f, std::size_t at, std::uint32_t v) {
  put16(f, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(f, at + 2, static_cast<std::uint16_t>(v >> 16));
}

constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;

// Sectors of 512 bytes after the header: 0 the FAT, 1 the directory, 2 and 3
// a stream "Workbook" of 600 bytes ('a' then 'b'), 4 the mini FAT, 5 the mini
// stream with "Book" (100 bytes of 'c') in it.
std::string makeFile() {
  std::string f(512 * 7, '\0');
  f.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  put16(f, 0x1E, 9);
  put16(f, 0x20, 6);
  put32(f, 0x2C, 1);
  put32(f, 0x30, 1);
  put32(f, 0x38, 512);  // streams below it lie in the mini stream
  put32(f, 0x3C, 4);
  put32(f, 0x40, 1);
  put32(f, 0x44, kEnd);
  for (std::size_t i = 0; i < 109; ++i) put32(f, 0x4C + 4 * i, i == 0 ? 0 : kFree);
  const std::size_t fat = 512;
  for (std::size_t i = 0; i < 128; ++i) put32(f, fat + 4 * i, kFree);
  put32(f, fat + 0, 0xFFFFFFFD);  // the FAT's own sector
  put32(f, fat + 4, kEnd);        // directory
  put32(f, fat + 8, 3);           // Workbook: 2 → 3
  put32(f, fat + 12, kEnd);
  put32(f, fat + 16, kEnd);  // mini FAT
  put32(f, fat + 20, kEnd);  // mini stream
  auto entry = [&](std::size_t index, const std::u16string& name, unsigned type, std::uint32_t start,
                   std::uint32_t size) {
    const std::size_t at = 512 * 2 + 128 * index;
    for (std::size_t i = 0; i < name.size(); ++i) put16(f, at + 2 * i, name[i]);
    put16(f, at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    f[at + 0x42] = static_cast<char>(type);
    put32(f, at + 0x74, start);
    put32(f, at + 0x78, size);
  };
  entry(0, u"Root Entry", 5, 5, 128);
  entry(1, u"Workbook", 2, 2, 600);
  entry(2, u"BOOK", 2, 0, 100);
  f.replace(512 * 3, 512, std::string(512, 'a'));
  f.replace(512 * 4, 512, std::string(512, 'b'));
  put32(f, 512 * 5, 1);  // mini FAT: 0 → 1
  put32(f, 512 * 5 + 4, kEnd);
  for (std::size_t i = 6; i < 128; ++i) put32(f, 512 * 5 + 4 * i, kFree);
  f.replace(512 * 6, 128, std::string(128, 'c'));
  return f;
}

TEST(CompoundFile, StreamsAreFoundByNameInAnyLetterCaseAndInTheOrderAsked) {
  const std::string f = makeFile();
  const qm::TCompoundFile file(f);
  EXPECT_EQ(file.stream({"Workbook"}), std::string(512, 'a') + std::string(88, 'b'));
  EXPECT_EQ(file.stream({"book"}), std::string(100, 'c'));  // from the mini stream
  EXPECT_EQ(file.stream({"Book", "Workbook"}).size(), 100u);
  EXPECT_EQ(file.stream({"Nothing"}), "");
}

TEST(CompoundFile, DamagedFilesGiveNoMoreThanTheyHold) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string loop = makeFile();
  put32(loop, 512 + 12, 2);  // Workbook: 2 → 3 → 2 → ...
  std::string bigSectors = makeFile().substr(0, 1000);
  put16(bigSectors, 0x1E, 12);  // sectors of 4 KB in a file of less than one
  std::string huge = makeFile();
  put32(huge, 512 * 2 + 128 + 0x78, 0x7FFFFFFF);  // declares 2 GB
  std::string outside = makeFile();
  put32(outside, 512 * 2 + 128 + 0x74, 100000);  // starts beyond the file
  std::string miniLoop = makeFile();
  put32(miniLoop, 512 * 5 + 4, 0);  // Book's mini chain: 0 → 1 → 0 ...
  const std::vector<Case> cases = {
      {"empty", ""},
      {"signature alone", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)},
      {"no compound file", std::string(4096, 'x')},
      {"big sectors in a small file", bigSectors},
      {"a chain that loops", loop},
      {"a stream larger than the file", huge},
      {"a stream starting outside the file", outside},
      {"a mini chain that loops", miniLoop},
  };
  for (const Case& c : cases) {
    const qm::TCompoundFile file(c.bytes);
    EXPECT_LE(file.stream({"Workbook"}).size(), c.bytes.size()) << c.name;
    EXPECT_LE(file.stream({"Book"}).size(), 100u) << c.name;
  }
  EXPECT_EQ(qm::TCompoundFile(outside).stream({"Workbook"}), "");
}

}  // namespace
