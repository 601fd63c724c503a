/*
 * Runs text through a new expat parser on each call and turns the error that stops it into a
 * position and a message. Both public functions share one routine and differ only in whether the
 * parser resolves namespaces. An empty result means that no error was met or that the check could
 * not be made.
 */
#include "scene/core/xml_check.h"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace svgscene {

namespace {

// The reader's error in the words a person reads in a warning.
std::string xml_check_message(XML_Error code) {
  switch (code) {
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
      return "the text ends inside a tag";
    case XML_ERROR_NO_ELEMENTS:
      return "an element is not closed before the text ends";
    case XML_ERROR_TAG_MISMATCH:
      return "an end tag does not match the element it closes";
    case XML_ERROR_INVALID_TOKEN:
      return "a character or tag that XML does not allow here";
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
      return "an attribute is written twice in one tag";
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
      return "there is more after the end of the drawing";
    case XML_ERROR_UNDEFINED_ENTITY:
      return "an entity that is not declared";
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return "a CDATA section is not closed";
    case XML_ERROR_UNBOUND_PREFIX:
      return "a prefix that no namespace declaration names";
    case XML_ERROR_UNDECLARING_PREFIX:
      return "a prefix declared as no namespace";
    case XML_ERROR_RESERVED_PREFIX_XML:
    case XML_ERROR_RESERVED_PREFIX_XMLNS:
    case XML_ERROR_RESERVED_NAMESPACE_URI:
      return "a prefix or namespace that XML reserves";
    default:
      // Codes with no wording above fall back to expat's own English text.
      return XML_ErrorString(code);
  }
}

std::optional<XmlError> first_error(std::string_view text, bool namespaces) {
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
      namespaces ? XML_ParserCreateNS(nullptr, ' ') : XML_ParserCreate(nullptr), XML_ParserFree);
  if (!parser) return std::nullopt;
  // Fed in pieces the reader's length type holds; the last one is final.
  constexpr size_t kPiece = size_t(1) << 30;
  size_t at = 0;
  XML_Status status = XML_STATUS_OK;
  // The body runs once even for empty text, so expat still gets a final call and can report that
  // no element was found.
  do {
    const size_t n = std::min(kPiece, text.size() - at);
    status = XML_Parse(parser.get(), text.data() + at, int(n), at + n == text.size());
    at += n;
  } while (status != XML_STATUS_ERROR && at < text.size());
  if (status != XML_STATUS_ERROR) return std::nullopt;
  const XML_Error code = XML_GetErrorCode(parser.get());
  // An encoding expat does not know says nothing about the markup, so it is not reported as an
  // error.
  if (code == XML_ERROR_UNKNOWN_ENCODING) return std::nullopt;
  XmlError e;
  e.line = int64_t(XML_GetCurrentLineNumber(parser.get()));
  // Expat counts lines from 1 but columns from 0, so only the column is shifted: an error at the
  // first character gives 1, 1.
  e.column = int64_t(XML_GetCurrentColumnNumber(parser.get())) + 1;
  e.message = xml_check_message(code);
  return e;
}

}  // namespace

// Without namespace processing a colon is just part of a name, so an undeclared prefix passes
// here.
std::optional<XmlError> first_xml_error(std::string_view text) { return first_error(text, false); }

std::optional<XmlError> first_namespace_error(std::string_view text) { return first_error(text, true); }

}  // namespace svgscene
