#include <clocale>
#include <malloc.h>
#include <string>
#include <vector>

#include "cli/CliApp.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Big texts live in the heap and stay there when freed: the merge frees
  // each source as it goes and its output pieces reuse that memory instead
  // of faulting in fresh pages. Sources read on a second thread allocate
  // from the same heap, so their memory is reused too.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_ARENA_MAX, 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  return qm::CliApp().run(args);
}
