#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/TMeuProgress.h"
#include "engine/TConvert.h"
#include "engine/formats/TFormatCatalogue.h"

namespace qm {

class TMemoLog;

// The text side of the saved lists window: loads the content of dropped
// files, reduces a text to the e-mail addresses it holds and removes lines
// whose address was already seen. One instance per window.
class TMemoUtils {
 public:
  // `formats`, which must outlive it, says how each type of file is read.
  explicit TMemoUtils(TMemoLog* log = nullptr, const TFormatCatalogue& formats = TFormatCatalogue::standard());

  TConvert gConvert;  // its readers load PDF, HTML, Excel and Word files
  // The stop request, set from outside and cleared by the operation that
  // notices it. It is the converter's own, so that a stop also ends a PDF
  // tool that is running.
  std::atomic<bool>& gParar;
  int gTotalRepetidos = 0;  // lines removed by the last RemoverEmailsRepetidos
  TMeuProgress gProgresso;
  TMemoLog* gLog = nullptr;

  // Every address of the text in order of appearance, repeats included,
  // each followed by a line break; nothing when there is none.
  static std::string ExtractEmails(std::string_view aTexto);
  // The lines of the text without those whose first address (letter case
  // ignored) an earlier line already had; lines without an address stay.
  // Stopped, the lines not yet looked at follow unchanged.
  std::string RemoverEmailsRepetidos(std::string_view aTexto);
  // Appends the content of each file, one after the other, to `aMemo` as
  // new lines, read as the format catalogue's entry of its type says; the
  // path itself for a type the catalogue does not read. Missing files are
  // skipped. A reader's error ends the whole load.
  void exibirDadosDrag(std::string& aMemo, const std::vector<std::string>& aArquivos);
  // The same for a text of paths, one a line, as a drop gives them.
  void exibirDadosDrag(std::string& aMemo, std::string_view aArquivos);

 private:
  void log(int cor, const std::string& texto);
  void logLinha();
  void logOK();
  // Clears a stop request and tells it; false when there was none.
  bool interrompido();
};

}  // namespace qm
