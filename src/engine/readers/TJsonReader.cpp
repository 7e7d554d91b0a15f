#include "engine/readers/TJsonReader.h"

#include <simdjson.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/TFileText.h"
#include "core/TIdiomaCaptions.h"
#include "core/TextUtils.h"
#include "engine/readers/TColumnNames.h"

namespace qm {

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Why a text is no JSON, as the parser puts it.
struct TNotJson {
  std::string reason;
};

[[noreturn]] void fail(error_code e) { throw TNotJson{simdjson::error_message(e)}; }

void check(error_code e) {
  if (e != simdjson::SUCCESS) fail(e);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// JSON's own blanks; a token the parser hands over may carry them behind it.
std::string_view trimJsonBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The number's text as written, when it is one: the parser would refuse
// integers beyond 64 bits and doubles beyond their range, which are JSON all
// the same, and a cell shows the number as the file writes it.
std::string_view numberText(std::string_view raw) {
  const std::string_view n = trimJsonBlanks(raw);
  std::size_t i = 0;
  if (i < n.size() && n[i] == '-') ++i;
  if (i >= n.size()) fail(simdjson::NUMBER_ERROR);
  if (n[i] == '0') {
    ++i;
  } else if (isDigit(n[i])) {
    while (i < n.size() && isDigit(n[i])) ++i;
  } else {
    fail(simdjson::NUMBER_ERROR);
  }
  if (i < n.size() && n[i] == '.') {
    ++i;
    if (i >= n.size() || !isDigit(n[i])) fail(simdjson::NUMBER_ERROR);
    while (i < n.size() && isDigit(n[i])) ++i;
  }
  if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
    ++i;
    if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
    if (i >= n.size() || !isDigit(n[i])) fail(simdjson::NUMBER_ERROR);
    while (i < n.size() && isDigit(n[i])) ++i;
  }
  if (i != n.size()) fail(simdjson::NUMBER_ERROR);
  return n;
}

std::string_view atomText(std::string_view raw, std::string_view word, error_code e) {
  if (trimJsonBlanks(raw) != word) fail(e);
  return word;
}

// As deep as the parser itself goes; deeper nesting is refused rather than
// followed down the stack.
constexpr std::size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

void walk(od::value v, std::size_t depth);

// The text of a value in a cell (before trimming); a nested object or array
// has none, but is read through all the same, so that a fault in it is
// found. Strings stay valid while the parser lives.
std::string_view valueText(od::value v, std::size_t depth) {
  od::json_type type;
  check(v.type().get(type));
  switch (type) {
    case od::json_type::string: {
      std::string_view s;
      check(v.get_string().get(s));
      return s;
    }
    case od::json_type::number:
      return numberText(v.raw_json_token());
    case od::json_type::boolean: {
      bool b = false;
      check(v.get_bool().get(b));
      return b ? "true" : "false";
    }
    case od::json_type::null: {
      bool isNull = false;
      check(v.is_null().get(isNull));
      if (!isNull) fail(simdjson::N_ATOM_ERROR);
      return "null";
    }
    case od::json_type::array:
    case od::json_type::object:
      walk(v, depth);
      return {};
  }
  fail(simdjson::INCORRECT_TYPE);
}

void walk(od::value v, std::size_t depth) {
  od::json_type type;
  check(v.type().get(type));
  if ((type == od::json_type::array || type == od::json_type::object) && ++depth > kMaxDepth)
    fail(simdjson::DEPTH_ERROR);
  if (type == od::json_type::array) {
    od::array a;
    check(v.get_array().get(a));
    for (auto el : a) {
      od::value x;
      check(el.get(x));
      walk(x, depth);
    }
  } else if (type == od::json_type::object) {
    od::object o;
    check(v.get_object().get(o));
    for (auto f : o) {
      od::field field;
      check(std::move(f).get(field));
      std::string_view key;
      check(field.unescaped_key().get(key));
      walk(field.value(), depth);
    }
  } else {
    valueText(v, depth);
  }
}

void appendCell(std::string& out, std::string_view value) {
  out += '"';
  out.append(text::trim(value));
  out += '"';
}

void arrayOfArrays(od::array top, std::size_t sizeHint, std::string& out) {
  out.reserve(sizeHint);
  out += "##Table1\r\n";
  for (auto el : top) {
    od::value row;
    check(el.get(row));
    od::json_type type;
    check(row.type().get(type));
    if (type != od::json_type::array) {
      // Read on, so that a text that is no JSON is told as such first.
      walk(row, 1);
      fail(simdjson::INCORRECT_TYPE);
    }
    od::array cells;
    check(row.get_array().get(cells));
    bool first = true;
    for (auto c : cells) {
      od::value cell;
      check(c.get(cell));
      if (!first) out += ';';
      first = false;
      appendCell(out, valueText(cell, 2));
    }
    out += "\r\n";
  }
  out += "##/\r\n";
}

void arrayOfObjects(od::array top, std::size_t sizeHint, std::string& out) {
  // Records are written as they are read, with the columns known so far,
  // and the header is put before them at the end. A column first named
  // late is added to the earlier records' ends as empty cells then.
  TColumnNames columns;
  std::string body;
  body.reserve(sizeHint);
  struct TRowEnd {
    std::size_t end;
    std::uint32_t cells;
  };
  std::vector<TRowEnd> rows;
  struct TSlot {
    std::string_view value;
    bool set = false;
    bool exact = false;
  };
  std::vector<TSlot> slots;
  for (auto el : top) {
    od::value record;
    check(el.get(record));
    od::json_type type;
    check(record.type().get(type));
    slots.assign(columns.names().size(), TSlot{});
    if (type == od::json_type::object) {
      od::object o;
      check(record.get_object().get(o));
      for (auto f : o) {
        od::field field;
        check(std::move(f).get(field));
        std::string_view key;
        check(field.unescaped_key().get(key));
        const TColumnNames::TMatch m = columns.find(key);
        const std::string_view value = valueText(field.value(), 2);
        if (m.column >= slots.size()) slots.resize(m.column + 1);
        // A member is found by its exact name first, else by the first one
        // equal to it ignoring case; a name is never taken for a path.
        TSlot& s = slots[m.column];
        if (m.exact ? !s.exact : !s.set) {
          s.value = value;
          s.set = true;
          s.exact = m.exact;
        }
      }
    } else {
      walk(record, 1);  // no cells, but read through
    }
    for (std::size_t c = 0; c < slots.size(); ++c) {
      if (c) body += ';';
      appendCell(body, slots[c].value);
    }
    body += "\r\n";
    rows.push_back({body.size(), static_cast<std::uint32_t>(slots.size())});
  }

  const std::vector<std::string>& names = columns.names();
  const std::size_t width = names.size();
  std::string head = "##Table1\r\n";
  for (std::size_t c = 0; c < width; ++c) {
    if (c) head += ';';
    head += '"';
    head += names[c];  // as the file writes it, not trimmed
    head += '"';
  }
  head += "\r\n";
  bool padded = true;
  for (const TRowEnd& r : rows) padded = padded && r.cells == width;
  if (padded) {
    body.insert(0, head);
    body += "##/\r\n";
    out = std::move(body);
    return;
  }
  std::size_t size = head.size() + body.size() + 8;
  for (const TRowEnd& r : rows) size += (width - r.cells) * 3;
  out.reserve(size);
  out = head;
  std::size_t begin = 0;
  for (const TRowEnd& r : rows) {
    out.append(body, begin, r.end - 2 - begin);
    for (std::size_t c = r.cells; c < width; ++c) out += c ? ";\"\"" : "\"\"";
    out += "\r\n";
    begin = r.end;
  }
  out += "##/\r\n";
}

// A document that is a string, number, true, false or null alone.
void checkScalarDocument(od::document& doc, od::json_type type, std::string_view json) {
  std::string_view raw;
  check(doc.raw_json_token().get(raw));
  if (trimJsonBlanks(raw) != trimJsonBlanks(json)) fail(simdjson::TRAILING_CONTENT);
  switch (type) {
    case od::json_type::string: {
      std::string_view s;
      check(doc.get_string().get(s));
      break;
    }
    case od::json_type::number:
      numberText(raw);
      break;
    case od::json_type::boolean:
      if (trimJsonBlanks(raw) != "true") atomText(raw, "false", simdjson::F_ATOM_ERROR);
      break;
    case od::json_type::null:
      atomText(raw, "null", simdjson::N_ATOM_ERROR);
      break;
    default:
      fail(simdjson::INCORRECT_TYPE);
  }
}

static_assert(TLoadedText::kPadding >= simdjson::SIMDJSON_PADDING);

// `readable`: bytes that may be read past the text's end; the parser reads
// ahead, and the text is copied only when there is not room enough.
std::string convert(std::string_view json, std::size_t readable = 0) {
  simdjson::padded_string copy;
  simdjson::padded_string_view padded(json.data(), json.size(), json.size() + readable);
  if (readable < simdjson::SIMDJSON_PADDING) {
    copy = simdjson::padded_string(json);
    padded = copy;
  }
  od::parser parser;
  od::document doc;
  check(parser.iterate(padded).get(doc));
  od::json_type type;
  check(doc.type().get(type));
  std::string out;
  if (type == od::json_type::array) {
    od::array top;
    check(doc.get_array().get(top));
    // The shape is told by element 0 alone; the array is read anew after.
    od::json_type first = od::json_type::null;
    bool any = false;
    for (auto el : top) {
      od::value v;
      check(el.get(v));
      check(v.type().get(first));
      any = true;
      break;
    }
    doc.rewind();
    check(doc.get_array().get(top));
    if (any && first == od::json_type::array) {
      arrayOfArrays(top, json.size() + json.size() / 8, out);
    } else if (any && first == od::json_type::object) {
      arrayOfObjects(top, json.size() + json.size() / 8, out);
    } else {
      for (auto el : top) {
        od::value v;
        check(el.get(v));
        walk(v, 1);
      }
      out = "\r\n";
    }
  } else if (type == od::json_type::object) {
    od::object o;
    check(doc.get_object().get(o));
    for (auto f : o) {
      od::field field;
      check(std::move(f).get(field));
      std::string_view key;
      check(field.unescaped_key().get(key));
      walk(field.value(), 1);
    }
    out = "\r\n";
  } else {
    checkScalarDocument(doc, type, json);
    return "\r\n";
  }
  // Whatever stands after the top-level value makes the text no JSON.
  const char* rest = nullptr;
  if (doc.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) fail(simdjson::TRAILING_CONTENT);
  return out;
}

}  // namespace

std::string TJsonReader::textoDe(std::string_view json) {
  try {
    return convert(json);
  } catch (const TNotJson& e) {
    throw std::runtime_error(t("Erro ao processar o JSON.") + " (" + e.reason + ")");
  }
}

std::string TJsonReader::JSONGetText(const std::string& aFile) {
  TLoadedText texto = TFileText(aFile).Load(false);
  try {
    try {
      return convert(texto.view(), texto.readableBeyond());
    } catch (const TNotJson&) {
      // The parser checks UTF-8 itself: bytes without a byte-order mark
      // that are not UTF-8 are Windows-1252.
      if (!texto.unverifiedUtf8() || TFileText::IsValidUtf8(texto.view())) throw;
      texto = texto.toWindows1252();
      return convert(texto.view(), texto.readableBeyond());
    }
  } catch (const TNotJson& e) {
    throw std::runtime_error(t("Erro ao processar o JSON.") + " (" + aFile + ": " + e.reason + ")");
  }
}

TNormalisedText TJsonReader::read(const std::string& path, TReadContext&) const {
  // Values are written between quotes as they are, so the text is left for
  // the merge to read line by line: no layout is told.
  TNormalisedText out;
  out.text = JSONGetText(path);
  return out;
}

}  // namespace qm
