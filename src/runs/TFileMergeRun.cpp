#include "runs/TFileMergeRun.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/TRunStopped.h"
#include "engine/formats/TFormatCatalogue.h"
#include "engine/formats/TMergeRule.h"

namespace qm {

namespace {

// What tells the three merges apart besides the engine call.
struct TMergeTexts {
  TMergeKind kind;
  const char* etapa;      // the stage row's text
  const char* descricao;  // the project description's ending, after the number of sources
};

constexpr TMergeTexts kMerges[] = {
    {TMergeKind::pdf, tn("Processando fusão de arquivos PDF"), tn(" em um PDF")},
    {TMergeKind::workbook, tn("Processando fusão de arquivos do Excel"), tn(" em um arquivo Excel (.xlsx)")},
    {TMergeKind::document, tn("Processando fusão de arquivos do Word"), tn(" em um arquivo Word (.docx)")},
};

const TMergeTexts* textsOf(const std::string& modo) {
  for (const TMergeTexts& m : kMerges)
    if (TMergeRule::mode(m.kind) == modo) return &m;
  return nullptr;
}

// The extension of the file a merge writes: that of the format it joins.
std::string extensionOf(const TFormatCatalogue& formats, TMergeKind kind) {
  for (const TFormat& f : formats.formats())
    if (f.merge == kind) return f.extension();
  return {};
}

}  // namespace

TFileMergeRun::TFileMergeRun(TConvert& engine, TRunServices services, TFileMergeRunOptions options)
    : TProcessingRun(engine, services), FOptions(std::move(options)) {
  const TMergeTexts* m = textsOf(FOptions.modo);
  FDestinoCompleto =
      m ? completarDestino(FOptions.destino, extensionOf(gconvert.formats(), m->kind)) : FOptions.destino;
}

std::string TFileMergeRun::completarDestino(const std::string& texto, const std::string& extensao) {
  if (text::lowerUtf8(texto).find(extensao) != std::string::npos) return texto;
  return texto + extensao;
}

void TFileMergeRun::processarMerge() {
  const TMergeTexts* m = textsOf(FOptions.modo);
  if (!m) throw std::invalid_argument("no file merge of the mode \"" + FOptions.modo + "\"");
  TMemoLog& log = FServices.log;
  const TFinalizacao fim{*this};

  gIdProjeto = 0;
  iniciar();
  // A folder that cannot be made fails the merge, which says why.
  std::error_code ec;
  std::filesystem::create_directories(FPastaSaida, ec);

  FEtapa.setTexto(t(m->etapa));
  FEtapa.Step("", 1);
  // The engine reports on the second row here.
  gconvert.gProgresso1.ConfigAll(FServices.stepView, 100, false);
  gconvert.gProgresso1.gInativo = false;

  if (FServices.host) {
    FServices.host->openOutputWindow(FPastaSaida);
    FServices.host->bringWizardToFront();
  }

  const std::filesystem::path destino = FPastaSaida / FDestinoCompleto;
  std::string lista;
  for (const std::string& a : FOptions.arquivos) lista += a + "\r\n";

  // Whatever ends the merge, the output window and the project are brought
  // up to date before the error ends the job.
  std::exception_ptr erro;
  try {
    // The name is one file inside the output folder: a name that would
    // reach another folder ("/", "..") is refused rather than followed.
    if (FDestinoCompleto.find('/') != std::string::npos || FDestinoCompleto.find('\0') != std::string::npos ||
        FDestinoCompleto == "." || FDestinoCompleto == ".." || FDestinoCompleto.empty())
      throw std::runtime_error(t("O nome do arquivo de destino não pode conter uma pasta: ") + FDestinoCompleto);
    switch (m->kind) {
      case TMergeKind::pdf:
        // The merge has told the log why it wrote nothing.
        if (!gconvert.MergePDFsWithQPDF(lista, destino, false))
          erro = std::make_exception_ptr(std::runtime_error(t("Falha ao mesclar os arquivos PDF.")));
        break;
      case TMergeKind::workbook:
        gconvert.MergeExcelFiles(lista, destino);
        break;
      case TMergeKind::document:
        gconvert.MergeWordFiles(lista, destino);
        break;
      case TMergeKind::none:
        break;
    }
  } catch (const TRunStopped&) {
    erro = std::current_exception();
  } catch (const std::exception& e) {
    log.LogAdd(lcErro, t("Falha na fusão dos arquivos em ") + FDestinoCompleto + ": " + e.what());
    erro = std::current_exception();
  }

  if (!erro) log.LogExtraOK();
  atualizarJanelaSaida();
  atualizarDescricao(t("Fusão de ") + std::to_string(FOptions.arquivos.size()) + t(m->descricao));
  log.LogAdd(lcRoxo, t("Processamento finalizado"));
  if (erro) std::rethrow_exception(erro);
}

}  // namespace qm
