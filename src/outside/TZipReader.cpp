/*
 * Reads parts of a zip package through libzip. The constructor opens the archive read-only and
 * throws with libzip's reason when it cannot. Parts are found by locate, which tries an exact
 * name, then any letter case, then backslash-separated names. stream and read inflate a part up to
 * a byte limit, while stored and streamStored report a part's storage or hand over its compressed
 * bytes as stored. Reading goes through pump, and every failure is thrown as a runtime_error that
 * names the file, the part and the reason.
 */
#include "outside/TZipReader.h"

#include <zip.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qm {

namespace {

// Messages read "path" (part): reason, with the part left out when empty, as the constructor
// passes it.
std::runtime_error zipError(const std::filesystem::path& path, std::string_view entry, std::string_view reason) {
  std::string m = "\"" + path.string() + "\"";
  if (!entry.empty()) m += " (" + std::string(entry) + ")";
  m += ": ";
  m += reason;
  return std::runtime_error(m);
}

}  // namespace

TZipReader::TZipReader(const std::filesystem::path& path) : FPath(path) {
  int err = 0;
  FZip = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!FZip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw zipError(path, "", reason);
  }
}

TZipReader::~TZipReader() {
  if (FZip) zip_discard(FZip);
}

std::vector<std::string> TZipReader::names() const {
  std::vector<std::string> list;
  // An index whose name libzip cannot give is skipped, so the list can be shorter than the entry
  // count.
  const zip_int64_t n = zip_get_num_entries(FZip, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(FZip, static_cast<zip_uint64_t>(i), 0)) list.emplace_back(name);
  return list;
}

std::int64_t TZipReader::locate(std::string_view name) const {
  const std::string n(name);
  zip_int64_t i = zip_name_locate(FZip, n.c_str(), 0);
  // An exact match is tried first, so when two stored names differ only in case, the one written
  // the same way is chosen.
  if (i < 0) i = zip_name_locate(FZip, n.c_str(), ZIP_FL_NOCASE);
  if (i >= 0) return i;
  // Some writers store names such as xl\workbook.xml and Office reads them, so
  // a backslash in a stored name stands for the slash here too.
  const zip_int64_t count = zip_get_num_entries(FZip, 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    const char* stored = zip_get_name(FZip, static_cast<zip_uint64_t>(k), 0);
    // Only stored names that contain a backslash and have the same length are compared, since any
    // other name has already failed the lookups above.
    if (!stored || std::strchr(stored, '\\') == nullptr || std::strlen(stored) != n.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < n.size() && same; ++c) {
      // With this, a stored "XL\Workbook.xml" matches a request for "xl/workbook.xml".
      const char a = stored[c] == '\\' ? '/' : stored[c];
      same = std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(n[c]));
    }
    if (same) return k;
  }
  return -1;
}

bool TZipReader::has(std::string_view name) const { return locate(name) >= 0; }

void TZipReader::stream(std::string_view name, const std::function<void(std::string_view)>& sink,
                        std::uint64_t limit) const {
  const std::int64_t index = locate(name);
  if (index < 0) throw zipError(FPath, name, "the package has no such part");
  zip_stat_t st;
  zip_stat_init(&st);
  // When the declared size already exceeds the limit, this fails before any inflating; when libzip
  // cannot state the size, the check is skipped and pump's count does the work.
  if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size > limit)
    throw zipError(FPath, name, "the part is larger than " + std::to_string(limit) + " bytes");
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), 0),
                                                         zip_fclose);
  if (!file) throw zipError(FPath, name, zip_strerror(FZip));
  // The declared size was only a first check: the inflated bytes are counted.
  pump(file.get(), name, limit, "the part is larger than " + std::to_string(limit) + " bytes", sink);
}

void TZipReader::pump(zip_file* file, std::string_view name, std::uint64_t limit, const std::string& tooLong,
                      const std::function<void(std::string_view)>& sink) const {
  char buf[1 << 16];
  std::uint64_t total = 0;
  for (;;) {
    // The sink gets a piece only when the running total is still within the limit. With a limit of
    // 100000, the second 64 KiB read brings the total to 131072 and throws, so the sink has seen
    // just 65536 bytes.
    const zip_int64_t got = zip_fread(file, buf, sizeof buf);
    if (got < 0) throw zipError(FPath, name, zip_file_strerror(file));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > limit) throw zipError(FPath, name, tooLong);
    sink(std::string_view(buf, static_cast<std::size_t>(got)));
  }
}

TZipReader::TStoredPart TZipReader::stored(std::string_view name) const {
  const std::int64_t index = locate(name);
  if (index < 0) throw zipError(FPath, name, "the package has no such part");
  return storedAt(index, name);
}

TZipReader::TStoredPart TZipReader::storedAt(std::int64_t index, std::string_view name) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // storedAt needs the sizes, CRC and method to be known, and it refuses encrypted parts.
  if (zip_stat_index(FZip, static_cast<zip_uint64_t>(index), 0, &st) != 0) throw zipError(FPath, name, zip_strerror(FZip));
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  if ((st.valid & kNeeded) != kNeeded) throw zipError(FPath, name, "the package does not say how the part is stored");
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw zipError(FPath, name, "the part is encrypted");
  TStoredPart p;
  p.method = static_cast<unsigned>(st.comp_method);
  p.crc = st.crc;
  p.size = st.size;
  p.packed = st.comp_size;
  return p;
}

void TZipReader::streamStored(std::string_view name, const std::function<void(std::string_view)>& sink) const {
  const std::int64_t index = locate(name);
  if (index < 0) throw zipError(FPath, name, "the package has no such part");
  const TStoredPart part = storedAt(index, name);
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
      zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED), zip_fclose);
  if (!file) throw zipError(FPath, name, zip_strerror(FZip));
  pump(file.get(), name, part.packed, "the part is longer than its package says", sink);
}

std::string TZipReader::read(std::string_view name, std::uint64_t limit) const {
  std::string bytes;
  // read gathers the pieces that stream hands over into one string, under the same limit and
  // errors.
  stream(name, [&](std::string_view piece) { bytes.append(piece); }, limit);
  return bytes;
}

}  // namespace qm
