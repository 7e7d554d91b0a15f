#pragma once
#include <memory>
#include <string>
#include <vector>

namespace qm {

class TIdiomaCaptions;
class TConvert;

// quillmar-cli: the headless front end over the same runs as the window.
class CliApp {
 public:
  CliApp();
  ~CliApp();
  int run(const std::vector<std::string>& args);
  // Messages in the language given, else the one the window chose, else Portuguese.
  void chooseLanguage(const std::string& code);

 private:
  int convert(const std::vector<std::string>& args);
  int split(const std::vector<std::string>& args);
  int read(const std::vector<std::string>& args);
  int projects(const std::vector<std::string>& args);

  std::unique_ptr<TIdiomaCaptions> FCaptions;
};

}  // namespace qm
