// The check of a call's arguments against its tool's input schema, before
// any tool reads them: a value of the wrong type, or out of what the readers
// can represent, is refused with the argument's name rather than read as
// absent (which would let a tool fall back to a default, often a wider one:
// every page instead of the page meant). Integers are whole numbers (or
// integer texts), Booleans are JSON Booleans, and a number that a tool would
// write into the document lies in the range a PDF can hold for it.
#include <cmath>
#include <limits>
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

// A whole number within 64 bits (3.0 counts, 3.5 does not), or an integer
// text; a Boolean is no integer.
bool readsAsInteger(const json& v) {
  if (v.is_number_integer())
    return !v.is_number_unsigned() || v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return std::isfinite(d) && std::trunc(d) == d && fitsInt64(d);
  }
  if (v.is_string()) return parseIntText(v.get_ref<const std::string&>()).has_value();
  return false;
}

// A finite number, or a text that reads wholly as one; a Boolean is no
// number.
std::optional<double> numberValue(const json& v) {
  if (v.is_boolean()) return std::nullopt;
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (v.is_string()) return doubleArg(json{{"v", v}}, "v");
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The ranges of the numbers the tools write into a document. Coordinates are
// page-local points; the largest a page can be is 14,400 points a side, and
// the real numbers PDF readers are sure to hold run to ±32,767. A length,
// margin, size or width beyond a page's largest side, a coordinate beyond
// that, a turn beyond a full turn or a zoom beyond 6,400 % only writes a
// number that breaks the file or means nothing; the finer rules (positive,
// on the page) stay with each tool and its own message.

struct NumberDomain {
  double least = -std::numeric_limits<double>::infinity();
  double most = std::numeric_limits<double>::infinity();
  // Values above 0 and below this are refused too (a page smaller than the
  // smallest a PDF allows).
  double smallestPositive = 0;
  const char* unit = "";
};

constexpr double kLargestCoordinate = 32767;
constexpr double kLargestPageSide = 14400;

constexpr NumberDomain kCoordinate{-kLargestCoordinate, kLargestCoordinate, 0, "page-local points"};
constexpr NumberDomain kLength{-kLargestPageSide, kLargestPageSide, 0, "points"};
constexpr NumberDomain kDash{0, kLargestPageSide, 0, "points"};
constexpr NumberDomain kTurn{-360, 360, 0, "degrees"};
constexpr NumberDomain kZoom{-std::numeric_limits<double>::infinity(), 64, 0, "(1.0 = 100 %)"};
constexpr NumberDomain kPageSide{-kLargestPageSide, kLargestPageSide, 3, "points"};
constexpr NumberDomain kImageResolution{-std::numeric_limits<double>::infinity(), 100000, 0, "dots per inch"};

// The domain of the number at `where` (its path in the arguments, items as
// "[]") of `tool`; none for a number the tool does not write into the file.
const NumberDomain* numberDomain(std::string_view tool, std::string_view where) {
  const std::size_t dot = where.rfind('.');
  std::string_view key = dot == std::string_view::npos ? where : where.substr(dot + 1);
  const bool item = key.ends_with("[]");
  while (key.ends_with("[]")) key.remove_suffix(2);
  if (where == "points[][]") return &kCoordinate;
  if (item) {
    if (key == "rect") return &kCoordinate;  // [x, y, width, height]
    if (key == "dash") return &kDash;
    return nullptr;
  }
  if (tool == "page_add" && (key == "width" || key == "height")) return &kPageSide;
  if (key == "x" || key == "y" || key == "x0" || key == "y0" || key == "x1" || key == "y1") return &kCoordinate;
  if (key == "width" || key == "height" || key == "w" || key == "h" || key == "size" || key == "marginH" ||
      key == "marginV" || key == "top" || key == "left" || key == "bottom" || key == "right")
    return &kLength;
  if (key == "rotation") return &kTurn;
  if (key == "zoom") return &kZoom;
  if ((tool == "export_optimized" && key == "dpi") || key == "imageDPI") return &kImageResolution;
  return nullptr;
}

// A bound as the refusal writes it: whole numbers without a fraction.
std::string boundText(double v) {
  return std::trunc(v) == v && std::fabs(v) < 1e15 ? std::to_string(static_cast<std::int64_t>(v)) : formatDouble(v);
}

std::string rangeWords(const NumberDomain& d) {
  const std::string unit = *d.unit ? std::string(" ") + d.unit : "";
  if (d.smallestPositive > 0)
    return "between " + boundText(d.least) + " and " + boundText(d.most) + unit + ", and be 0 or below (the "
           "neighbouring page's size) or at least " + boundText(d.smallestPositive) +
           " (the smallest page side a PDF allows)";
  if (std::isinf(d.least)) return "at most " + boundText(d.most) + unit;
  return "between " + boundText(d.least) + " and " + boundText(d.most) + unit;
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

// The path of `where` with each item index written "[]".
std::string itemPattern(const std::string& where) {
  std::string out;
  for (std::size_t i = 0; i < where.size(); ++i) {
    out += where[i];
    if (where[i] == '[') {
      while (i + 1 < where.size() && where[i + 1] != ']') ++i;
    }
  }
  return out;
}

// The refusal for `value` at `where`, or nothing when the schema admits it.
std::optional<std::string> problem(const json& value, const json& schema, const std::string& where,
                                   std::string_view tool) {
  if (!schema.is_object()) return std::nullopt;
  if (const auto any = schema.find("anyOf"); any != schema.end() && any->is_array()) {
    for (const json& branch : *any)
      if (!problem(value, branch, where, tool)) return std::nullopt;
    // A value of the right shape with a number out of range: that problem.
    for (const json& branch : *any)
      if (const auto p = problem(value, branch, where, tool); p && p->find(" must lie ") != std::string::npos) return p;
    return "`" + where + "` must be " + admitted(schema) + ", not " + shown(value) + ".";
  }
  const auto typeIt = schema.find("type");
  if (typeIt == schema.end() || !typeIt->is_string()) return std::nullopt;
  const std::string& type = typeIt->get_ref<const std::string&>();
  const auto wrong = [&] { return "`" + where + "` must be " + admitted(schema) + ", not " + shown(value) + "."; };
  if (type == "integer") {
    if (!readsAsInteger(value)) return wrong();
  } else if (type == "number") {
    const std::optional<double> number = numberValue(value);
    if (!number) return wrong();
    if (const NumberDomain* d = numberDomain(tool, itemPattern(where))) {
      const double v = *number;
      if (v < d->least || v > d->most || (v > 0 && v < d->smallestPositive))
        return "`" + where + "` must lie " + rangeWords(*d) + ", not " + shown(value) + ".";
    }
  } else if (type == "boolean") {
    if (!value.is_boolean()) return wrong();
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
        if (auto p = problem(value[i], *items, where + "[" + std::to_string(i) + "]", tool)) return p;
  } else if (type == "object") {
    if (!value.is_object()) return wrong();
    if (const auto props = schema.find("properties"); props != schema.end() && props->is_object())
      for (const auto& [key, member] : value.items())
        if (const auto declared = props->find(key); declared != props->end())
          if (auto p = problem(member, *declared, where + "." + key, tool)) return p;
  }
  return std::nullopt;
}

}  // namespace

void checkArguments(const json& schema, const json& arguments, std::string_view tool) {
  if (!schema.is_object() || !arguments.is_object()) return;
  const auto props = schema.find("properties");
  if (props == schema.end() || !props->is_object()) return;
  for (const auto& [key, value] : arguments.items())
    if (const auto declared = props->find(key); declared != props->end())
      if (auto p = problem(value, *declared, key, tool)) throw ToolError(*p);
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
