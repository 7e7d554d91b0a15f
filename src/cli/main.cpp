#include <clocale>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "outside/TTempFolder.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Work folders of runs that were killed before they could remove them.
  qm::TTempFolder::sweepLeftovers();
  std::vector<std::string> args(argv + 1, argv + argc);
  return qm::CliApp().run(args);
}
