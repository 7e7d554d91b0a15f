#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "cli/TCliApp.h"
#include "outside/TTempFolder.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Past a file-size limit a write fails (EFBIG) and is told like a full
  // disk, instead of the signal ending the program with its files half written.
  std::signal(SIGXFSZ, SIG_IGN);
  // Work folders of runs that were killed before they could remove them.
  qm::TTempFolder::sweepLeftovers();
  std::vector<std::string> args(argv + 1, argv + argc);
  return qm::TCliApp().run(args);
}
