/*
 * Reads a Word document's text for the engine. A file that already is a zip package is opened
 * directly; otherwise, when conversion is asked for, LibreOffice first writes a .docx into a
 * temporary folder. Progress, the stop flag and the log all come from the read context, and a
 * failure is either logged with an empty result or rethrown.
 */
#include "engine/formats/document/TWordText.h"

#include <fstream>
#include <optional>

#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TMeuProgress.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/document/TWordDocument.h"
#include "outside/TLibreOffice.h"
#include "outside/TTempFolder.h"

namespace qm {

namespace {

bool stopRequested(const TReadContext& ctx) { return ctx.stop && ctx.stop->load(); }

// A file that is a zip package: a .doc that holds the .docx format (as
// Word's save-as without a format writes it) needs no conversion.
bool isZipPackage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  // A file that cannot be opened or is shorter than four bytes counts as no package, so
  // readConverted sends it to LibreOffice.
  return in.gcount() == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == '\x03' && head[3] == '\x04';
}

std::string readWord(const std::string& path, TReadContext& ctx, bool converter) {
  if (ctx.progress) {
    ctx.progress->Zerar();
    ctx.progress->setTexto(t("Abrindo arquivo do Word..."));
    ctx.progress->ConfigMaxValue(1);
    ctx.progress->Step("", 1);
  }
  if (stopRequested(ctx)) return {};
  std::string texto;
  try {
    std::optional<TTempFolder> work;
    std::filesystem::path docx = path;
    // The temporary folder lives in `work` only within the try block, so it is destroyed on any
    // return or throw from here.
    if (converter && !isZipPackage(path)) {
      work.emplace("quillmar-doc");
      const TFormatCatalogue& formats = TFormatCatalogue::standard();
      docx = TLibreOffice::convert(path, formats.convertTo(*formats.find(".docx"), TOfficeModule::writer),
                                   work->path(), ctx.stop);
      if (docx.empty()) return {};  // stopped while LibreOffice worked
    }
    // Passing `path` as the name makes errors name the user's file, not the converted copy.
    TWordDocument doc(docx, path);
    texto = doc.text(ctx.progress, ctx.stop);
  } catch (const std::exception& e) {
    if (!ctx.log) throw;
    ctx.log->LogAdd(lcErro, t("Erro: ") + e.what());
    texto.clear();
  }
  if (ctx.progress) ctx.progress->ConfigMarquee(false);
  return texto;
}

}  // namespace

// Never converts, so a non-package file fails in TWordDocument.
std::string TWordText::read(const std::string& path, TReadContext& ctx) { return readWord(path, ctx, false); }

std::string TWordText::readConverted(const std::string& path, TReadContext& ctx) {
  return readWord(path, ctx, true);
}

}  // namespace qm
