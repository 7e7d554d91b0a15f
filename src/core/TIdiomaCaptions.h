#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Message translator: looks up the Portuguese text of a message in the
// "captions.txt" of the active language and returns its translation. A
// language once loaded is never changed: switching languages loads the new
// one apart and puts it in place whole, so a run on another thread may call
// t() meanwhile and gets a text of the one language or of the other.
class TIdiomaCaptions {
 public:
  // langRoot is the "lang" folder that holds one subfolder per language code.
  explicit TIdiomaCaptions(std::filesystem::path langRoot = defaultLangRoot(), std::string idioma = "pt-br");

  std::string Idioma() const { return tabela()->idioma; }
  void SetIdioma(const std::string& Value);
  std::filesystem::path LangFolder() const { return tabela()->langFolder; }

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
  // One language as loaded.
  struct TTabela {
    std::string idioma;
    std::filesystem::path langFolder;
    std::vector<std::string> lista;   // the lines of its file, in order
    std::vector<std::string> chaves;  // key of each line, case-folded, for the lookup
  };
  std::shared_ptr<const TTabela> tabela() const { return FTabela.load(std::memory_order_acquire); }

  const std::filesystem::path FLangRoot;
  std::atomic<std::shared_ptr<const TTabela>> FTabela;
};

// Translate a fixed text with the current translator.
std::string t(std::string_view texto);

}  // namespace qm

namespace qm {

// Marks a fixed text kept in a table or handed on, to be passed to t() where
// it is shown: it is a text the program asks to translate, like t("…").
constexpr const char* tn(const char* texto) { return texto; }

}  // namespace qm
