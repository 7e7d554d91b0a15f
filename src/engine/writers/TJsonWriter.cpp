#include "engine/writers/TJsonWriter.h"

#include <cstdio>

#include "engine/MultiTableText.h"

namespace qm {

TJsonWriter::TJsonWriter(TWriterContext ctx)
    : TTableFilesWriter(std::move(ctx), Policy{".json", "Table1", true, "", true, true}) {}

void TJsonWriter::appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          out += b;
        } else {
          out += ch;  // UTF-8 text stays as it is
        }
    }
  }
  out += '"';
}

void TJsonWriter::writeRow(TOutputFile& out, std::string_view row, std::size_t r) {
  std::vector<std::string_view>& fields = FFields;
  std::string& buf = FBuf;
  {
    buf.clear();
    if (r) buf += ',';
    buf += '[';
    splitPlainUnquoteFirst(row, fields);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) buf += ',';
      appendJsonString(buf, fields[i]);
    }
    buf += ']';
    out.write(buf);
  }
}

}  // namespace qm
