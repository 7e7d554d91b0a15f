#include "cli/TTerminalFrontEnd.h"

#include <cstdio>
#include <filesystem>

#include "cli/TCliCommand.h"
#include "cli/TStopSignals.h"
#include "core/TIdiomaCaptions.h"

namespace qm {

namespace {

// Sends every written file to standard output as it lands.
void printWritten(const std::filesystem::path& p) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(p, ec);
  std::fprintf(stdout, "%s\n", (ec ? p : abs).c_str());
  std::fflush(stdout);
}

}  // namespace

TTerminalFrontEnd::TTerminalFrontEnd(bool quiet) : FTerminal(stderr, quiet), FLog(&FTerminal) {}

TRunServices TTerminalFrontEnd::services() {
  return TRunServices{FLog, FDb, &FHost, &FTerminal.row(0), &FTerminal.row(1), &FTerminal.row(2), printWritten};
}

int TTerminalFrontEnd::run(TJob& job, bool recordsProject) {
  FResult = TJobResult{};
  {
    TStopSignals signals(job.stopFlag());
    try {
      if (recordsProject) {
        FDb.onSchemaMessage = [&](const std::string& m) { FLog.LogAdd(lcErro, m); };
        FDb.abrirBD();
      }
      FResult = job.run();
    } catch (const std::exception& e) {
      FResult.failure = e.what();
    }
  }
  FTerminal.finish();
  if (!FResult.failure.empty())
    std::fprintf(stderr, "%s%s\n", t("Erro no processamento: ").c_str(), FResult.failure.c_str());
  // A job goes on past a file it could not read or write; a script must
  // still learn that something is missing.
  if (FLog.errorCount() > FResult.errors) FResult.errors = FLog.errorCount();
  return TCliCommand::exitStatus(FResult);
}

}  // namespace qm
