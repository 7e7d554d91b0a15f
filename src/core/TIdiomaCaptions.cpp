/*
 * Loads one language's captions.txt into a table of lines and case-folded keys, looks messages up
 * in that table, and writes it back. SetIdioma builds a new table and publishes it atomically.
 * t(), salvar(), Idioma() and LangFolder() each take one snapshot of the table and use only that
 * snapshot. A process-wide pointer set by setCurrent feeds the free function t(), which returns
 * the text unchanged when no translator is set.
 */
#include "core/TIdiomaCaptions.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "core/TextUtils.h"

namespace qm {

namespace {
std::atomic<const TIdiomaCaptions*> gCurrent{nullptr};

std::filesystem::path executableDir() {
  char buf[4096];
  // readlink adds no terminator, so the returned length n builds the string. A failure gives an
  // empty path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path();
}
}  // namespace

TIdiomaCaptions::TIdiomaCaptions(std::filesystem::path langRoot, std::string idioma) : FLangRoot(std::move(langRoot)) {
  SetIdioma(idioma);
}

std::filesystem::path TIdiomaCaptions::defaultLangRoot() {
  auto dir = executableDir();
  std::error_code ec;
  if (!dir.empty() && std::filesystem::is_directory(dir / "lang", ec)) return dir / "lang";
  // When the executable folder is unknown, dir is empty and this gives a relative
  // "share/quillmar/lang" path.
  return dir.parent_path() / "share" / "quillmar" / "lang";
}

void TIdiomaCaptions::SetIdioma(const std::string& Value) {
  // A code is one folder name: anything that could leave the lang folder is refused.
  if (Value.empty() || Value == "." || Value == ".." || Value.find_first_of("/\\:*?\"<>|") != std::string::npos ||
      Value.find('\0') != std::string::npos)
    throw std::invalid_argument("Invalid language code: " + Value);
  auto nova = std::make_shared<TTabela>();
  nova->idioma = Value;
  nova->langFolder = FLangRoot / Value;
  // A missing or unreadable file leaves lista empty, and t() then returns every text unchanged.
  if (std::ifstream in(nova->langFolder / "captions.txt", std::ios::binary); in) {
    std::stringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    std::string_view body(data);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    text::TLineReader r(body);
    std::string_view line;
    while (r.next(line)) {
      nova->lista.emplace_back(line);
      std::size_t eq = line.find('=');
      // Lines without "=" keep a key no text can have, so indexes stay aligned.
      nova->chaves.push_back(eq == std::string_view::npos ? std::string("\n") : text::lowerUtf8(line.substr(0, eq)));
    }
  }
  // Built apart, then put in place whole: a reader keeps the table it took.
  FTabela.store(std::move(nova), std::memory_order_release);
}

std::string TIdiomaCaptions::encode(std::string_view texto) {
  // Example: "a=b" followed by CRLF encodes to "a/#-b/#13". A single quote is doubled, as in
  // "it's" to "it''s".
  std::string s = text::replaceAll(texto, "\r\n", "/#13");
  s = text::replaceAll(s, "\t", "/#9");
  s = text::replaceAll(s, "=", "/#-");
  s = text::replaceAll(s, "'", "''");
  // Only one blank at each end is marked: "  x" becomes "#__ x".
  if (!s.empty() && s.front() == ' ') s = "#__" + s.substr(1);
  if (!s.empty() && s.back() == ' ') s = s.substr(0, s.size() - 1) + "#__";
  return s;
}

std::string TIdiomaCaptions::decode(std::string_view valor) {
  std::string s = text::replaceAll(valor, "/#13", "\r\n");
  s = text::replaceAll(s, "/#9", "\t");
  s = text::replaceAll(s, "/#-", "=");
  s = text::replaceAll(s, "''", "'");
  // This runs after the quote step, so the quotes and the "#__" markers that encode added are both
  // turned back.
  s = text::replaceAll(s, "#__", " ");
  return s;
}

std::string TIdiomaCaptions::t(std::string_view texto) const {
  const std::shared_ptr<const TTabela> tab = tabela();
  if (tab->lista.empty()) return std::string(texto);
  // The text is encoded and then lower-cased, the same form as chaves, so the match ignores case.
  // The scan is linear, and the first matching line wins when keys repeat.
  const std::string key = text::lowerUtf8(encode(texto));
  for (std::size_t i = 0; i < tab->lista.size(); ++i) {
    if (tab->chaves[i] != key) continue;
    const std::string& line = tab->lista[i];
    std::size_t eq = line.find('=');
    // The value is whatever follows the first "=". An empty value falls back to the untranslated
    // text.
    std::string value = decode(std::string_view(line).substr(eq + 1));
    return value.empty() ? std::string(texto) : value;
  }
  return std::string(texto);
}

void TIdiomaCaptions::salvar() const {
  const std::shared_ptr<const TTabela> tab = tabela();
  // The folder is created when it is missing. The file gets a byte-order mark, then each line of
  // the snapshot ended by CRLF.
  std::filesystem::create_directories(tab->langFolder);
  std::ofstream out(tab->langFolder / "captions.txt", std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write " + (tab->langFolder / "captions.txt").string());
  out << "\xEF\xBB\xBF";
  for (const auto& l : tab->lista) out << l << "\r\n";
}

// Only a raw pointer is stored; nothing here keeps the translator alive, so it must outlive its
// time as current.
void TIdiomaCaptions::setCurrent(const TIdiomaCaptions* c) { gCurrent.store(c); }
const TIdiomaCaptions* TIdiomaCaptions::current() { return gCurrent.load(); }

std::string t(std::string_view texto) {
  const TIdiomaCaptions* c = TIdiomaCaptions::current();
  return c ? c->t(texto) : std::string(texto);
}

}  // namespace qm
