/*
 * Picks the language of the command-line messages and installs its translator as the current one.
 * The choice is an explicit code checked against codes(), else the lang saved in the window's
 * settings file, else Portuguese. FCaptions owns the translator, and the destructor unregisters
 * it, so this object must outlive every translated message.
 */
#include "cli/TCliLanguage.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "cli/TCliOptions.h"
#include "core/TFormConfig.h"
#include "core/TIdiomaCaptions.h"

namespace qm {

namespace {
constexpr const char* kPortuguese = "pt-br";
}

TCliLanguage::TCliLanguage() = default;
// Clears the current translator only if choose() installed one, so no global pointer is left
// dangling.
TCliLanguage::~TCliLanguage() {
  if (FCaptions) TIdiomaCaptions::setCurrent(nullptr);
}

std::vector<std::string> TCliLanguage::codes() {
  std::vector<std::string> list{kPortuguese};
  std::error_code ec;
  // A missing or unreadable root sets ec and yields an empty loop, so the list is then just
  // Portuguese.
  for (const auto& e : std::filesystem::directory_iterator(TIdiomaCaptions::defaultLangRoot(), ec)) {
    std::error_code ed;
    if (!e.is_directory(ed)) continue;
    const std::string name = e.path().filename().string();
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  }
  std::sort(list.begin(), list.end());
  return list;
}

void TCliLanguage::choose(const std::string& code) {
  std::string lang = code;
  if (!code.empty()) {
    const std::vector<std::string> known = codes();
    if (std::find(known.begin(), known.end(), code) == known.end()) {
      std::string list;
      for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
      throw TUsageError("unknown language code '" + code + "' (there are: " + list + ")");
    }
  } else {
    try {
      TFormConfig cfg;
      if (cfg.LoadFile("frmprincipal.json")) lang = cfg.GetValue("lang");
    } catch (const std::exception&) {
      // A damaged settings file must not stop a conversion; messages stay in Portuguese.
    }
  }
  if (lang.empty()) lang = kPortuguese;
  try {
    FCaptions = std::make_unique<TIdiomaCaptions>(TIdiomaCaptions::defaultLangRoot(), lang);
  } catch (const std::invalid_argument&) {
    // The window's choice is no code at all: messages stay in Portuguese.
    FCaptions = std::make_unique<TIdiomaCaptions>(TIdiomaCaptions::defaultLangRoot(), kPortuguese);
  }
  TIdiomaCaptions::setCurrent(FCaptions.get());
}

}  // namespace qm
