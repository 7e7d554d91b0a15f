/*
 * Keeps one window's settings as string values in an ordered JSON object, and moves them to and
 * from a file under the application data folder. SaveValue and GetValue work only on the object in
 * memory. Commit writes the whole object to the file and LoadFile replaces the whole object from
 * it. Both send the caller's name through resolve first.
 */
#include "core/TFormConfig.h"

#include <fstream>
#include <stdexcept>

#include "core/AppDataPath.h"
#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"

namespace qm {

std::filesystem::path TFormConfig::resolve(const std::string& FileName) {
  const std::filesystem::path data = GetAppDataPath();
  // If the data folder path appears anywhere in the name, the name is used as it stands, so a path
  // already built from that folder is not joined to it a second time.
  if (FileName.find(data.string()) != std::string::npos) return FileName;
  return data / FileName;
}

void TFormConfig::SaveValue(std::string_view aKey, std::string_view AValue) {
  if (aKey.empty()) return;
  std::string key(aKey);
  // Erasing before the insert moves a key that is saved again to the end of the ordered object, so
  // the file lists keys in the order they were last saved.
  FConfigValues.erase(key);
  FConfigValues[key] = std::string(AValue);
}

std::string TFormConfig::GetValue(std::string_view aKey) const {
  auto it = FConfigValues.find(std::string(aKey));
  // A missing key and a non-string value, such as a number in a hand-edited file, both give an
  // empty string.
  if (it == FConfigValues.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

void TFormConfig::Commit(const std::string& FileName) const {
  if (FileName.empty()) throw std::runtime_error(t("O nome do arquivo não pode ser vazio."));
  // The file is truncated and rewritten whole: a UTF-8 byte-order mark, then the object on one
  // line with no indentation.
  std::ofstream out(resolve(FileName), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write " + resolve(FileName).string());
  // ensure_ascii writes every character outside ASCII as a \u escape.
  out << "\xEF\xBB\xBF" << FConfigValues.dump(-1, ' ', true);
}

bool TFormConfig::LoadFile(const std::string& FileName) {
  if (FileName.empty()) throw std::runtime_error(t("O nome do arquivo não pode ser vazio."));
  auto path = resolve(FileName);
  std::error_code ec;
  // A missing file returns false and leaves the current values untouched. The error code keeps a
  // failed check from throwing; that case is also reported as false.
  if (!std::filesystem::exists(path, ec)) return false;
  std::string text = TFileText(path).LoadContent();
  // With exceptions turned off, bad input gives a discarded value instead of throwing.
  auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // The values are emptied before throwing, so a caller that catches the error goes on with no
    // settings rather than stale ones.
    ClearValues();
    throw std::runtime_error(t("Erro ao carregar o arquivo de configuração. O JSON é inválido."));
  }
  FConfigValues = std::move(parsed);
  return true;
}

}  // namespace qm
