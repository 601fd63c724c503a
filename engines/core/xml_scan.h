// VXMXMLScan: a few facts from SVG text without a full parse (image elements,
// symbol blocks, titles). It works character by character and is not a
// parser: it knows nothing of nesting, comments, CDATA or processing
// instructions, takes the first closing tag of the same name as an element's
// end, and every search is literal and case-sensitive. Unterminated tags and
// quotes end the scan with what was found before them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VXMXMLScan {

struct Block {
  std::map<std::string, std::string> attrs;  // the start tag's attributes, entity-decoded
  std::string inner;                         // the text up to the closing tag; empty when self-closing

  bool operator==(const Block&) const = default;
};

// Replaces &lt; &gt; &quot; &apos; &amp; and character references (&#10;,
// &#xA;) in one pass (so "&amp;lt;" gives "&lt;"); anything else stays.
std::string decodeEntities(std::string_view text);
// The quoted attributes of a start tag's text; unquoted values are skipped, a
// later duplicate overwrites an earlier one, an unclosed quote takes the rest.
std::map<std::string, std::string> attributes(std::string_view tag);
// The attributes of every start tag of the element, in document order.
std::vector<std::map<std::string, std::string>> tags(std::string_view name, std::string_view text);
// Every element of that name, in document order.
std::vector<Block> blocks(std::string_view name, std::string_view text);
// The first title's text, trimmed and entity-decoded; none when there is no
// complete title or it is empty.
std::optional<std::string> titleText(std::string_view text);
// The text without the first element of that name (self-closed, or up to its
// closing tag); unchanged when there is none or it has no end.
std::string removingElement(std::string_view name, std::string_view text);

}  // namespace VXMXMLScan
