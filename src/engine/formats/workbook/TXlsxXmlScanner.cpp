/*
 * Turns UTF-8 XML, fed in pieces of any size, into the start, end and text events of a
 * TExpatStream handler by searching for the next '<' and the end of its markup. feed scans what
 * each piece completes and keeps any cut-off tail in FCarry for later pieces; finish scans that
 * tail as final, then requires that an element was met and that all were closed. scan decides each
 * piece of markup by the byte after '<', passing start tags to startTag and text to text, while
 * appendDecoded undoes references and line breaks for both.
 */
#include "engine/formats/workbook/TXlsxXmlScanner.h"

#include <cstring>
#include <stdexcept>

#include "core/TextUtils.h"

namespace qm {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

// Whether s[at..] is a proper beginning of `prefix`: more bytes may make it one.
bool mayBecome(std::string_view s, std::size_t at, std::string_view prefix) {
  // A piece ending in "<![CD" gives a have of 5, fewer than the 9 bytes of "<![CDATA[", and those
  // 5 match, so the caller waits for more instead of failing.
  const std::size_t have = s.size() - at;
  return have < prefix.size() && s.compare(at, have, prefix.substr(0, have)) == 0;
}

// Strips any namespace prefix: "x:row" gives "row", and a name without a colon stays as it is.
std::string_view localOf(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

TXlsxXmlScanner::TXlsxXmlScanner(TExpatStream::Handler& handler, std::string what)
    : FHandler(handler), FWhat(std::move(what)) {}

void TXlsxXmlScanner::fail(std::string_view reason) const {
  throw std::runtime_error(FWhat + ": " + std::string(reason));
}

// Only the first bytes are checked. A zero in either of the first two, or a first byte of FE or
// FF, marks a wider encoding. Without a declaration the part is taken as UTF-8. With a declaration
// but no encoding, it counts only if the head reaches its "?>". Otherwise the quoted encoding must
// be UTF-8, in any case.
bool TXlsxXmlScanner::reads(std::string_view head) {
  if (head.size() >= 2 && (head[0] == '\0' || head[1] == '\0' || static_cast<unsigned char>(head[0]) >= 0xFE))
    return false;  // UTF-16 or UTF-32, with or without a byte-order mark
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  if (head.substr(0, 5) != "<?xml") return true;
  const std::size_t end = head.find("?>");
  const std::string_view decl = head.substr(0, end);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return end != std::string_view::npos;
  std::size_t i = at + 8;
  while (i < decl.size() && (isSpace(decl[i]) || decl[i] == '=')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return false;
  const std::size_t close = decl.find(decl[i], i + 1);
  if (close == std::string_view::npos) return false;
  return text::equalsIgnoreCaseAscii(decl.substr(i + 1, close - i - 1), "UTF-8");
}

void TXlsxXmlScanner::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  // With nothing carried, the piece is scanned in place and only its unread tail is copied. The
  // threshold is twice the tail: with 10 bytes carried, pieces are appended until the carry holds
  // 20, and only then is it scanned again.
  if (FCarry.empty()) {
    const std::size_t used = scan(bytes, false);
    FCarry.assign(bytes.substr(used));
    FRescanAt = FCarry.size() * 2;
  } else {
    FCarry.append(bytes);
    // Markup cut off is scanned again only once it has doubled: a long tag
    // arriving in many pieces is not scanned from its start for each.
    if (FCarry.size() < FRescanAt) return;
    const std::size_t used = scan(FCarry, false);
    FCarry.erase(0, used);
    FRescanAt = FCarry.size() * 2;
  }
  // Checked after every piece, scanned or not, so markup that never closes stops growing the carry
  // once it passes kMaxMarkup.
  if (FCarry.size() > kMaxMarkup) fail("a tag, comment or CDATA section is larger than 64 MB");
}

void TXlsxXmlScanner::finish() {
  const std::size_t used = scan(FCarry, true);
  if (used != FCarry.size()) fail("the part ends inside markup");
  FCarry.clear();
  if (!FRooted) fail("no element found");
  if (FDepth != 0) fail("the part ends inside an element");
}

// Copies the runs between special bytes in one append each, tracked by from. Handles the five
// predefined entities and decimal or lowercase-x hex character references of at most 8 digits,
// which keeps cp within 32 bits; any other name throws, since no DTD is read. In attributes, tab
// and LF also become a blank, and '<' throws.
void TXlsxXmlScanner::appendDecoded(std::string& out, std::string_view raw, bool attribute) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      out.append(raw, from, i - from);
      const std::size_t semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos) fail("a reference has no end");
      const std::string_view name = raw.substr(i + 1, semi - i - 1);
      if (name == "lt") out += '<';
      else if (name == "gt") out += '>';
      else if (name == "amp") out += '&';
      else if (name == "quot") out += '"';
      else if (name == "apos") out += '\'';
      else if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) fail("a character reference is invalid");
        unsigned long cp = 0;
        for (char d : digits) {
          int v = -1;
          if (d >= '0' && d <= '9') v = d - '0';
          else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
          else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
          if (v < 0) fail("a character reference is invalid");
          cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
        }
        // The characters XML allows: tab, line breaks, and no surrogate, FFFE or FFFF.
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!allowed) fail("a character reference names a character XML does not allow");
        // A reference such as &#13; yields its character unchanged, because only literal line
        // breaks are normalized.
        text::appendUtf8(out, static_cast<char32_t>(cp));
      } else {
        fail("a reference to an entity that is not declared");
      }
      i = semi;
      from = i + 1;
    } else if (c == '\r') {
      // Line breaks read as LF, and in attribute values every blank as a blank.
      out.append(raw, from, i - from);
      // CR and CRLF both become one LF in text and one blank in an attribute, so "a\r\nb" gives
      // "a\nb" or "a b".
      out += attribute ? ' ' : '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      from = i + 1;
    } else if (attribute && (c == '\n' || c == '\t')) {
      out.append(raw, from, i - from);
      out += ' ';
      from = i + 1;
    } else if (c == '<' && attribute) {
      fail("an attribute value holds '<'");
    }
  }
  out.append(raw, from, raw.size() - from);
}

