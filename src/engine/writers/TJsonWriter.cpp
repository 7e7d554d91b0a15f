#include "engine/writers/TJsonWriter.h"

#include <cstdio>

#include "core/TextUtils.h"

namespace qm {

TJsonWriter::TJsonWriter(TWriterContext ctx)
    : TTableFilesWriter(std::move(ctx), Policy{".json", "Table1", true, "", true, true}) {}

void TJsonWriter::appendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Runs of bytes that need no escape (UTF-8 text stays as it is) are
  // copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(u, sizeof u);
      }
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void TJsonWriter::writeRow(TOutputFile& out, std::string_view row, std::size_t r) {
  std::string& buf = FBuf;
  {
    buf.clear();
    if (r) buf += ',';
    buf += '[';
    // Cut by its quotes: a ";" inside a value stays in it, doubled quotes become one.
    const std::vector<std::string_view>& fields = FSplitter.split(row);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) buf += ',';
      std::string_view v = text::trim(fields[i]);
      // A "/#13" mark stands for a line break in the value: the string gets a real one.
      if (v.find("/#13") != std::string_view::npos) {
        FValue = text::replaceAll(v, "/#13", "\r\n");
        v = FValue;
      }
      appendJsonString(buf, v);
    }
    buf += ']';
    out.write(buf);
  }
}

}  // namespace qm
