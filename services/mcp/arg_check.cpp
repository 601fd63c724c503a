// The check of a call's arguments against its tool's input schema, before
// any tool reads them: a value of the wrong type, or out of what the readers
// can represent, is refused with the argument's name rather than read as
// absent (which would let a tool fall back to a default, often a wider one:
// every page instead of the page meant).
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/mcp/args.h"
#include "services/mcp/catalogue.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace {

// Other spellings the tools take for a value of an enumeration.
std::string_view enumAlias(std::string_view value) {
  if (value == "strikethrough") return "strikeout";
  if (value == "square") return "box";
  if (value == "ellipse") return "circle";
  if (value == "tif") return "tiff";
  if (value == "jpg") return "jpeg";
  return value;
}

// The value as a client reads it again, cut short.
std::string shown(const json& value) {
  std::string text = compactJson(value).value_or("?");
  if (text.size() > 48) text = text.substr(0, 45) + "…";
  return text;
}

bool fitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

bool readsAsInteger(const json& v) {
  if (v.is_boolean() || v.is_number_integer()) {
    return !v.is_number_unsigned() || v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
  }
  if (v.is_number_float()) return std::isfinite(v.get<double>()) && fitsInt64(std::trunc(v.get<double>()));
  if (v.is_string()) return parseIntText(v.get_ref<const std::string&>()).has_value();
  return false;
}

bool readsAsNumber(const json& v) {
  if (v.is_boolean()) return true;
  if (v.is_number()) return std::isfinite(v.get<double>());
  return v.is_string() && doubleArg(json{{"v", v}}, "v").has_value();
}

std::string typeWords(const std::string& type) {
  if (type == "integer") return "an integer";
  if (type == "number") return "a number";
  if (type == "string") return "a string";
  if (type == "boolean") return "a Boolean";
  if (type == "array") return "an array";
  if (type == "object") return "an object";
  return type;
}

// What a schema admits, in words ("an integer", "an array of numbers").
std::string admitted(const json& schema) {
  if (const auto any = schema.find("anyOf"); any != schema.end() && any->is_array()) {
    std::string words;
    for (std::size_t i = 0; i < any->size(); ++i)
      words += (i == 0 ? "" : i + 1 == any->size() ? " or " : ", ") + admitted((*any)[i]);
    return words;
  }
  const std::string type = schema.value("type", std::string());
  if (type == "array") {
    const auto items = schema.find("items");
    if (items != schema.end() && items->is_object() && items->contains("type")) {
      std::string inner = admitted(*items);
      // "an integer" → "integers", "an array of numbers" → "arrays of numbers"
      const std::size_t space = inner.find(' ');
      std::string head = space == std::string::npos ? inner : inner.substr(space + 1);
      const std::size_t of = head.find(' ');
      const std::string noun = of == std::string::npos ? head : head.substr(0, of);
      const std::string rest = of == std::string::npos ? "" : head.substr(of);
      return "an array of " + noun + "s" + rest;
    }
  }
  return typeWords(type);
}

// The refusal for `value` at `where`, or nothing when the schema admits it.
std::optional<std::string> problem(const json& value, const json& schema, const std::string& where) {
  if (!schema.is_object()) return std::nullopt;
  if (const auto any = schema.find("anyOf"); any != schema.end() && any->is_array()) {
    for (const json& branch : *any)
      if (!problem(value, branch, where)) return std::nullopt;
    return "`" + where + "` must be " + admitted(schema) + ", not " + shown(value) + ".";
  }
  const auto typeIt = schema.find("type");
  if (typeIt == schema.end() || !typeIt->is_string()) return std::nullopt;
  const std::string& type = typeIt->get_ref<const std::string&>();
  const auto wrong = [&] { return "`" + where + "` must be " + admitted(schema) + ", not " + shown(value) + "."; };
  if (type == "integer") {
    if (!readsAsInteger(value)) return wrong();
  } else if (type == "number") {
    if (!readsAsNumber(value)) return wrong();
  } else if (type == "boolean") {
    if (!value.is_boolean() && !value.is_number() && !value.is_string()) return wrong();
  } else if (type == "string") {
    if (!value.is_string()) return wrong();
    if (const auto values = schema.find("enum"); values != schema.end() && values->is_array()) {
      const std::string lowered = asciiLowered(value.get<std::string>());
      std::string listed;
      for (const json& allowed : *values) {
        if (!allowed.is_string()) continue;
        const std::string name = asciiLowered(allowed.get<std::string>());
        if (name == lowered || name == enumAlias(lowered)) return std::nullopt;
        listed += (listed.empty() ? "" : ", ") + allowed.get<std::string>();
      }
      return "`" + where + "` must be one of " + listed + ", not " + shown(value) + ".";
    }
  } else if (type == "array") {
    if (!value.is_array()) return wrong();
    const auto bound = [&](const char* key) -> std::optional<std::size_t> {
      const auto it = schema.find(key);
      if (it == schema.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
      return static_cast<std::size_t>(it->get<std::int64_t>());
    };
    const auto least = bound("minItems"), most = bound("maxItems");
    if ((least && value.size() < *least) || (most && value.size() > *most)) {
      const std::string count = least && most && *least == *most ? std::to_string(*least)
                                : least && most ? std::to_string(*least) + " to " + std::to_string(*most)
                                : least         ? "at least " + std::to_string(*least)
                                                : "at most " + std::to_string(*most);
      return "`" + where + "` must hold " + count + " item(s), not " + std::to_string(value.size()) + ".";
    }
    if (const auto items = schema.find("items"); items != schema.end())
      for (std::size_t i = 0; i < value.size(); ++i)
        if (auto p = problem(value[i], *items, where + "[" + std::to_string(i) + "]")) return p;
  } else if (type == "object") {
    if (!value.is_object()) return wrong();
    if (const auto props = schema.find("properties"); props != schema.end() && props->is_object())
      for (const auto& [key, member] : value.items())
        if (const auto declared = props->find(key); declared != props->end())
          if (auto p = problem(member, *declared, where + "." + key)) return p;
  }
  return std::nullopt;
}

}  // namespace

void checkArguments(const json& schema, const json& arguments) {
  if (!schema.is_object() || !arguments.is_object()) return;
  const auto props = schema.find("properties");
  if (props == schema.end() || !props->is_object()) return;
  for (const auto& [key, value] : arguments.items())
    if (const auto declared = props->find(key); declared != props->end())
      if (auto p = problem(value, *declared, key)) throw ToolError(*p);
}

const json* toolInputSchema(const std::string& name) {
  static const std::unordered_map<std::string, const json*> byName = [] {
    std::unordered_map<std::string, const json*> out;
    for (const json& entry : allToolEntries())
      if (entry.contains("name") && entry["name"].is_string() && entry.contains("inputSchema"))
        out.emplace(entry["name"].get<std::string>(), &entry["inputSchema"]);
    return out;
  }();
  const auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

}  // namespace mcp