// Text reaches the handler in as many pieces as the scans cut it into. The views handed on point
// into the scanned data or into FText, and the next piece or text event overwrites both, so a
// handler must copy what it keeps.
void TXlsxXmlScanner::text(std::string_view raw) {
  if (raw.empty()) return;
  if (FDepth <= 0) {
    // Outside the root only blanks may stand.
    for (char c : raw)
      if (!isSpace(c)) fail("text outside the document's element");
    return;
  }
  if (raw.find('&') == std::string_view::npos && raw.find('\r') == std::string_view::npos) {
    FHandler.text(raw);
    return;
  }
  FText.clear();
  appendDecoded(FText, raw, false);
  FHandler.text(FText);
}

// Returns where the tag ends, or npos when the piece ends first. In that case feed scans the whole
// tag again, attributes included, once more bytes arrive.
std::size_t TXlsxXmlScanner::startTag(std::string_view data, std::size_t at, bool final) {
  const std::size_t n = data.size();
  std::size_t i = at + 1;
  while (i < n && !isSpace(data[i]) && data[i] != '/' && data[i] != '>') ++i;
  if (i >= n) {
    if (final) fail("the part ends inside a tag");
    return std::string_view::npos;
  }
  const std::string_view name = data.substr(at + 1, i - at - 1);
  if (name.empty()) fail("a tag has no name");
  // Attributes are stored as name\0value\0 pairs in FAttrBytes, with their offsets in FAttrAt.
  // Pointers are taken only once the tag is whole, because appending may move the buffer.
  FAttrBytes.clear();
  FAttrAt.clear();
  for (;;) {
    while (i < n && isSpace(data[i])) ++i;
    if (i >= n) break;
    const char c = data[i];
    if (c == '>' || c == '/') {
      if (c == '/' && (i + 1 >= n || data[i + 1] != '>')) {
        if (i + 1 >= n) break;
        fail("a tag is not well formed");
      }
      FAttrs.clear();
      // FAttrs becomes the null-terminated name, value, name, value array that startElement
      // expects.
      for (std::size_t k = 0; k < FAttrAt.size(); ++k) FAttrs.push_back(FAttrBytes.data() + FAttrAt[k]);
      FAttrs.push_back(nullptr);
      const std::string_view local = localOf(name);
      FRooted = true;
      ++FDepth;
      FHandler.startElement(local, FAttrs.data());
      // An empty-element tag gives its start and its end at once, leaving the depth as it was.
      if (c == '/') {
        --FDepth;
        FHandler.endElement(local);
        return i + 2;
      }
      return i + 1;
    }
    const std::size_t nameAt = i;
    while (i < n && !isSpace(data[i]) && data[i] != '=' && data[i] != '>' && data[i] != '/') ++i;
    if (i >= n) break;
    const std::string_view attr = data.substr(nameAt, i - nameAt);
    while (i < n && isSpace(data[i])) ++i;
    if (i >= n) break;
    if (attr.empty() || data[i] != '=') fail("an attribute has no value");
    ++i;
    while (i < n && isSpace(data[i])) ++i;
    if (i >= n) break;
    const char quote = data[i];
    if (quote != '"' && quote != '\'') fail("an attribute value is not in quotes");
    const void* close = std::memchr(data.data() + i + 1, quote, n - i - 1);
    if (!close) break;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(close) - data.data());
    FAttrAt.push_back(FAttrBytes.size());
    FAttrBytes.append(attr);
    FAttrBytes += '\0';
    FAttrAt.push_back(FAttrBytes.size());
    appendDecoded(FAttrBytes, data.substr(i + 1, end - i - 1), true);
    FAttrBytes += '\0';
    i = end + 1;
  }
  if (final) fail("the part ends inside a tag");
  return std::string_view::npos;
}

