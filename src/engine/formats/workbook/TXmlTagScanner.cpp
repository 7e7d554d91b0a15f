/*
 * Splits XML fed in pieces into tokens: text, start, empty-element, end and other markup. Each
 * token carries its raw bytes as written and goes to the sink as soon as it completes. feed keeps
 * the unfinished tail in FCarry and rescans all of it with each new piece, and finish scans it as
 * final. open and close keep the open element names, joined in FStack with each one's offset in
 * FStarts, so that every end tag must match its start and only one root may stand. attributes,
 * find, decode and escape help read a token's attributes and undo or apply escapes.
 */
#include "engine/formats/workbook/TXmlTagScanner.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/TextUtils.h"

namespace qm {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

TXmlTagScanner::TXmlTagScanner(TSink sink, std::string what) : FSink(std::move(sink)), FWhat(std::move(what)) {}

void TXmlTagScanner::fail(std::string_view reason) const {
  throw std::runtime_error(FWhat + ": " + std::string(reason));
}

// A text run is carried whole until its '<' arrives, so kMaxToken bounds text as well as markup.
void TXmlTagScanner::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (FCarry.empty()) {
    const std::size_t used = scan(bytes, false);
    FCarry.assign(bytes.substr(used));
  } else {
    FCarry.append(bytes);
    const std::size_t used = scan(FCarry, false);
    FCarry.erase(0, used);
  }
  if (FCarry.size() > kMaxToken) fail("a piece of markup or text is too long");
}

void TXmlTagScanner::finish() {
  const std::size_t used = scan(FCarry, true);
  if (used < FCarry.size()) fail("the part ends inside markup");
  FCarry.clear();
  if (!FStarts.empty()) fail("the part ends before the element \"" + FStack.substr(FStarts.back()) + "\" is closed");
  if (!FRootDone) fail("the part holds no element");
}

// With "row" open, opening "c" makes FStack "rowc" and FStarts {0, 3}, and close("c") then
// compares FStack from offset 3.
void TXmlTagScanner::open(std::string_view name) {
  if (FRootDone && FStarts.empty()) fail("the part has more than one root element");
  FStarts.push_back(FStack.size());
  FStack.append(name);
}

// Names are compared as written, prefix included. Closing the last open element marks the root
// done, after which any further start tag throws.
void TXmlTagScanner::close(std::string_view name) {
  if (FStarts.empty() || std::string_view(FStack).substr(FStarts.back()) != name)
    fail("the end tag \"" + std::string(name) + "\" does not close the element open there");
  FStack.resize(FStarts.back());
  FStarts.pop_back();
  if (FStarts.empty()) FRootDone = true;
}

std::size_t TXmlTagScanner::scan(std::string_view d, bool final) {
  std::size_t i = 0;
  if (!FBegun) {
    if (d.size() < 3 && !final) return 0;
    if (d.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    FBegun = true;
  }
  while (i < d.size()) {
    if (d[i] != '<') {
      const void* lt = std::memchr(d.data() + i, '<', d.size() - i);
      const std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - d.data()) : d.size();
      // Text is never cut: a run without its '<' waits whole, so each Text token is one run
      // between markup, with its references left in raw.
      if (!lt && !final) return i;
      TToken t;
      t.kind = TKind::Text;
      t.raw = d.substr(i, end - i);
      // Blank text before or after the root is checked but not sent; any other text there throws.
      if (FStarts.empty()) {
        for (char c : t.raw)
          if (!isBlank(c)) fail("the part holds text outside its root element");
      } else {
        FSink(t);
      }
      i = end;
      continue;
    }
    const std::size_t next = tag(d, i, final);
    // tag returns its own start when the markup is not yet complete, so the rest waits in the
    // carry.
    if (next == i) return i;
    i = next;
  }
  return i;
}

