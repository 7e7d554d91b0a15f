#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

class TMeuProgress;
class TZipReader;

// A Word document package (.docx) opened for the text of its body, as Word
// gives it once every table has been replaced by its block of the
// multi-table text. The body part is read as it is inflated, so memory grows
// with the text given, never with the package's own sizes.
class TWordDocument {
 public:
  // `nome`: the file as the user knows it, named in every error (a document
  // converted from another format is read from a copy). Throws
  // std::runtime_error naming it when it is no Word document package.
  explicit TWordDocument(const std::filesystem::path& path, std::string nome = {});
  ~TWordDocument();
  TWordDocument(const TWordDocument&) = delete;
  TWordDocument& operator=(const TWordDocument&) = delete;

  // Each paragraph of the body a line ended by CR LF, each table's block
  // where the table stood, numbered from 1 in document order. Tables inside a cell
  // are part of that cell's text. When `stop` turns true the text read so
  // far is given, the block being read left without its closing line.
  // Throws std::runtime_error naming the file when the body cannot be read.
  std::string text(TMeuProgress* progress = nullptr, const std::atomic<bool>* stop = nullptr);
  bool stopped() const { return FStopped; }

  // No part of a package is inflated beyond this.
  static constexpr std::uint64_t kPartLimit = 1ull << 30;
  // The package's relationships part is small in every real document.
  static constexpr std::uint64_t kRelsLimit = 16ull << 20;

 private:
  std::string mainPart() const;
  std::runtime_error error(std::string_view reason) const;

  std::unique_ptr<TZipReader> FZip;
  std::string FNome;
  std::string FPart;
  bool FStopped = false;
};

}  // namespace qm
