#include "outside/TZipWriter.h"

#include <zip.h>

#include <stdexcept>

namespace qm {

namespace {
std::runtime_error writeError(const std::filesystem::path& path, std::string_view reason) {
  return std::runtime_error("\"" + path.string() + "\": " + std::string(reason));
}
}  // namespace

TZipWriter::TZipWriter(const std::filesystem::path& path) : FPath(path) {
  int err = 0;
  FZip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!FZip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw writeError(path, reason);
  }
}

TZipWriter::~TZipWriter() {
  if (FZip) zip_discard(FZip);
}

void TZipWriter::add(std::string_view name, std::string bytes) {
  if (!FZip) throw writeError(FPath, "the package is already closed");
  FParts.push_back(std::move(bytes));
  const std::string& data = FParts.back();
  zip_source_t* src = zip_source_buffer(FZip, data.data(), data.size(), 0);
  if (!src) throw writeError(FPath, zip_strerror(FZip));
  const std::string n(name);
  const zip_int64_t index = zip_file_add(FZip, n.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(src);
    throw writeError(FPath, zip_strerror(FZip));
  }
  zip_set_file_compression(FZip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
}

void TZipWriter::close() {
  if (!FZip) return;
  if (zip_close(FZip) != 0) {
    const std::string reason = zip_strerror(FZip);
    zip_discard(FZip);
    FZip = nullptr;
    throw writeError(FPath, reason);
  }
  FZip = nullptr;
  FParts.clear();
}

}  // namespace qm
