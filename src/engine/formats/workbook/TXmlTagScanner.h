#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A scanner of UTF-8 XML that hands over every token with the bytes it has
// in the part, so that a part can be copied as it is but for the few tags a
// caller rewrites: tags, text (references not undone), and the rest
// (declaration, comments, processing instructions, CDATA) as one kind.
// Tokens are handed over whole, however the part is cut into pieces. It
// checks that the elements nest and close by name, that there is one root
// and that the part ends with it; a DTD is refused, as is markup or text
// longer than kMaxToken. A byte-order mark at the start is skipped.
class TXmlTagScanner {
 public:
  static constexpr std::size_t kMaxToken = 64u << 20;

  enum class TKind { Start, Empty, End, Text, Other };
  struct TToken {
    TKind kind = TKind::Text;
    std::string_view raw;   // valid during the call only
    std::string_view name;  // a tag's qualified name
    std::string_view local() const {
      const std::size_t c = name.find(':');
      return c == std::string_view::npos ? name : name.substr(c + 1);
    }
    std::string_view prefix() const {
      const std::size_t c = name.find(':');
      return c == std::string_view::npos ? std::string_view() : name.substr(0, c);
    }
  };
  struct TAttribute {
    std::string_view name;   // qualified
    std::string_view value;  // between the quotes, references not undone
    std::string_view raw;    // from the blank before the name to the closing quote
  };
  using TSink = std::function<void(const TToken&)>;

  // `what` names the part in errors (the file and the part).
  TXmlTagScanner(TSink sink, std::string what);
  void feed(std::string_view bytes);
  void finish();

  // The attributes of a start or empty tag.
  static void attributes(const TToken& tag, std::vector<TAttribute>& out);
  // The value of the attribute of that qualified name, or null.
  static const TAttribute* find(const std::vector<TAttribute>& attrs, std::string_view name);
  // A text or attribute value with its references undone.
  static std::string decode(std::string_view raw);
  // A text escaped for an attribute value or element content.
  static std::string escape(std::string_view text);

 private:
  std::size_t scan(std::string_view data, bool final);
  std::size_t tag(std::string_view data, std::size_t at, bool final);
  void open(std::string_view name);
  void close(std::string_view name);
  [[noreturn]] void fail(std::string_view reason) const;

  TSink FSink;
  std::string FWhat;
  std::string FCarry;
  bool FBegun = false, FRootDone = false;
  std::string FStack;                // open element names, one after the other
  std::vector<std::size_t> FStarts;  // where each begins in FStack
};

}  // namespace qm
