/*
 * Prints the recorded projects as tab-separated lines, one per project, in the order
 * ApplyCustomFilterProjetos returns them.
 */
#include "cli/TProjectsCommand.h"

#include <cstdio>

#include "store/TDatabase.h"

namespace qm {

const char* TProjectsCommand::help() const {
  return "Usage: quillmar-cli projects [--filter TEXT] [--lang CODE]\n"
         "\n"
         "Lists the projects (id, date, name, description, separated by tabs), newest first.\n"
         "  --filter TEXT  only projects whose name or description holds one of the terms\n";
}

int TProjectsCommand::run(const TCliOptions& o) {
  if (!o.positional().empty()) throw TUsageError("projects takes no FILE");
  chooseLanguage(o);
  // One project per line: tabs and line breaks inside a field would break the columns.
  auto clean = [](std::string s) {
    for (char& c : s)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
  };
  // Opening the database and reading the list share one try. Any exception prints its message and
  // returns the error status, and lines already printed stay on standard output.
  try {
    TDatabase db;
    db.abrirBD();
    // An absent --filter is passed as the empty string.
    for (const auto& p : db.ApplyCustomFilterProjetos(o.value("--filter").value_or("")))
      std::printf("%lld\t%s\t%s\t%s\n", p.id_projeto, clean(p.data_cadastro).c_str(), clean(p.nome).c_str(),
                  clean(p.descricao).c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return exitStatus(true);
  }
  return exitStatus(false);
}

}  // namespace qm
