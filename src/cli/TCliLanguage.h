#pragma once
#include <memory>
#include <string>
#include <vector>

namespace qm {

class TIdiomaCaptions;

// The language of quillmar-cli's messages: the one given, else the one the
// window chose, else Portuguese. Holds the translator while the program runs.
class TCliLanguage {
 public:
  TCliLanguage();
  ~TCliLanguage();
  TCliLanguage(const TCliLanguage&) = delete;
  TCliLanguage& operator=(const TCliLanguage&) = delete;

  // `code` empty: the window's choice. A code with no language folder is a
  // usage error naming the codes there are.
  void choose(const std::string& code);
  // The codes there are: the folders of the language root, and Portuguese,
  // which needs none.
  static std::vector<std::string> codes();

 private:
  std::unique_ptr<TIdiomaCaptions> FCaptions;
};

}  // namespace qm
