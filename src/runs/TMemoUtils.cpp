/*
 * Loads files' text for the lists window and filters e-mail addresses, reporting through an
 * optional log and a progress row. The stop flag is the converter's own, and each operation tests
 * it through interrompido(), which clears it, so a stop ends only the operation that notices it.
 */
#include "runs/TMemoUtils.h"

#include <filesystem>
#include <unordered_set>

#include "core/TIdiomaCaptions.h"
#include "core/TLogColor.h"
#include "core/TMemoLog.h"
#include "core/TextUtils.h"
#include "engine/TEmailScanner.h"

namespace qm {

TMemoUtils::TMemoUtils(TMemoLog* log, const TFormatCatalogue& formats)
    : gConvert(formats), gParar(gConvert.gParar), gLog(log) {
  // The converter's readers log to the same place as this object.
  gConvert.gLog = log;
}

void TMemoUtils::log(int cor, const std::string& texto) {
  if (gLog) gLog->LogAdd(cor, texto);
}
void TMemoUtils::logLinha() {
  if (gLog) gLog->LogLinha();
}
void TMemoUtils::logOK() {
  if (gLog) gLog->LogExtraOK();
}

bool TMemoUtils::interrompido() {
  if (!gParar.load()) return false;
  gParar = false;
  log(lcErro, t("Processamento interrompido!"));
  return true;
}

std::string TMemoUtils::ExtractEmails(std::string_view aTexto) { return TEmailScanner::ExtractEmails(aTexto); }

std::string TMemoUtils::RemoverEmailsRepetidos(std::string_view aTexto) {
  gTotalRepetidos = 0;
  logLinha();
  log(lcImportante, t("Removendo e-mails repetidos (case-insensitive)..."));
  gProgresso.Zerar();
  // Progress counts lines; it steps by 10 on every tenth line.
  gProgresso.ConfigMaxValue(static_cast<int>(text::countLines(aTexto)));

  std::string out;
  out.reserve(aTexto.size() + aTexto.size() / 32);
  // Addresses are ASCII, so folding ASCII letters compares them ordinally
  // without regard to letter case.
  std::unordered_set<std::string> vistos;
  text::TLineReader lines(aTexto);
  std::string_view line;
  std::size_t contadas = 0;
  bool parou = false;
  while (lines.next(line)) {
    if (interrompido()) {
      parou = true;
      // Nothing is lost: the lines not looked at follow as they are.
      out.append(line);
      out += "\r\n";
      while (lines.next(line)) {
        out.append(line);
        out += "\r\n";
      }
      break;
    }
    if (++contadas % 10 == 0) gProgresso.Step(t("Removendo repetidos (") + std::to_string(gTotalRepetidos) + ")", 10);
    std::string_view primeiro;
    if (TEmailScanner(line).next(primeiro) && !vistos.insert(text::lowerAscii(primeiro)).second) {
      ++gTotalRepetidos;
      continue;
    }
    out.append(line);
    out += "\r\n";
  }
  // A stopped removal is not marked done.
  if (!parou) logOK();
  // Logged even when stopped, with the count reached so far.
  log(lcPreto, t("Repetidos (case-insensitive): ") + std::to_string(gTotalRepetidos));
  return out;
}

void TMemoUtils::exibirDadosDrag(std::string& aMemo, std::string_view aArquivos) {
  std::vector<std::string> caminhos;
  text::TLineReader lines(aArquivos);
  std::string_view line;
  while (lines.next(line)) caminhos.emplace_back(line);
  exibirDadosDrag(aMemo, caminhos);
}

void TMemoUtils::exibirDadosDrag(std::string& aMemo, const std::vector<std::string>& aArquivos) {
  gProgresso.Zerar();
  gProgresso.ConfigMaxValue(static_cast<int>(aArquivos.size()));
  for (const std::string& linha : aArquivos) {
    // A stop keeps what was already appended to aMemo.
    if (interrompido()) return;
    const std::string caminho(text::trim(linha));
    const std::string nome(text::lastComponent(caminho));
    gProgresso.Step(t("Processando arquivo ") + nome, 1);
    const std::string ext =
        std::string(text::trim(text::lowerUtf8(std::filesystem::path(caminho).extension().string())));
    std::error_code ec;
    // A missing or empty path is skipped without a log line, after its progress step.
    if (caminho.empty() || !std::filesystem::exists(caminho, ec)) continue;

    std::string conteudo;
    const TFormat* format = gConvert.formats().find(ext);
    if (format && format->email.read) {
      logLinha();
      log(lcImportante, t(format->email.notice) + nome + ")");
      conteudo = format->email.read(gConvert, caminho);
      // A stop that ended the reading leaves nothing of this file to show.
      if (interrompido()) return;
    } else {
      log(lcErro, t("Formato incompatível: ") + nome);
      conteudo = caminho;
    }
    log(lcCinza, t("Exibindo lista de dados..."));
    // Starts each file on its own line: "a" followed by "b" gives "a\r\nb\r\n".
    if (!aMemo.empty() && aMemo.back() != '\n' && aMemo.back() != '\r') aMemo += "\r\n";
    if (aMemo.empty()) aMemo = std::move(conteudo);
    else aMemo += conteudo;
    aMemo += "\r\n";
    logOK();
  }
}

}  // namespace qm
