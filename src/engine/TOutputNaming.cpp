/*
 * Builds the names outputs are written under: a local time stamp, split-piece names from a mask,
 * table names cleared of characters a file name must not hold and cut to a length, the directory
 * and base parts of a path, and the first free member of a name family. Family members come from
 * familyMember, which GetUniqueFileName probes one by one with exists until one is free.
 */
#include "engine/TOutputNaming.h"

#include <cstdio>
#include <sys/stat.h>

#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"

namespace qm {

// lstat rather than stat, so a symbolic link counts as taken even when it points at nothing, and
// so does an empty reservation file.
bool TOutputNaming::exists(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string TOutputNaming::GetTimestamp(std::time_t when) {
  if (when == 0) when = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&when, &tmv);
  char buf[96];
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  return buf;
}

std::string TOutputNaming::ComporNomeArquivo(std::string_view Template, const std::tm& d, int qtd, int ii) {
  auto two = [](int v) {
    char b[16];
    // "%.2d" pads to at least two digits, so 7 gives "07" while 123 stays "123".
    std::snprintf(b, sizeof b, "%.2d", v);
    return std::string(b);
  };
  std::string s(Template);
  // Order matters: the three-letter masks go before "mm" can eat their letters.
  s = text::replaceAll(s, "sss", two(d.tm_sec));
  s = text::replaceAll(s, "mmm", two(d.tm_min));
  s = text::replaceAll(s, "yy", two((d.tm_year + 1900) % 100));
  s = text::replaceAll(s, "mm", two(d.tm_mon + 1));
  s = text::replaceAll(s, "dd", two(d.tm_mday));
  s = text::replaceAll(s, "hh", two(d.tm_hour));
  s = text::replaceAll(s, "(qt)", two(qtd));
  s = text::replaceAll(s, "ii", two(ii));
  return s;
}

std::string TOutputNaming::MakeValidFileName(std::string_view aName, std::size_t maxLength) {
  std::string r;
  r.reserve(aName.size());
  for (char c : aName) {
    switch (c) {
      // The dot goes too, so "a.b" becomes "ab".
      case '"': case '*': case '.': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        break;
      default:
        r += c;
    }
  }
  // Input made only of removed characters, or empty, ends up with the translated default name.
  if (r.empty()) r = t("arquivo");
  // Length is measured and cut with the UTF-8 helpers, in their units rather than raw bytes.
  if (text::utf8Length(r) > maxLength) r = std::string(text::utf8Prefix(r, maxLength));
  return r;
}

std::filesystem::path TOutputNaming::directoryOf(std::string_view path) {
  std::size_t p = path.find_last_of('/');
  // "a/b" gives "a", "b" gives ".", "/b" gives "/".
  if (p == std::string_view::npos) return ".";
  if (p == 0) return "/";
  return std::filesystem::path(std::string(path.substr(0, p)));
}

std::string TOutputNaming::baseNameOf(std::string_view path) {
  std::string_view last = text::lastComponent(path);
  // Only the last dot counts: "x.tar.gz" gives "x.tar"; a name without a dot is kept whole.
  std::size_t dot = last.find_last_of('.');
  std::string base(dot == std::string_view::npos ? last : last.substr(0, dot));
  // Output paths are told one per line: a line break in a source's name
  // must not cut one in two.
  for (char& c : base)
    if (c == '\r' || c == '\n') c = ' ';
  return base;
}

namespace {
// The name of a family's n-th member (from 1): the name itself, then "(n)" before its extension.
std::filesystem::path familyMember(const std::filesystem::path& aFileName, int n) {
  std::string s = aFileName.string();
  std::filesystem::path dir = TOutputNaming::directoryOf(s);
  std::string_view last = text::lastComponent(s);
  std::size_t dot = last.find_last_of('.');
  std::string base(dot == std::string_view::npos ? last : last.substr(0, dot));
  std::string ext(dot == std::string_view::npos ? std::string_view{} : last.substr(dot));
  // "out/x.csv" with n = 3 gives "out/x(3).csv"; n = 1 gives the name unchanged.
  return dir / (n == 1 ? base + ext : base + "(" + std::to_string(n) + ")" + ext);
}
}  // namespace

std::filesystem::path TOutputNaming::GetUniqueFileName(const std::filesystem::path& aFileName) {
  std::filesystem::path cand = familyMember(aFileName, 1);
  // No upper bound: counting goes on until a member does not exist.
  for (int n = 2; exists(cand); ++n) cand = familyMember(aFileName, n);
  return cand;
}

std::filesystem::path TOutputNaming::tablePath(const std::filesystem::path& dir, std::string_view base,
                                              std::string_view name, std::string_view ext) {
  // Member 1 is the name itself, so this only joins the parts.
  return familyMember(dir / (std::string(base) + "_" + std::string(name) + std::string(ext)), 1);
}

std::filesystem::path TOutputNaming::freeTablePath(const std::filesystem::path& dir, std::string_view base,
                                                  std::string_view name, std::string_view ext) {
  return GetUniqueFileName(tablePath(dir, base, name, ext));
}

}  // namespace qm
