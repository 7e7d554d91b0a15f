/*
 * An expat parser is wrapped with this object as its user data; its callbacks strip namespace
 * prefixes and pass events to the Handler. A callback catches any exception and stops the parser
 * through abort(). After each XML_Parse, parse() throws that stored exception before it reports
 * expat's own error. feed() passes pieces, and finish() passes the last, empty one.
 */
#include "outside/TExpatStream.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace qm {

TExpatStream::TExpatStream(Handler& handler, std::string what) : FHandler(handler), FWhat(std::move(what)) {
  FParser = XML_ParserCreate("UTF-8");
  if (!FParser) throw std::bad_alloc();
  XML_SetUserData(FParser, this);
  XML_SetElementHandler(FParser, &TExpatStream::onStart, &TExpatStream::onEnd);
  XML_SetCharacterDataHandler(FParser, &TExpatStream::onText);
  XML_SetStartDoctypeDeclHandler(FParser, &TExpatStream::onDoctype);
}

TExpatStream::~TExpatStream() {
  if (FParser) XML_ParserFree(FParser);
}

std::string_view TExpatStream::localName(const char* name) {
  // Takes what follows the last colon, so "a:b:c" gives "c".
  const char* colon = std::strrchr(name, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(name);
}

const char* TExpatStream::attribute(const char** attrs, std::string_view local, bool prefixed) {
  for (; attrs && attrs[0]; attrs += 2) {
    const char* colon = std::strrchr(attrs[0], ':');
    // An unprefixed "id" is skipped when "r:id" is wanted.
    if (prefixed && !colon) continue;
    if ((colon ? std::string_view(colon + 1) : std::string_view(attrs[0])) == local) return attrs[1];
  }
  return nullptr;
}

// Expat is C: nothing may be thrown through it. A handler's exception stops
// the parser and is thrown again once expat has returned.
void TExpatStream::abort(std::exception_ptr e) {
  // Only the first exception is kept; a later one from the same parse is dropped.
  if (!FError) FError = std::move(e);
  XML_StopParser(FParser, XML_FALSE);
}

void TExpatStream::onStart(void* self, const char* name, const char** attrs) {
  auto* me = static_cast<TExpatStream*>(self);
  try {
    me->FHandler.startElement(localName(name), attrs);
  } catch (...) {
    me->abort(std::current_exception());
  }
}

void TExpatStream::onEnd(void* self, const char* name) {
  auto* me = static_cast<TExpatStream*>(self);
  try {
    me->FHandler.endElement(localName(name));
  } catch (...) {
    me->abort(std::current_exception());
  }
}

void TExpatStream::onText(void* self, const char* s, int len) {
  auto* me = static_cast<TExpatStream*>(self);
  try {
    me->FHandler.text(std::string_view(s, static_cast<std::size_t>(len)));
  } catch (...) {
    me->abort(std::current_exception());
  }
}

// Any DOCTYPE stops parsing before its declarations are read.
void TExpatStream::onDoctype(void* self, const char*, const char*, const char*, int) {
  auto* me = static_cast<TExpatStream*>(self);
  me->abort(std::make_exception_ptr(std::runtime_error(me->FWhat + ": the part declares a DTD")));
}

void TExpatStream::parse(const char* p, std::size_t n, bool last) {
  // Expat takes at most INT_MAX bytes at a time.
  constexpr std::size_t kMax = std::numeric_limits<int>::max() / 2;
  // The do-while runs once even for n = 0, so finish() still passes the final flag to expat.
  do {
    const std::size_t take = n < kMax ? n : kMax;
    const bool final = last && take == n;
    const XML_Status st = XML_Parse(FParser, p, static_cast<int>(take), final ? XML_TRUE : XML_FALSE);
    // A stopped parser also returns an error status; checking FError first lets the handler's own
    // exception win over expat's aborted message.
    if (FError) std::rethrow_exception(FError);
    if (st != XML_STATUS_OK)
      throw std::runtime_error(FWhat + ": " + XML_ErrorString(XML_GetErrorCode(FParser)) + " (line " +
                               std::to_string(XML_GetCurrentLineNumber(FParser)) + ")");
    p += take;
    n -= take;
  } while (n > 0);
}

void TExpatStream::feed(std::string_view bytes) {
  // An empty non-final piece would tell expat nothing, so it is skipped.
  if (!bytes.empty()) parse(bytes.data(), bytes.size(), false);
}

void TExpatStream::finish() { parse(nullptr, 0, true); }

}  // namespace qm
