#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm {

// Key/value settings of one window, kept in a JSON file in the data folder.
// This is the data side; the window side applies values to named controls.
class TFormConfig {
 public:
  void ClearValues() { FConfigValues = nlohmann::ordered_json::object(); }
  void SaveValue(std::string_view aKey, std::string_view AValue);
  std::string GetValue(std::string_view aKey) const;
  void Commit(const std::string& FileName) const;
  // Reads the file into memory; false when it does not exist.
  bool LoadFile(const std::string& FileName);

  const nlohmann::ordered_json& values() const { return FConfigValues; }
  // Where a file name given by a caller lives.
  static std::filesystem::path resolve(const std::string& FileName);

 private:
  nlohmann::ordered_json FConfigValues = nlohmann::ordered_json::object();
};

}  // namespace qm
