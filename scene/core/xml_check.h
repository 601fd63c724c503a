// Whether SVG text from outside is well-formed XML. The reader keeps any
// bytes, so a damaged file still opens; a reader of XML refuses it, and the
// user is told where it breaks before an edit is saved over it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace svgscene {

struct XmlError {
  int64_t line = 0;    // from 1
  int64_t column = 0;  // from 1, in characters
  std::string message;  // what is wrong there, for people ("a tag is cut off")
};

// The first well-formedness error of the text (as a conforming XML reader
// meets it, without fetching any outside DTD), none when it is well-formed
// or declares an encoding the check cannot read (nothing is then claimed).
std::optional<XmlError> first_xml_error(std::string_view text);

// The same, and the text's names read in their namespaces as a reader of
// namespaced XML reads them: a prefix used where no declaration of it is in
// scope, a prefix declared as nothing, two attributes of one namespace and
// name in a tag are errors too ("a prefix that no namespace declaration
// names", ...).
std::optional<XmlError> first_namespace_error(std::string_view text);

}  // namespace svgscene
