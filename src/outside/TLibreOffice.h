#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TTempFolder;

// LibreOffice started headless, with a user profile and a temporary folder
// of its own inside a private work folder, so that a LibreOffice the user
// has open neither takes the job over nor is disturbed by it, and nothing it
// writes is left outside that folder.
//
// An object is a session: every conversion it makes uses the same profile
// (made once, on the first start), and a call converts many sources in one
// start. The work folder, profile and outputs not taken included, goes with
// the object, however its conversions ended.
class TLibreOffice {
 public:
  // Throws std::runtime_error when the work folder cannot be made.
  explicit TLibreOffice(std::string_view prefix = "quillmar-office");
  ~TLibreOffice();
  TLibreOffice(const TLibreOffice&) = delete;
  TLibreOffice& operator=(const TLibreOffice&) = delete;

  // Converts every source in one start of LibreOffice, as `format`
  // ("pdf:calc_pdf_Export", options after a second colon), into a new
  // folder of the session, and gives for each source the file written for
  // it, or an empty path when LibreOffice wrote none (it ends well even when
  // it could not load a source). LibreOffice names an output after its
  // source (outputName), so the sources of one call must differ in that
  // name. `inputFilter`, when given, is the only import filter tried.
  // A stop request kills LibreOffice and everything it started, removes
  // what the call wrote, and gives an empty list (stopped() says so).
  // Throws std::runtime_error when LibreOffice cannot be started or ends
  // with an error; the message says why and names no file, for the caller
  // names the source it concerns.
  std::vector<std::filesystem::path> convertAll(const std::vector<std::filesystem::path>& sources,
                                                std::string_view format, std::string_view inputFilter = {},
                                                const std::atomic<bool>* stop = nullptr);
  bool stopped() const { return FStopped; }
  // How many times the session started LibreOffice.
  int starts() const { return FStarts; }
  // The session's work folder, where a caller may keep files of its own.
  const std::filesystem::path& folder() const;

  // The name LibreOffice gives the output of `source` converted as
  // `format`: the source's name less its extension, and the format's
  // extension (what comes before its first colon).
  static std::string outputName(const std::filesystem::path& source, std::string_view format);

  // Converts `source` into a folder made inside `workFolder` (which the
  // caller owns and removes), as `format` ("docx:MS Word 2007 XML", ...),
  // and gives the file written. A stop request kills LibreOffice and gives
  // an empty path. Throws std::runtime_error naming the source when
  // LibreOffice cannot be started, fails, or writes nothing. `inputFilter`,
  // when given, is the only import filter tried ("MS Excel 97", ...): without
  // it a file no other filter takes is imported as plain text.
  static std::filesystem::path convert(const std::filesystem::path& source, std::string_view format,
                                       const std::filesystem::path& workFolder,
                                       const std::atomic<bool>* stop = nullptr, std::string_view inputFilter = {});

  // A local path as a file URL, every byte outside the unreserved set escaped.
  static std::string fileUrl(const std::filesystem::path& path);

 private:
  std::unique_ptr<TTempFolder> FWork;
  int FStarts = 0;
  int FCalls = 0;
  bool FStopped = false;
};

}  // namespace qm
