#include "outside/TLibreOffice.h"

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/TIdiomaCaptions.h"
#include "core/TTestSeam.h"
#include "outside/TChildProcess.h"
#include "outside/TTempFolder.h"

namespace qm {

namespace {

namespace fs = std::filesystem;

// One start of LibreOffice as `soffice` says, with the profile and the
// temporary folder of `work` and its outputs in `out`. Gives the exit status; `soffice` keeps the
// output and whether a stop ended it. Throws what TChildProcess::run throws.
int runOffice(TChildProcess& soffice, const fs::path& work, const fs::path& out, const std::atomic<bool>* stop) {
  std::error_code ec;
  const fs::path temporary = work / "tmp";
  fs::create_directories(out, ec);
  fs::create_directories(work / "profile", ec);
  fs::create_directories(temporary, ec);
  // LibreOffice's own temporary files go into the work folder too, so that
  // what a killed LibreOffice leaves there goes with the folder.
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) soffice.setEnv(name, temporary.string());
  return soffice.run(stop);
}

// The command line: the sources as absolute paths, so that a name that
// begins with "-" does not read as an option.
std::vector<std::string> officeArgs(const fs::path& work, const fs::path& out, const std::vector<fs::path>& sources,
                                    std::string_view format, std::string_view inputFilter) {
  std::vector<std::string> args = {gTestSeam.libreOfficeProgram.load(), "--headless", "--norestore", "--nolockcheck",
                                   "-env:UserInstallation=" + TLibreOffice::fileUrl(work / "profile")};
  if (!inputFilter.empty()) args.push_back("--infilter=" + std::string(inputFilter));
  args.push_back("--convert-to");
  args.emplace_back(format);
  args.push_back("--outdir");
  args.push_back(out.string());
  for (const fs::path& s : sources) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(s, ec);
    args.push_back((ec ? s : absolute).string());
  }
  return args;
}

std::string trimmedOutput(const TChildProcess& soffice) {
  std::string reason = soffice.output();
  while (!reason.empty() && static_cast<unsigned char>(reason.back()) <= ' ') reason.pop_back();
  return reason;
}

}  // namespace

std::string TLibreOffice::fileUrl(const std::filesystem::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

std::string TLibreOffice::outputName(const std::filesystem::path& source, std::string_view format) {
  std::string name = source.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name + "." + std::string(format.substr(0, format.find(':')));
}

TLibreOffice::TLibreOffice(std::string_view prefix) : FWork(std::make_unique<TTempFolder>(prefix)) {}

TLibreOffice::~TLibreOffice() = default;

const std::filesystem::path& TLibreOffice::folder() const { return FWork->path(); }

std::vector<std::filesystem::path> TLibreOffice::convertAll(const std::vector<std::filesystem::path>& sources,
                                                            std::string_view format, std::string_view inputFilter,
                                                            const std::atomic<bool>* stop) {
  FStopped = false;
  if (sources.empty()) return {};
  // Each call writes into a folder of its own: an output is never taken for
  // that of an earlier call.
  const fs::path out = folder() / ("out" + std::to_string(++FCalls));
  TChildProcess soffice(officeArgs(folder(), out, sources, format, inputFilter));
  int status = 0;
  ++FStarts;
  try {
    status = runOffice(soffice, folder(), out, stop);
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove_all(out, ec);
    throw std::runtime_error(t("Não foi possível executar o LibreOffice: ") + e.what());
  }
  if (soffice.stopped()) {
    // Nothing half written is left: the outputs of this call go with their folder.
    FStopped = true;
    std::error_code ec;
    fs::remove_all(out, ec);
    return {};
  }
  if (status != 0) {
    // Ended by a crash or a signal, a file it was writing may be cut short:
    // none of this call's outputs is trusted.
    std::error_code ec;
    fs::remove_all(out, ec);
    const std::string reason = trimmedOutput(soffice);
    throw std::runtime_error(t("O LibreOffice não converteu o arquivo") + " (" + std::to_string(status) + ")" +
                             (reason.empty() ? "" : ": " + reason));
  }
  std::vector<fs::path> written;
  written.reserve(sources.size());
  for (const fs::path& s : sources) {
    const fs::path candidate = out / outputName(s, format);
    std::error_code ec;
    written.push_back(fs::is_regular_file(candidate, ec) ? candidate : fs::path());
  }
  return written;
}

std::filesystem::path TLibreOffice::convert(const std::filesystem::path& source, std::string_view format,
                                            const std::filesystem::path& workFolder, const std::atomic<bool>* stop,
                                            std::string_view inputFilter) {
  const fs::path out = workFolder / "out";
  TChildProcess soffice(officeArgs(workFolder, out, {source}, format, inputFilter));
  int status = 0;
  try {
    status = runOffice(soffice, workFolder, out, stop);
  } catch (const std::exception& e) {
    throw std::runtime_error("\"" + source.string() + "\": " + t("Não foi possível executar o LibreOffice: ") +
                             e.what());
  }
  if (soffice.stopped()) return {};

  // LibreOffice ends well even when it could not load the source; what it
  // wrote is the only proof of a conversion.
  std::error_code ec;
  fs::path written;
  for (const auto& entry : fs::directory_iterator(out, ec))
    if (entry.is_regular_file(ec)) written = entry.path();
  if (status != 0 || written.empty()) {
    const std::string reason = trimmedOutput(soffice);
    throw std::runtime_error("\"" + source.string() + "\": " + t("O LibreOffice não converteu o arquivo") +
                             " (" + std::to_string(status) + ")" + (reason.empty() ? "" : ": " + reason));
  }
  return written;
}

}  // namespace qm
