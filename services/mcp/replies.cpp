// What every reply is held to, whatever the tool: a long text of the request
// is never carried back whole, and a request that cannot be read still gets
// its error under its own id when the id can be found, so that no client is
// left waiting for an answer that never comes.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace {

// The longest texts of the request worth looking for (a request of many long
// texts has its longest ones cut; the reply limit bounds the rest).
constexpr std::size_t kMostTextsLookedFor = 32;
// The start of a long text looked for in a reply; the repeat is then
// followed as far as it goes.
constexpr std::size_t kProbeBytes = 64;

void collectLong(const json& value, std::vector<const std::string*>& out) {
  if (value.is_string()) {
    if (value.get_ref<const std::string&>().size() >= kEchoCutBytes) out.push_back(&value.get_ref<const std::string&>());
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) collectLong(member, out);
  } else if (value.is_array()) {
    for (const json& item : value) collectLong(item, out);
  }
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text with its leading white space taken off (tools trim what they
// repeat).
std::string_view leftTrimmed(std::string_view s) {
  while (!s.empty() && isSpaceByte(s.front())) s.remove_prefix(1);
  return s;
}

// `s` cut back to a whole UTF-8 character.
std::string_view wholeCharacters(std::string_view s) {
  std::size_t end = s.size();
  // Step back over continuation bytes to the lead byte of the last character.
  std::size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto b = static_cast<unsigned char>(s[lead - 1]);
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (end - (lead - 1) < need) end = lead - 1;
  }
  return s.substr(0, end);
}

std::size_t characterCount(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The JSON form of a text inside its quotes, as a JSON reply text carries it.
std::string escapedForm(const std::string& text) {
  const std::string quoted = json(text).dump(-1, ' ', false, json::error_handler_t::replace);
  return quoted.substr(1, quoted.size() - 2);
}

// Cuts, in `text`, every run of at least kEchoCutBytes that repeats `long`.
bool cutIn(std::string& text, std::string_view longText) {
  longText = leftTrimmed(longText);
  if (longText.size() < kEchoCutBytes) return false;
  const std::string_view probe = longText.substr(0, kProbeBytes);
  bool cut = false;
  std::size_t from = 0;
  while (from + kEchoCutBytes <= text.size()) {
    const std::size_t at = text.find(probe, from);
    if (at == std::string::npos) break;
    std::size_t same = 0;
    const std::size_t most = std::min(longText.size(), text.size() - at);
    while (same < most && text[at + same] == longText[same]) ++same;
    if (same < kEchoCutBytes) {
      from = at + 1;
      continue;
    }
    const std::string_view repeated(text.data() + at, same);
    const std::string shown = std::string(wholeCharacters(repeated.substr(0, kEchoShownBytes))) + "… (" +
                              std::to_string(characterCount(repeated)) + " characters)";
    text.replace(at, same, shown);
    from = at + shown.size();
    cut = true;
  }
  return cut;
}

void cutStrings(json& value, const std::vector<std::string>& forms) {
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    if (text.size() < kEchoCutBytes) return;
    for (const std::string& form : forms) cutIn(text, form);
  } else if (value.is_object() || value.is_array()) {
    for (auto& member : value) cutStrings(member, forms);
  }
}

}  // namespace

