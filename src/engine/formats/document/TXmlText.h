#pragma once
#include <string>
#include <string_view>

namespace qm {

// Text and attribute values escaped for XML as the document parts are
// written again: what a parser gave back is written so that it reads the
// same, line breaks and tabs of attributes included.
class TXmlText {
 public:
  static void appendText(std::string& out, std::string_view s);
  static void appendAttribute(std::string& out, std::string_view s);
};

}  // namespace qm