// Handles the markup at d[at]; gives where it ends, or `at` when it is not
// complete yet.
std::size_t TXmlTagScanner::tag(std::string_view d, std::size_t at, bool final) {
  const std::string_view rest = d.substr(at);
  TToken t;
  // Comments, processing instructions and CDATA each become one Other token that runs through
  // their closing string.
  auto other = [&](std::string_view close) -> std::size_t {
    const std::size_t e = rest.find(close, 2);
    if (e == std::string_view::npos) {
      if (final) fail("the part ends inside markup");
      return at;
    }
    t.kind = TKind::Other;
    t.raw = rest.substr(0, e + close.size());
    FSink(t);
    return at + t.raw.size();
  };
  if (rest.size() < 2) {
    if (final) fail("the part ends inside markup");
    return at;
  }
  if (rest[1] == '?') return other("?>");
  if (rest[1] == '!') {
    // Nine bytes are enough to tell "<![CDATA[" apart; with fewer, the scan waits unless the input
    // is final.
    if (rest.size() < 9 && !final) return at;
    if (rest.substr(0, 4) == "<!--") return other("-->");
    if (rest.substr(0, 9) == "<![CDATA[") {
      if (FStarts.empty()) fail("the part holds text outside its root element");
      return other("]]>");
    }
    fail("the part declares a DTD");
  }
  if (rest[1] == '/') {
    const std::size_t e = rest.find('>');
    if (e == std::string_view::npos) {
      if (final) fail("the part ends inside markup");
      return at;
    }
    std::string_view name = rest.substr(2, e - 2);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    t.kind = TKind::End;
    t.raw = rest.substr(0, e + 1);
    t.name = name;
    close(name);
    FSink(t);
    return at + e + 1;
  }
  // A start tag: '>' inside a quoted value does not end it.
  char quote = 0;
  // A quote opens a value only outside another one, so a '>' inside a quoted value is skipped
  // over.
  std::size_t e = 1;
  for (; e < rest.size(); ++e) {
    const char c = rest[e];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (e >= rest.size()) {
    if (final) fail("the part ends inside markup");
    return at;
  }
  std::size_t n = 1;
  while (n < e && !isBlank(rest[n]) && rest[n] != '/' && rest[n] != '>') ++n;
  t.name = rest.substr(1, n - 1);
  if (t.name.empty()) fail("a tag has no name");
  t.raw = rest.substr(0, e + 1);
  // A "/>" ending makes the token Empty, which opens nothing; an Empty at the top level is the
  // whole root.
  t.kind = rest[e - 1] == '/' ? TKind::Empty : TKind::Start;
  if (FRootDone && FStarts.empty()) fail("the part has more than one root element");
  if (t.kind == TKind::Start) {
    open(t.name);
  } else if (FStarts.empty()) {
    FRootDone = true;
  }
  FSink(t);
  return at + e + 1;
}

// Reparses a tag's raw bytes after its name. Each attribute keeps its name, its value undecoded,
// and its whole span including the blanks before it: in <c r="A1" t="s">, the second span is '
// t="s"'. It stops quietly at the first thing it cannot read and keeps what came before.
void TXmlTagScanner::attributes(const TToken& tag, std::vector<TAttribute>& out) {
  out.clear();
  const std::string_view r = tag.raw;
  std::size_t i = 1 + tag.name.size();
  for (;;) {
    const std::size_t from = i;
    while (i < r.size() && isBlank(r[i])) ++i;
    if (i >= r.size() || r[i] == '/' || r[i] == '>') return;
    const std::size_t nameAt = i;
    while (i < r.size() && r[i] != '=' && !isBlank(r[i]) && r[i] != '>') ++i;
    const std::string_view name = r.substr(nameAt, i - nameAt);
    while (i < r.size() && isBlank(r[i])) ++i;
    if (i >= r.size() || r[i] != '=') return;
    ++i;
    while (i < r.size() && isBlank(r[i])) ++i;
    if (i >= r.size() || (r[i] != '"' && r[i] != '\'')) return;
    const char q = r[i];
    const std::size_t valueAt = i + 1;
    const std::size_t close = r.find(q, valueAt);
    if (close == std::string_view::npos) return;
    out.push_back({name, r.substr(valueAt, close - valueAt), r.substr(from, close + 1 - from)});
    i = close + 1;
  }
}

const TXmlTagScanner::TAttribute* TXmlTagScanner::find(const std::vector<TAttribute>& attrs, std::string_view name) {
  for (const TAttribute& a : attrs)
    if (a.name == name) return &a;
  return nullptr;
}

// Undoes the predefined entities and character references, decimal or hex with x or X. A '&'
// without a later ';', an unknown name, or a number that does not parse or is past 10FFFF is kept
// as written, and line breaks are left unchanged.
std::string TXmlTagScanner::decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t semi = raw.find(';', i);
    if (semi == std::string_view::npos) {
      out += raw[i];
      continue;
    }
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (ec != std::errc() || p != digits.data() + digits.size() || cp > 0x10FFFF) {
        out.append(raw.substr(i, semi - i + 1));
      } else {
        text::appendUtf8(out, static_cast<char32_t>(cp));
      }
    } else {
      out.append(raw.substr(i, semi - i + 1));
    }
    i = semi;
  }
  return out;
}

// Fits text or a double-quoted value, since an apostrophe is left unchanged. CR, LF and tab become
// character references, so a reader's attribute normalization neither turns them into blanks nor
// turns CR into LF.
std::string TXmlTagScanner::escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace qm