void cutEchoes(json& reply, const json& request) {
  // The id goes back exactly as it came: it is neither looked for nor cut.
  std::vector<const std::string*> texts;
  if (request.is_object()) {
    for (const auto& [key, member] : request.items())
      if (key != "id") collectLong(member, texts);
  } else {
    collectLong(request, texts);
  }
  if (texts.empty()) return;
  std::sort(texts.begin(), texts.end(), [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  if (texts.size() > kMostTextsLookedFor) texts.resize(kMostTextsLookedFor);
  std::vector<std::string> forms;
  for (const std::string* text : texts) {
    forms.push_back(*text);
    // A reply whose text is JSON (a tool's JSON answer) carries it escaped.
    if (std::string escaped = escapedForm(*text); escaped != *text) forms.push_back(std::move(escaped));
  }
  if (!reply.is_object()) return cutStrings(reply, forms);
  for (auto& [key, member] : reply.items())
    if (key != "id") cutStrings(member, forms);
}

namespace {

bool isOperationNameByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The length of the engine prefix at the start of `s`, 0 when there is none.
std::size_t internalPrefixAt(std::string_view s) {
  std::size_t n = 0;
  for (const std::string_view area : {"pdf save: ", "pdf: "})
    if (s.starts_with(area)) {
      n = area.size();
      break;
    }
  if (n == 0) return 0;
  // The operation's name: one lower-case word of letters, digits and '_'.
  std::size_t end = n;
  while (end < s.size() && isOperationNameByte(s[end])) ++end;
  if (end > n && s.substr(end).starts_with(": ")) n = end + 2;
  return n;
}

}  // namespace

std::string withoutInternalPrefixes(std::string text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (const std::size_t n = internalPrefixAt(std::string_view(text).substr(at))) {
      text.erase(at, n);
      if (at == 0 && !text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
      continue;  // "pdf: redact: pdf save: ..." loses both
    }
    const std::size_t next = text.find(": ", at);
    if (next == std::string::npos) break;
    at = next + 2;
  }
  return text;
}

bool isValidRequestId(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

// ---------------------------------------------------------------------------

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void RequestIdScanner::endValue() {
  if (keyIsId_ && !valueTooLong_) {
    const json parsed = json::parse(valueIsString_ ? "\"" + value_ + "\"" : value_, nullptr, false);
    if (!parsed.is_discarded() && (parsed.is_string() || parsed.is_number())) id_ = parsed;
    else if (!parsed.is_discarded()) id_.reset();  // a later id of another kind stands
  }
  keyIsId_ = valueIsString_ = valueTooLong_ = false;
  value_.clear();
  state_ = State::afterValue;
}

void RequestIdScanner::feed(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    switch (state_) {
      case State::done:
        return;
      case State::start:
        if (isJsonSpace(c)) break;
        state_ = c == '{' ? State::beforeKey : State::done;
        break;
      case State::beforeKey:
        if (isJsonSpace(c) || c == ',') break;
        if (c == '"') {
          state_ = State::inKey;
          key_.clear();
          escaped_ = false;
        } else {
          state_ = State::done;  // "}" or garbage: the object ends here
        }
        break;
      case State::inKey:
        if (escaped_) {
          escaped_ = false;
          key_ += c;
        } else if (c == '\\') {
          escaped_ = true;
          key_ += c;
        } else if (c == '"') {
          keyIsId_ = key_ == "id";
          state_ = State::afterKey;
        } else if (key_.size() < 8) {
          key_ += c;
        } else {
          key_ = "--";  // too long to be "id"
        }
        break;
      case State::afterKey:
        if (isJsonSpace(c)) break;
        state_ = c == ':' ? State::beforeValue : State::done;
        break;
      case State::beforeValue:
        if (isJsonSpace(c)) break;
        value_.clear();
        if (c == '"') {
          valueIsString_ = true;
          inString_ = true;
          escaped_ = false;
          state_ = State::inValue;
        } else if (c == '{' || c == '[') {
          depth_ = 1;
          inString_ = false;
          escaped_ = false;
          state_ = State::inNested;
          if (keyIsId_) id_.reset();  // an object or array id: no id
          keyIsId_ = false;
        } else {
          valueIsString_ = false;
          value_ += c;
          state_ = State::inValue;
        }
        break;
      case State::inValue:
        if (valueIsString_) {
          if (escaped_) {
            escaped_ = false;
          } else if (c == '\\') {
            escaped_ = true;
          } else if (c == '"') {
            endValue();
            break;
          }
          if (keyIsId_) {
            if (value_.size() < kMaxRecoveredIdBytes) value_ += c;
            else valueTooLong_ = true;
          }
        } else if (isJsonSpace(c) || c == ',' || c == '}') {
          endValue();
          if (c == ',') state_ = State::beforeKey;
          else if (c == '}') state_ = State::done;
        } else if (value_.size() < kMaxRecoveredIdBytes) {
          value_ += c;
        } else {
          valueTooLong_ = true;
        }
        break;
      case State::inNested:
        if (inString_) {
          if (escaped_) escaped_ = false;
          else if (c == '\\') escaped_ = true;
          else if (c == '"') inString_ = false;
        } else if (c == '"') {
          inString_ = true;
        } else if (c == '{' || c == '[') {
          ++depth_;
        } else if ((c == '}' || c == ']') && --depth_ == 0) {
          state_ = State::afterValue;
        }
        break;
      case State::afterValue:
        if (isJsonSpace(c)) break;
        state_ = c == ',' ? State::beforeKey : State::done;
        break;
    }
  }
}

std::optional<json> RequestIdScanner::id() const { return id_; }

std::optional<json> recoverRequestId(std::string_view text) {
  RequestIdScanner scanner;
  scanner.feed(text);
  return scanner.id();
}

}  // namespace mcp
