#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "outside/TExpatStream.h"

namespace qm {

// A fast reader of the UTF-8 XML that worksheets and shared strings are
// written in, for the parts that hold a workbook's bulk: a scan for the next
// markup instead of a general parser, which inflating the part would
// otherwise wait on. It hands the same events as TExpatStream (local names,
// attributes with their references undone, text with its line breaks made
// LF, CDATA as text; comments and processing instructions left out) to the
// same handler. It checks less than a validating parser: what it reads of a
// well-formed part is what expat reads; some malformed parts it reads where
// expat would refuse them. A part that declares a DTD is refused, as is an
// element left open at the end.
class TXlsxXmlScanner {
 public:
  // Markup larger than this (one tag, comment or CDATA section) is refused.
  static constexpr std::size_t kMaxMarkup = 64u << 20;

  TXlsxXmlScanner(TExpatStream::Handler& handler, std::string what);
  void feed(std::string_view bytes);
  void finish();

  // Whether a part that begins with these bytes is one this scanner reads:
  // UTF-8, declared so or not declared at all.
  static bool reads(std::string_view head);

 private:
  // Handles what is complete in `data`; returns how much that is.
  std::size_t scan(std::string_view data, bool final);
  std::size_t startTag(std::string_view data, std::size_t at, bool final);
  void text(std::string_view raw);
  void appendDecoded(std::string& out, std::string_view raw, bool attribute);
  [[noreturn]] void fail(std::string_view reason) const;

  TExpatStream::Handler& FHandler;
  std::string FWhat;
  std::string FCarry;         // the start of markup cut off at the end of a piece
  std::size_t FRescanAt = 0;  // the carry is scanned again once it is this long
  bool FStarted = false;
  bool FRooted = false;  // an element was met
  long FDepth = 0;
  std::string FText, FAttrBytes;
  std::vector<std::size_t> FAttrAt;
  std::vector<const char*> FAttrs;
};

}  // namespace qm
