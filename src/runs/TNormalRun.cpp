#include "runs/TNormalRun.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/TRunStopped.h"
#include "engine/formats/TDocumentConversion.h"

namespace qm {

namespace {

// What every way out of the run leaves: the rows reset, the LibreOffice
// session ended (its profile and work files gone), the output window
// showing the folder as it is.
struct TNormalEnd {
  TConvert& engine;
  TMeuProgress& etapa;
  TRunHost* host;
  ~TNormalEnd() {
    engine.gProgresso1.Zerar();
    etapa.ConfigMarquee(false);
    etapa.Zerar();
    engine.endDocumentConversions();
    if (host) host->refreshOutputWindow();
  }
};

}  // namespace

void TNormalRun::processarNormal() {
  TMemoLog& log = FServices.log;
  iniciar();
  const TNormalEnd fim{gconvert, FEtapa, FServices.host};
  FEtapa.Zerar();

  log.LogAdd(lcRoxo, t("Iniciando o processamento..."));
  log.LogAdd(lcImportante, t("Pasta de destino: ") + FPastaSaida.string());
  log.LogLinha();
  if (FServices.host) FServices.host->openOutputWindow(FPastaSaida);
  const std::string gerando = t("Gerando arquivos de saída no formato ") + FOptions.formato;
  log.LogAdd(lcRoxo, gerando);
  FEtapa.setTexto(gerando);
  if (FServices.host) FServices.host->bringWizardToFront();

  // Told ahead, the engine converts the sources LibreOffice takes alike in one start.
  gconvert.planDocumentConversions(FOptions.arquivos, FOptions.formato);
  FEtapa.ConfigMaxValue(static_cast<int>(FOptions.arquivos.size()));
  for (const std::string& arquivo : FOptions.arquivos) {
    if (gconvert.gParar) {
      // Noticed here, the request is cleared; what was converted stays.
      gconvert.gParar = false;
      markStopped();
      return;
    }
    converter(arquivo);
    atualizarJanelaSaida();
  }

  gconvert.gProgresso1.Zerar();
  FEtapa.Zerar();
  atualizarDescricao(t("Conversão de ") + std::to_string(FOptions.arquivos.size()) + t(" arquivos para ") +
                     FOptions.formato);
  log.LogAdd(lcImportante, t("Processamento total concluído"));
  if (FServices.host) FServices.host->showInformation(t("Fim"), 1);
}

void TNormalRun::converter(const std::string& arquivo) {
  TMemoLog& log = FServices.log;
  const std::string nome(text::lastComponent(arquivo));
  FEtapa.Step("", 1);
  FEtapa.setTexto(t("Processando arquivo ") + nome);
  const std::string extensao = gconvert.GetFileExtension(arquivo);
  if (extensao.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(arquivo, ec)) {
      // Not a type without a conversion: a file that is not there.
      log.LogAdd(lcErro, t("O arquivo ") + arquivo + t(" não foi encontrado"));
      return;
    }
  }
  const std::optional<TDocumentConversion::TKind> kind =
      TDocumentConversion::kindOf(gconvert.formats(), extensao);
  if (!kind) {
    log.LogAdd(lcErro, nome + t(": no modo NORMAL não há conversão de ") + extensao + t(" para ") +
                           FOptions.formato + t(". Tente a opção de dados estruturados"));
    return;
  }
  std::string saida;
  try {
    using K = TDocumentConversion::TKind;
    switch (*kind) {
      case K::excel: saida = gconvert.ExcelTo(arquivo, FPastaSaida, FOptions.formato, false); break;
      case K::word: saida = gconvert.WordTo(arquivo, FPastaSaida, FOptions.formato); break;
      case K::pdf: saida = gconvert.PDFTo(arquivo, FPastaSaida, FOptions.formato); break;
      case K::html: saida = gconvert.HTMLTo(arquivo, FPastaSaida, FOptions.formato); break;
      case K::xml: saida = gconvert.XMLTo(arquivo, FPastaSaida, FOptions.formato); break;
    }
  } catch (const TRunStopped&) {
    throw;
  } catch (const std::exception& e) {
    // The run ends here; the log keeps which source failed, and why.
    const std::string why = e.what();
    log.LogAdd(lcErro, why.find(arquivo) != std::string::npos ? why : "\"" + arquivo + "\": " + why);
    throw;
  }
  // A refused type is told by the conversion and wrote nothing: no success to tell.
  if (!saida.empty()) log.LogAdd(lcSucesso, nome + t(": Convertido para ") + FOptions.formato);
}

}  // namespace qm
