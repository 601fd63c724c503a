#include "models/pdf/refusal_text.h"

#include <cctype>

namespace {

bool refusal_lower(char c) { return c >= 'a' && c <= 'z'; }

// The length of the operation name at the start of `text` and its ": ", or 0.
size_t refusal_operation_length(std::string_view text, bool after_pdf) {
  const size_t colon = text.find(": ");
  if (colon == std::string_view::npos || colon == 0 || colon > 40) return 0;
  const std::string_view name = text.substr(0, colon);
  bool joined = false;
  int words = 1;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_' || c == '-') {
      joined = true;
    } else if (c == ' ') {
      ++words;
    } else if (!refusal_lower(c) && !(c >= '0' && c <= '9')) {
      return 0;
    }
  }
  if (!refusal_lower(name.front()) || name.back() == ' ') return 0;
  if (joined && words == 1) return colon + 2;
  // Plain words only after "pdf: ": a short lower-case name, never the
  // start of a sentence.
  if (!after_pdf || words > 3) return 0;
  for (const char* opening : {"the ", "this ", "that ", "a ", "an ", "no "})
    if (name.substr(0, std::string_view(opening).size()) == opening) return 0;
  return colon + 2;
}

}  // namespace

std::string vxmRefusalForUser(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool dropped = false;
  bool at_start = false;  // what was dropped began the text
  size_t i = 0;
  // At the start: an operation name alone ("verify-failed: ...").
  if (const size_t n = refusal_operation_length(text, false); n > 0 && n < text.size()) {
    i = n;
    dropped = at_start = true;
  }
  while (i < text.size()) {
    // "pdf: " at the start or after a space (a refusal quoted inside a
    // sentence: "The pages could not be inserted: pdf: ..."), and the
    // operation's name after it.
    if (text.compare(i, 5, "pdf: ") == 0 && (i == 0 || text[i - 1] == ' ')) {
      size_t j = i;
      while (text.compare(j, 5, "pdf: ") == 0) j += 5;
      if (const size_t n = refusal_operation_length(text.substr(j), true); n > 0 && j + n < text.size()) j += n;
      if (j < text.size()) {
        at_start = at_start || out.empty();
        i = j;
        dropped = true;
        continue;
      }
    }
    out += text[i++];
  }
  if (!dropped || out.empty()) return std::string(text);
  // A refusal quoted inside a sentence keeps the sentence's own case and end.
  if (!at_start) return out;
  out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
  const auto ends_with = [&](std::string_view tail) {
    return out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (!ends_with(".") && !ends_with("!") && !ends_with("?") && !ends_with(")") && !ends_with("\"") &&
      !ends_with("\xE2\x80\x9D") && !ends_with("\xE2\x80\xA6"))
    out += '.';
  return out;
}
