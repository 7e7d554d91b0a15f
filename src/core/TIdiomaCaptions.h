#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Message translator: looks up the Portuguese text of a message in the
// "captions.txt" of the active language and returns its translation.
class TIdiomaCaptions {
 public:
  // langRoot is the "lang" folder that holds one subfolder per language code.
  explicit TIdiomaCaptions(std::filesystem::path langRoot = defaultLangRoot(), std::string idioma = "pt-br");

  const std::string& Idioma() const { return FIdioma; }
  void SetIdioma(const std::string& Value);
  const std::filesystem::path& LangFolder() const { return FLangFolder; }

  std::string t(std::string_view texto) const;
  void salvar() const;

  // Key form of a text, and the text of a stored value.
  static std::string encode(std::string_view texto);
  static std::string decode(std::string_view valor);

  // "lang" beside the executable when present, else the installed share folder.
  static std::filesystem::path defaultLangRoot();

  // The translator every fixed message passes through; null means untranslated.
  static void setCurrent(const TIdiomaCaptions* c);
  static const TIdiomaCaptions* current();

 private:
  std::filesystem::path FLangRoot;
  std::string FIdioma;
  std::filesystem::path FLangFolder;
  std::vector<std::string> FLista;
  std::vector<std::string> FChaves;  // key of each line, case-folded, for the lookup
};

// Translate a fixed text with the current translator.
std::string t(std::string_view texto);

}  // namespace qm
