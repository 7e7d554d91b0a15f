#include "engine/formats/pdf/TPdfReader.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TMeuProgress.h"
#include "core/TextUtils.h"
#include "outside/TChildProcess.h"

namespace qm {

namespace {

// White space as the layout pattern knows it: blank, tab, LF, VT, FF, CR.
inline bool isGapChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A file of its own for each extraction, so that a second call or a second
// running program never reads another one's text; removed once read, on
// every way out.
class TTempText {
 public:
  explicit TTempText(std::string_view nome) {
    std::string base(text::lastComponent(nome));
    if (base.empty()) base = "pdf.txt";
    const std::size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) throw std::system_error(ec);
    std::string tmpl = (dir / (stem + "-XXXXXX" + ext)).string();
    const int fd = ::mkstemps(tmpl.data(), static_cast<int>(ext.size()));
    if (fd == -1) throw std::system_error(errno, std::generic_category(), tmpl);
    ::close(fd);
    FPath = tmpl;
  }
  ~TTempText() {
    std::error_code ec;
    std::filesystem::remove(FPath, ec);
  }
  TTempText(const TTempText&) = delete;
  TTempText& operator=(const TTempText&) = delete;
  const std::filesystem::path& path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// Ends the progress row's marquee however the reading ends.
struct TMarqueeOff {
  TMeuProgress* p;
  ~TMarqueeOff() {
    if (p) p->ConfigMarquee(false);
  }
};

std::string whyItFailed(int status, const TChildProcess& tool) {
  std::string why;
  if (tool.signal() != 0) {
    why = t("o pdftotext foi encerrado pelo sinal ") + std::to_string(tool.signal());
  } else if (status == 1) {
    why = t("o arquivo está danificado, vazio ou protegido por senha");
  } else if (status == 3) {
    why = t("o PDF não permite copiar o seu texto");
  } else {
    why = t("o pdftotext terminou com o código ") + std::to_string(status);
  }
  const std::string said = tool.lastOutputLine();
  if (!said.empty()) why += " (pdftotext: " + said + ")";
  return why;
}

}  // namespace

TNormalisedText TPdfReader::read(const std::string& path, TReadContext& ctx) const {
  TNormalisedText out;
  // Gapped lines give rows of any width and free text stands between the
  // tables: the merge must read this text line by line.
  out.layout.known = false;
  out.text = GetText(path, kTempTxtFile, ctx);
  return out;
}

bool TPdfReader::loadLayout(const std::string& aFile, std::string_view TempTxtFile, TReadContext& ctx,
                            std::string& layout) {
  if (ctx.progress) {
    ctx.progress->Zerar();
    ctx.progress->setTexto(t("Abrindo arquivo PDF..."));
    ctx.progress->ConfigMaxValue(1);
    ctx.progress->Step("", 1);
  }
  if (ctx.stop && ctx.stop->load()) return false;

  std::unique_ptr<TTempText> saida;
  try {
    saida = std::make_unique<TTempText>(TempTxtFile);
  } catch (const std::system_error& e) {
    throw std::runtime_error(t("Falha ao iniciar o processamento do PDF") + ": " + aFile + " (" + e.what() + ")");
  }
  // An absolute path never starts with "-", so no file name is taken for
  // an option; the text is asked for in UTF-8 whatever the tool's default.
  std::error_code ec;
  std::filesystem::path pdf = std::filesystem::absolute(aFile, ec);
  if (ec) pdf = std::filesystem::current_path() / aFile;
  TChildProcess tool({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), saida->path().string()});
  int status = 0;
  try {
    status = tool.run(ctx.stop);
  } catch (const std::exception& e) {
    const std::string what = tool.started() ? t("Erro ao aguardar a conclusão do processamento do PDF")
                                            : t("Falha ao iniciar o processamento do PDF");
    throw std::runtime_error(what + ": " + aFile + " (" + e.what() + ")");
  }
  if (tool.stopped()) return false;
  if (status != 0)
    throw std::runtime_error(t("Não foi possível ler o PDF ") + aFile + ": " + whyItFailed(status, tool));

  TMarqueeOff marquee{ctx.progress};
  const auto size = std::filesystem::file_size(saida->path(), ec);
  if (ec || size == 0)
    throw std::runtime_error(t("Não foi possível ler o PDF ") + aFile + ": " +
                             t("o pdftotext não escreveu nenhum texto"));
  // The tool writes UTF-8 as asked; a byte-order mark would still decide.
  layout = TFileText(saida->path()).LoadContent();
  return true;
}

std::string TPdfReader::GetTextPure(const std::string& aFile, std::string_view TempTxtFile, TReadContext& ctx) {
  std::string layout;
  if (!loadLayout(aFile, TempTxtFile, ctx, layout)) return {};
  std::string out;
  out.reserve(layout.size() + layout.size() / 16);
  text::TLineReader lines(layout);
  std::string_view line;
  while (lines.next(line)) {
    out.append(line);
    out += "\r\n";
  }
  return out;
}

std::string TPdfReader::GetText(const std::string& aFile, std::string_view TempTxtFile, TReadContext& ctx) {
  std::string layout;
  if (!loadLayout(aFile, TempTxtFile, ctx, layout)) return {};
  return LayoutToCsv(layout);
}

void TPdfReader::appendRow(std::string& out, std::string_view line) {
  // `line` holds a gap: the pieces around the gaps, trimmed, quoted when not empty.
  std::size_t pieceStart = 0, i = 0;
  auto piece = [&](std::size_t end) {
    std::string_view v = text::trim(line.substr(pieceStart, end - pieceStart));
    if (!v.empty()) {
      out += '"';
      out.append(v);
      out += '"';
    }
  };
  while (i < line.size()) {
    if (!isGapChar(line[i])) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < line.size() && isGapChar(line[j])) ++j;
    if (j - i >= 2) {
      piece(i);
      out += ';';
      pieceStart = j;
    }
    i = j;
  }
  piece(line.size());
  out += "\r\n";
}

std::string TPdfReader::LayoutToCsv(std::string_view layout) {
  auto hasGap = [](std::string_view line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      if (isGapChar(line[i]) && isGapChar(line[i + 1])) return true;
    return false;
  };
  std::string out;
  out.reserve(layout.size() + layout.size() / 8);
  bool open = false;
  int n = 0;
  text::TLineReader lines(layout);
  std::string_view line;
  while (lines.next(line)) {
    if (hasGap(line)) {
      if (!open) {
        out += "##table" + std::to_string(++n) + "\r\n";
        open = true;
      }
      appendRow(out, line);
    } else {
      if (open) {
        out += "##/\r\n";
        open = false;
      }
      out.append(line);
      out += "\r\n";
    }
  }
  if (open) out += "##/\r\n";
  return out;
}

}  // namespace qm