std::size_t TXlsxXmlScanner::scan(std::string_view data, bool final) {
  std::size_t pos = 0;
  const std::size_t n = data.size();
  if (!FStarted) {
    // The first scan waits for 3 bytes, so a UTF-8 byte-order mark split across pieces is still
    // seen and skipped.
    if (n < 3 && !final) return 0;
    if (data.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    FStarted = true;
  }
  while (pos < n) {
    if (data[pos] != '<') {
      const void* lt = std::memchr(data.data() + pos, '<', n - pos);
      std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - data.data()) : n;
      if (!lt && !final) {
        // A reference cut off by the end of the piece waits for the rest,
        // and so does a CR that may be followed by an LF.
        const std::size_t amp = data.rfind('&');
        // A piece ending in "1&am" hands on "1" and keeps "&am"; only the last '&' is looked at.
        if (amp != std::string_view::npos && amp >= pos && data.find(';', amp) == std::string_view::npos) end = amp;
        if (end > pos && end == n && data[end - 1] == '\r') --end;
      }
      text(data.substr(pos, end - pos));
      pos = end;
      if (!lt) return pos;
      continue;
    }
    if (n - pos < 2) break;
    const char c = data[pos + 1];
    if (c == '/') {
      const void* gt = std::memchr(data.data() + pos, '>', n - pos);
      if (!gt) break;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(gt) - data.data());
      const std::string_view name = text::trim(data.substr(pos + 2, end - pos - 2));
      // Only the depth is counted: the name of an end tag is not checked against its start, and an
      // end tag with no element open throws.
      if (name.empty() || FDepth <= 0) fail("an end tag without its start");
      --FDepth;
      FHandler.endElement(localOf(name));
      pos = end + 1;
    } else if (c == '?') {
      const std::size_t end = data.find("?>", pos + 2);
      if (end == std::string_view::npos) break;
      pos = end + 2;
    } else if (c == '!') {
      if (startsWith(data, pos, "<!--")) {
        const std::size_t end = data.find("-->", pos + 4);
        if (end == std::string_view::npos) break;
        pos = end + 3;
      } else if (startsWith(data, pos, "<![CDATA[")) {
        const std::size_t end = data.find("]]>", pos + 9);
        if (end == std::string_view::npos) break;
        if (FDepth <= 0) fail("a CDATA section outside the document's element");
        const std::string_view raw = data.substr(pos + 9, end - pos - 9);
        if (raw.find('\r') == std::string_view::npos) {
          FHandler.text(raw);
        } else {
          FText.clear();
          for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\r') {
              FText += '\n';
              if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
            } else {
              FText += raw[k];
            }
          }
          FHandler.text(FText);
        }
        pos = end + 3;
      } else if (startsWith(data, pos, "<!DOCTYPE")) {
        fail("the part declares a DTD");
      } else if (mayBecome(data, pos, "<![CDATA[") || mayBecome(data, pos, "<!--") ||
                 mayBecome(data, pos, "<!DOCTYPE")) {
        // A piece ending in "<!" or "<!-" may still become a comment, CDATA or DOCTYPE, so it
        // waits instead of failing.
        break;
      } else {
        fail("markup that is not well formed");
      }
    } else {
      const std::size_t end = startTag(data, pos, final);
      if (end == std::string_view::npos) break;
      pos = end;
    }
  }
  // Final input must be used up, so a trailing lone '<' or an unclosed comment, CDATA section or
  // instruction throws here.
  if (final && pos < n) fail("the part ends inside markup");
  return pos;
}

}  // namespace qm
