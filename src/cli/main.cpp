#include <clocale>
#include <malloc.h>
#include <string>
#include <vector>

#include "cli/CliApp.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Big texts get pages of their own, given back to the system the moment
  // they are freed (the merge frees each source as it goes); smaller blocks
  // stay in the heap for reuse.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Sources read on a second thread allocate from the same heap, so their
  // freed memory is reused too.
  mallopt(M_ARENA_MAX, 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  return qm::CliApp().run(args);
}
