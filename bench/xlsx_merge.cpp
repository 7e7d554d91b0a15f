// Merges workbooks into one through the engine, as a merge run does:
//   quillmar-bench-xlsx-merge DEST SOURCE...
// Prints the path written; exits 1 with the error on failure.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/TConvert.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quillmar-bench-xlsx-merge DEST SOURCE...\n");
    return 2;
  }
  std::string list;
  for (int i = 2; i < argc; ++i) list += std::string(argv[i]) + "\r\n";
  qm::TConvert conv;
  std::string written;
  conv.gOnFileWritten = [&](const std::filesystem::path& p) { written = p.string(); };
  try {
    conv.MergeExcelFiles(list, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%s\n", written.c_str());
  return 0;
}
