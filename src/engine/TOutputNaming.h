#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// The shared pieces of output naming: the default time stamp, the masks of
// split pieces, the cleaner of table names and the first-free-name rule.
class TOutputNaming {
 public:
  // "yyyy-mm-dd_hh-nn-ss" of the given local time (now when 0).
  static std::string GetTimestamp(std::time_t when = 0);
  static std::string ComporNomeArquivo(std::string_view Template, const std::tm& DataHora, int qtd, int ii);
  static std::string MakeValidFileName(std::string_view aName, std::size_t maxLength);
  // Names reserved by files still being written count as taken: they exist.
  static std::filesystem::path GetUniqueFileName(const std::filesystem::path& aFileName);

  // "dir/base_name.ext": the first name of that family, whether taken or not.
  static std::filesystem::path tablePath(const std::filesystem::path& dir, std::string_view base,
                                         std::string_view name, std::string_view ext);
  // "dir/base_name.ext", then "dir/base_name(2).ext", ... : the first that does not exist.
  static std::filesystem::path freeTablePath(const std::filesystem::path& dir, std::string_view base,
                                             std::string_view name, std::string_view ext);
  // Directory part of a path ("." when none) and last component without its extension.
  static std::filesystem::path directoryOf(std::string_view path);
  static std::string baseNameOf(std::string_view path);
  static bool exists(const std::filesystem::path& p);
};

}  // namespace qm
