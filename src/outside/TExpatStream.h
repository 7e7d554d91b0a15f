#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace qm {

// A streaming XML parser (expat) fed in pieces, for the parts of OOXML
// packages. Element and attribute names are handed over without their
// namespace prefix ("x:c" arrives as "c"), so that a package written with
// unusual prefixes reads like any other. A document that declares a DTD is
// refused: no OOXML part has one, and entity declarations are how a small
// file is made to expand beyond any bound.
class TExpatStream {
 public:
  class Handler {
   public:
    virtual ~Handler() = default;
    // `attrs` alternates names and values, ending with a null.
    virtual void startElement(std::string_view name, const char** attrs) = 0;
    virtual void endElement(std::string_view name) = 0;
    // Character data, possibly in several calls for one text.
    virtual void text(std::string_view s) = 0;
  };

  // `what` names the document in error messages (the file and the part).
  TExpatStream(Handler& handler, std::string what);
  ~TExpatStream();
  TExpatStream(const TExpatStream&) = delete;
  TExpatStream& operator=(const TExpatStream&) = delete;

  // Throws std::runtime_error naming the document when it is not
  // well-formed; an exception thrown by the handler comes out here as it was.
  void feed(std::string_view bytes);
  void finish();

  // A name without its prefix.
  static std::string_view localName(const char* name);
  // The value of the attribute of that local name; null when absent.
  // With `prefixed`, only an attribute that carries a prefix counts (r:id).
  static const char* attribute(const char** attrs, std::string_view local, bool prefixed = false);

 private:
  static void onStart(void* self, const char* name, const char** attrs);
  static void onEnd(void* self, const char* name);
  static void onText(void* self, const char* s, int len);
  static void onDoctype(void* self, const char* name, const char* sysid, const char* pubid, int hasInternal);
  void parse(const char* p, std::size_t n, bool last);
  void abort(std::exception_ptr e);

  Handler& FHandler;
  std::string FWhat;
  XML_ParserStruct* FParser = nullptr;
  std::exception_ptr FError;
};

}  // namespace qm
