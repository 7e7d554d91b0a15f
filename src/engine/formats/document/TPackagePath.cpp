/*
 * Converts between the part names and relationship targets of an OPC package: resolve turns a
 * target into a part name by decoding it and walking its segments, and relative does the reverse,
 * climbing out of the source's folder and escaping the result.
 */
#include "engine/formats/document/TPackagePath.h"

#include <vector>

namespace qm {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty segments are kept: "a//b" gives "a", "", "b"; a trailing slash gives a last ""; and ""
// gives one empty segment, since the loop runs once more when at equals the size.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    out.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

}  // namespace

std::string TPackagePath::lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string TPackagePath::folderOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash));
}

std::string TPackagePath::fileNameOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return std::string(slash == std::string_view::npos ? part : part.substr(slash + 1));
}

std::string TPackagePath::extensionOf(std::string_view part) {
  const std::string name = fileNameOf(part);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lower(std::string_view(name).substr(dot + 1));
}

std::string TPackagePath::relsOf(std::string_view part) {
  if (part.empty()) return "_rels/.rels";
  const std::string folder = folderOf(part);
  return (folder.empty() ? std::string() : folder + "/") + "_rels/" + fileNameOf(part) + ".rels";
}

std::string TPackagePath::resolve(std::string_view fromPart, std::string_view target) {
  // A fragment or a query names no other part.
  const std::size_t cut = target.find_first_of("#?");
  if (cut != std::string_view::npos) target = target.substr(0, cut);
  std::string decoded;
  // Each valid %XX becomes its byte and a backslash becomes '/'; a '%' not followed by two
  // hexadecimal digits stays as it is.
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && hexValue(target[i + 1]) >= 0 && hexValue(target[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2]));
      i += 2;
    } else {
      decoded += target[i] == '\\' ? '/' : target[i];
    }
  }
  // A target without a leading slash starts from the folder of fromPart: with "word/document.xml"
  // and "../media/a.png" the path starts as "word", the ".." drops it, and the result is
  // "media/a.png". A ".." at the root is ignored, so the result never climbs above it.
  std::vector<std::string> path;
  if (decoded.empty() || decoded.front() != '/') {
    const std::string folder = folderOf(fromPart);
    if (!folder.empty()) path = segments(folder);
  }
  for (const std::string& s : segments(decoded)) {
    if (s.empty() || s == ".") continue;
    if (s == "..") {
      if (!path.empty()) path.pop_back();
      continue;
    }
    path.push_back(s);
  }
  std::string out;
  for (const std::string& s : path) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

std::string TPackagePath::relative(std::string_view fromPart, std::string_view toPart) {
  const std::vector<std::string> from = fromPart.find('/') == std::string_view::npos
                                            ? std::vector<std::string>{}
                                            : segments(folderOf(fromPart));
  const std::vector<std::string> to = segments(toPart);
  std::size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string rel;
  for (std::size_t i = common; i < from.size(); ++i) rel += "../";
  for (std::size_t i = common; i < to.size(); ++i) {
    if (i > common) rel += '/';
    rel += to[i];
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  // Letters, digits, '-', '.', '_', '~' and '/' stay as they are; every other byte becomes %XX in
  // upper case, so a blank becomes %20.
  for (char c : rel) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[u >> 4];
      escaped += kHex[u & 15];
    }
  }
  return escaped;
}

}  // namespace qm
