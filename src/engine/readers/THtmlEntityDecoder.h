#pragma once
#include <string>
#include <string_view>

namespace qm {

// Decodes the character references of the text of an HTML page as a browser
// shows them: every named reference HTML defines (the legacy ones such as
// "&amp" and "&eacute" also without their ";"), and every decimal and
// hexadecimal one. One pass: what a reference gives is not read again, so
// "&amp;lt;" becomes "&lt;". What is not a known reference stays as it is.
class THtmlEntityDecoder {
 public:
  // `nbspAsSpace`: a reference to the no-break space, named or numeric,
  // gives a plain space, as the page reader has always read "&nbsp;".
  static std::string decode(std::string_view aTexto, bool nbspAsSpace = false);
  // The character(s) of a named reference given with its ";" when it has
  // one ("eacute;", "amp"), in UTF-8; empty when HTML has no such name.
  static std::string named(std::string_view nome);
  // The code point a numeric reference of this value stands for.
  static char32_t numeric(unsigned long valor);
};

}  // namespace qm
