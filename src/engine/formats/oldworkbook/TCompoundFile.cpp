/*
 * Parses a compound file's header, FAT, mini FAT and directory once, in the constructor, keeping
 * only a view of the caller's bytes. stream() then finds an entry by name and gathers its bytes
 * from the regular sector chain or from the 64-byte mini stream. Every chain walk is capped at the
 * number of whole sectors.
 */
#include "engine/formats/oldworkbook/TCompoundFile.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "engine/formats/oldworkbook/LittleEndian.h"

namespace qm {

TCompoundFile::TCompoundFile(std::string_view file) : FFile(file) {
  // A file that fails any of these checks keeps no entries, so stream() returns empty.
  if (file.size() < 512 || file.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return;
  const unsigned shift = le16(file, 0x1E), miniShift = le16(file, 0x20);
  if ((shift != 9 && shift != 12) || miniShift != 6) return;
  FSector = std::size_t{1} << shift;
  // The header fills the first sector: a file of less than two holds nothing.
  if (file.size() / FSector < 2) return;
  // Counts the whole sectors after the header. For example, a 2,600-byte file with 512-byte
  // sectors gives 5 - 1 = 4, and the trailing part is ignored.
  FSectors = file.size() / FSector - 1;
  // The FAT's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
  std::vector<std::uint32_t> fatSectors;
  for (std::size_t i = 0; i < 109; ++i) fatSectors.push_back(le32(file, 0x4C + 4 * i));
  std::uint32_t difat = le32(file, 0x44);
  // The last four bytes of each DIFAT sector name the next one, and the hop cap ends a cycle.
  for (std::size_t hops = 0; difat < FSectors && hops < FSectors; ++hops) {
    const std::string_view s = sector(difat);
    for (std::size_t i = 0; i + 4 < FSector; i += 4) fatSectors.push_back(le32(s, i));
    difat = le32(s, FSector - 4);
  }
  for (std::uint32_t fs : fatSectors) {
    if (fs >= FSectors) continue;
    const std::string_view s = sector(fs);
    for (std::size_t i = 0; i < FSector && FFat.size() < FSectors; i += 4) FFat.push_back(le32(s, i));
    if (FFat.size() >= FSectors) break;
  }
  // With npos as the size, the whole chain is read, limited only by the hop cap.
  const std::string dir = chain(le32(file, 0x30), std::string::npos);
  FMiniFat = chain(le32(file, 0x3C), std::string::npos);
  FCutoff = le32(file, 0x38);
  for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
    const std::string_view e(dir.data() + at, 128);
    Entry entry;
    // A name is cut at 32 UTF-16 units, and non-ASCII characters become '?'.
    const std::size_t nameBytes = std::min<std::size_t>(le16(e, 0x40), 64);
    for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
      const std::uint16_t ch = le16(e, i);
      if (ch == 0) break;
      entry.name.push_back(ch < 128 ? static_cast<char>(ch) : '?');
    }
    entry.type = static_cast<unsigned char>(e[0x42]);
    entry.start = le32(e, 0x74);
    entry.size = le32(e, 0x78);
    FEntries.push_back(std::move(entry));
  }
  if (!FEntries.empty() && FEntries[0].type == 5) FMiniStream = chain(FEntries[0].start, FEntries[0].size);
}

// Names are tried in the order given, so the first one listed wins regardless of directory order;
// only entries of type 2 match.
std::string TCompoundFile::stream(std::initializer_list<std::string_view> names) const {
  for (std::string_view n : names)
    for (const Entry& e : FEntries)
      if (e.type == 2 && e.name.size() == n.size() && strncasecmp(e.name.c_str(), n.data(), n.size()) == 0)
        return e.size < FCutoff ? miniChain(e.start, e.size) : chain(e.start, e.size);
  return {};
}

// Sector n follows the header: with 512-byte sectors, sector 2 starts at byte 1536.
std::string_view TCompoundFile::sector(std::uint32_t n) const { return FFile.substr((std::size_t{n} + 1) * FSector, FSector); }

std::string TCompoundFile::chain(std::uint32_t start, std::size_t size) const {
  std::string out;
  for (std::size_t hops = 0; start < FFat.size() && hops < FSectors && out.size() < size; ++hops) {
    out.append(sector(start));
    start = FFat[start];
  }
  if (size != std::string::npos && out.size() > size) out.resize(size);
  return out;
}

std::string TCompoundFile::miniChain(std::uint32_t start, std::size_t size) const {
  std::string out;
  const std::size_t entries = FMiniFat.size() / 4;
  // Mini sector n lies at n*64 in the mini stream, and its successor is the n-th 32-bit entry of
  // the mini FAT. For example, start 3 reads bytes 192 to 255 and then the entry at byte 12.
  for (std::size_t hops = 0; start < entries && hops < entries && out.size() < size; ++hops) {
    const std::size_t at = std::size_t{start} * 64;
    if (at >= FMiniStream.size()) break;
    out.append(std::string_view(FMiniStream).substr(at, 64));
    start = le32(FMiniFat, std::size_t{start} * 4);
  }
  if (out.size() > size) out.resize(size);
  return out;
}

}  // namespace qm
