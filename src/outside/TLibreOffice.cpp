#include "outside/TLibreOffice.h"

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/TIdiomaCaptions.h"
#include "core/TTestSeam.h"
#include "outside/TChildProcess.h"

namespace qm {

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

std::filesystem::path TLibreOffice::convert(const std::filesystem::path& source, std::string_view format,
                                            const std::filesystem::path& workFolder, const std::atomic<bool>* stop,
                                            std::string_view inputFilter) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(source, ec);
  const fs::path out = workFolder / "out";
  const fs::path profile = workFolder / "profile";
  const fs::path temporary = workFolder / "tmp";
  fs::create_directories(out, ec);
  fs::create_directories(profile, ec);
  fs::create_directories(temporary, ec);

  // The source as an absolute path: a name that begins with "-" must not
  // read as an option.
  std::vector<std::string> args = {gTestSeam.libreOfficeProgram.load(), "--headless", "--norestore", "--nolockcheck",
                                   "-env:UserInstallation=" + fileUrl(profile)};
  if (!inputFilter.empty()) args.push_back("--infilter=" + std::string(inputFilter));
  for (std::string a : {std::string("--convert-to"), std::string(format), std::string("--outdir"), out.string(),
                        (ec ? source : absolute).string()})
    args.push_back(std::move(a));
  TChildProcess soffice(args);
  // LibreOffice's own temporary files go into the work folder too, so that
  // what a killed LibreOffice leaves there goes with the folder.
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) soffice.setEnv(name, temporary.string());
  int status = 0;
  try {
    status = soffice.run(stop);
  } catch (const std::exception& e) {
    throw std::runtime_error("\"" + source.string() + "\": " + t("Não foi possível executar o LibreOffice: ") +
                             e.what());
  }
  if (soffice.stopped()) return {};

  // LibreOffice ends well even when it could not load the source; what it
  // wrote is the only proof of a conversion.
  fs::path written;
  for (const auto& entry : fs::directory_iterator(out, ec))
    if (entry.is_regular_file(ec)) written = entry.path();
  if (status != 0 || written.empty()) {
    std::string reason = soffice.output();
    while (!reason.empty() && static_cast<unsigned char>(reason.back()) <= ' ') reason.pop_back();
    throw std::runtime_error("\"" + source.string() + "\": " + t("O LibreOffice não converteu o arquivo") +
                             " (" + std::to_string(status) + ")" + (reason.empty() ? "" : ": " + reason));
  }
  return written;
}

}  // namespace qm
