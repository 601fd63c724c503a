/*
 * Finds elements in SVG text by searching for literal tag text and cutting out substrings. tags
 * and blocks share one loop: find_start_tag gives the next start tag, the first closing bracket
 * after it ends the tag, attributes reads the text between, and the scan resumes behind what was
 * consumed. Attribute values and titles pass through decodeEntities, while a block's inner text
 * stays raw. Nothing is kept between calls, and the results are copies that do not depend on the
 * input's lifetime.
 */
#include "engines/core/xml_scan.h"

#include <cstdint>

#include "platform/tolvendi/code_point.h"

namespace VXMXMLScan {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

// The position of the next start tag "<name" followed by whitespace, ">" or
// "/", from `from`; npos when none.
size_t find_start_tag(std::string_view name, std::string_view text, size_t from) {
  const std::string open = "<" + std::string(name);
  while (true) {
    const size_t at = text.find(open, from);
    if (at == std::string_view::npos) return at;
    const size_t next = at + open.size();
    // The name must end here, so a search for image passes over imageData; a name cut off by the
    // end of the text is no match either.
    if (next < text.size() && (is_space(text[next]) || text[next] == '>' || text[next] == '/')) return at;
    from = at + 1;
  }
}

}  // namespace

std::string decodeEntities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}, {"amp;", '&'}};
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::string_view rest = text.substr(i + 1);
    bool decoded = false;
    for (const auto& [name, ch] : kNamed) {
      if (rest.starts_with(name)) {
        out += ch;
        i += 1 + name.size();
        decoded = true;
        break;
      }
    }
    if (!decoded && rest.starts_with('#')) {
      // A character reference, decimal or hexadecimal, of a Unicode scalar value.
      const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      size_t j = hex ? 2 : 1;
      uint32_t code = 0;
      const size_t digitsFrom = j;
      // Eight digits at most keep code within 32 bits, since eight hex digits reach 0xFFFFFFFF. A
      // longer reference, even one padded with zeros, stops short of its semicolon and stays as
      // text.
      while (j < rest.size() && j - digitsFrom < 8) {
        const char c = rest[j];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        code = code * (hex ? 16 : 10) + uint32_t(digit);
        ++j;
      }
      const bool scalar = code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
      if (j > digitsFrom && j < rest.size() && rest[j] == ';' && scalar) {
        tolvendi::append_utf8(out, code);
        // j counts from behind the ampersand to the semicolon: for &#65; it is 3, so i moves on by
        // 5, the whole reference.
        i += 1 + j + 1;
        decoded = true;
      }
    }
    // Copies the ampersand alone; the characters behind it are then read as ordinary text.
    if (!decoded) out += text[i++];
  }
  return out;
}

std::map<std::string, std::string> attributes(std::string_view tag) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  const size_t n = tag.size();
  while (i < n) {
    while (i < n && !is_name_start(tag[i])) ++i;
    if (i >= n) break;
    const size_t nameStart = i;
    while (i < n && tag[i] != '=' && !is_space(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
    const std::string name(tag.substr(nameStart, i - nameStart));
    while (i < n && is_space(tag[i])) ++i;
    // i already stands on what follows, so in a b="1" the bare a is dropped and b is still read.
    if (i >= n || tag[i] != '=') continue;  // a name without a value is dropped
    ++i;
    while (i < n && is_space(tag[i])) ++i;
    if (i >= n) break;
    const char quote = tag[i];
    // The value's own letters are read next as a possible name: in fill=red x="1", red is dropped
    // as a name without a value and x is kept.
    if (quote != '"' && quote != '\'') continue;  // unquoted: skipped, scanning goes on
    const size_t valueStart = i + 1;
    size_t close = tag.find(quote, valueStart);
    if (close == std::string_view::npos) close = n;
    if (!name.empty()) out[name] = decodeEntities(tag.substr(valueStart, close - valueStart));
    // After an unclosed quote close equals n, so i becomes n + 1 and the loop ends.
    i = close + 1;
  }
  return out;
}

std::vector<std::map<std::string, std::string>> tags(std::string_view name, std::string_view text) {
  std::vector<std::map<std::string, std::string>> out;
  size_t from = 0;
  while (true) {
    const size_t at = find_start_tag(name, text, from);
    if (at == std::string_view::npos) break;
    const size_t attrsStart = at + 1 + name.size();
    const size_t end = text.find('>', attrsStart);
    if (end == std::string_view::npos) break;
    out.push_back(attributes(text.substr(attrsStart, end - attrsStart)));
    from = end + 1;
  }
  return out;
}

std::vector<Block> blocks(std::string_view name, std::string_view text) {
  std::vector<Block> out;
  const std::string close = "</" + std::string(name);
  size_t from = 0;
  while (true) {
    const size_t at = find_start_tag(name, text, from);
    if (at == std::string_view::npos) break;
    const size_t attrsStart = at + 1 + name.size();
    const size_t end = text.find('>', attrsStart);
    if (end == std::string_view::npos) break;
    std::string_view tagText = text.substr(attrsStart, end - attrsStart);
    Block block;
    block.attrs = attributes(tagText);
    // A self-closing element must not look for a closing tag, or it would take in the elements
    // that follow it.
    if (!tagText.empty() && tagText.back() == '/') {
      out.push_back(std::move(block));
      from = end + 1;
      continue;
    }
    const size_t closeAt = text.find(close, end + 1);
    // An element that is never closed ends the scan and is left out, although tags would still
    // list its attributes.
    if (closeAt == std::string_view::npos) break;
    block.inner = std::string(text.substr(end + 1, closeAt - end - 1));
    out.push_back(std::move(block));
    const size_t closeEnd = text.find('>', closeAt);
    // Resuming behind the closing tag means that an element of the same name inside the block gets
    // no entry of its own.
    from = closeEnd == std::string_view::npos ? closeAt + 1 : closeEnd + 1;
  }
  return out;
}

std::optional<std::string> titleText(std::string_view text) {
  const size_t at = text.find("<title");
  if (at == std::string_view::npos) return std::nullopt;
  const size_t tagEnd = text.find('>', at);
  if (tagEnd == std::string_view::npos) return std::nullopt;
  const size_t close = text.find("</title>", tagEnd + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = text.substr(tagEnd + 1, close - tagEnd - 1);
  while (!inner.empty() && is_space(inner.front())) inner.remove_prefix(1);
  while (!inner.empty() && is_space(inner.back())) inner.remove_suffix(1);
  if (inner.empty()) return std::nullopt;
  // Decoding comes after trimming, so a space written as &#32; at either end survives, and a title
  // of nothing else still counts as one.
  return decodeEntities(inner);
}

std::string removingElement(std::string_view name, std::string_view text) {
  const size_t at = text.find("<" + std::string(name));
  if (at == std::string_view::npos) return std::string(text);
  const size_t tagEnd = text.find('>', at);
  if (tagEnd != std::string_view::npos && tagEnd > at && text[tagEnd - 1] == '/') {
    std::string out(text);
    out.erase(at, tagEnd + 1 - at);
    return out;
  }
  const std::string close = "</" + std::string(name) + ">";
  const size_t closeAt = text.find(close, at);
  if (closeAt == std::string_view::npos) return std::string(text);
  std::string out(text);
  // The count runs through the closing tag: with at 10 and a seven-character closing tag at 30, 30
  // + 7 - 10 = 27 characters go.
  out.erase(at, closeAt + close.size() - at);
  return out;
}

}  // namespace VXMXMLScan
