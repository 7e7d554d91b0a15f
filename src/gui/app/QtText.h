#pragma once
// The library speaks UTF-8 std::string, Qt speaks QString: the two
// conversions every window uses, and paths the same way.
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::gui {

inline QString toQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string fromQ(const QString& s) { return s.toStdString(); }
inline QString pathToQ(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
inline std::filesystem::path pathFromQ(const QString& s) { return std::filesystem::path(s.toStdString()); }

}  // namespace qm::gui
