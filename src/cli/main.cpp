#include <clocale>
#include <malloc.h>
#include <string>
#include <vector>

#include "cli/CliApp.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A run holds a few texts of tens of megabytes at a time; keeping freed
  // memory in the heap lets the next one reuse it instead of faulting in
  // fresh pages from the kernel.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<std::string> args(argv + 1, argv + argc);
  return qm::CliApp().run(args);
}
