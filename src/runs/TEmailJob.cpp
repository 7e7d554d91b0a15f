/*
 * Runs the e-mail extraction: loads the listed files through its own TMemoUtils, which reports to
 * the run's log and views, then scans the loaded text for addresses and, when asked, drops
 * repeated ones.
 */
#include "runs/TEmailJob.h"

#include <filesystem>

#include "core/TIdiomaCaptions.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"

namespace qm {

TEmailJob::TEmailJob(TRunServices services, TEmailJobOptions options)
    : TJob(services), FOptions(std::move(options)), FMemo(&FServices.log) {
  // Both rows start with a maximum of 1; the loading sets its own.
  FMemo.gProgresso.ConfigAll(FServices.stageView, 1, false);
  FMemo.gConvert.gProgresso1.ConfigAll(FServices.engineView, 1, false);
  FMemo.gConvert.gProgresso1.gInativo = false;
}

void TEmailJob::execute() {
  TMemoLog& log = FServices.log;
  FEmails.clear();
  if (FOptions.missingIsError) {
    for (const std::string& f : FOptions.arquivos) {
      std::error_code ec;
      const std::string path(text::trim(f));
      // The missing file is only logged; the load that follows skips it.
      if (!std::filesystem::exists(path, ec)) log.LogAdd(lcErro, t("O arquivo ") + path + t(" não foi encontrado"));
    }
  }
  std::string content;
  try {
    FMemo.exibirDadosDrag(content, FOptions.arquivos);
  } catch (const std::exception& e) {
    // The loading ends at the file that failed; what it loaded before stays.
    log.LogExtraFALHA();
    log.LogAdd(lcErro, e.what());
  }
  FEmails = TMemoUtils::ExtractEmails(content);
  // Releases the loaded text before the repeat removal builds its own copy.
  std::string().swap(content);
  if (FOptions.unique) FEmails = FMemo.RemoverEmailsRepetidos(FEmails);
}

}  // namespace qm
