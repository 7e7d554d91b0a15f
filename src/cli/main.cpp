#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "cli/TCliApp.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Past a file-size limit a write fails (EFBIG) and is told like a full
  // disk, instead of the signal ending the program with its files half written.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return qm::TCliApp().run(args);
}
