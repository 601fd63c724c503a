#include "app/fields/numeric_input.h"

#include <locale.h>
#include <muParserDLL.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/core/shared_library.h"
#include "platform/core/unified_log.h"

namespace {

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string commasToPoints(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == ',') c = '.';
  return out;
}

constexpr VXMLengthUnit kUnits[] = {{"px", 1}, {"pt", 1}, {"in", 72}, {"mm", 72 / 25.4}, {"cm", 72 / 2.54}};

std::optional<double> unitPoints(std::string_view suffix) {
  for (const VXMLengthUnit& u : kUnits)
    if (suffix == u.suffix) return u.points;
  return std::nullopt;
}

// muParser, opened the first time a field evaluates an expression
// (platform/core/shared_library.h): a launch never loads it. Its C interface
// drives the same parser (a default mu::Parser for the floating-point type)
// and answers every exception the parser throws through mupError.
struct MuParserFunctions {
  decltype(::mupCreate)* create = nullptr;
  decltype(::mupRelease)* release = nullptr;
  decltype(::mupSetExpr)* setExpr = nullptr;
  decltype(::mupEval)* eval = nullptr;
  decltype(::mupError)* failed = nullptr;
};

const MuParserFunctions* muParser() {
  // Never destroyed: a thread's parser is released as the thread ends, which
  // may come after the process's statics are gone.
  static const auto& table = *new platform::FunctionTable<MuParserFunctions>(
      "libmuparser", "libmuparser.so.2",
      [](const platform::SharedLibrary& library, MuParserFunctions& f, std::string* error) {
        VXM_TAKE_FUNCTION(library, f, error, create, mupCreate)
        VXM_TAKE_FUNCTION(library, f, error, release, mupRelease)
        VXM_TAKE_FUNCTION(library, f, error, setExpr, mupSetExpr)
        VXM_TAKE_FUNCTION(library, f, error, eval, mupEval)
        VXM_TAKE_FUNCTION(library, f, error, failed, mupError)
        return true;
      });
  static const bool opened = [] {
    std::string error;
    if (table.opened(&error)) return true;
    platform::UnifiedLog::shared().write(platform::LogType::error, "numeric fields: no arithmetic: " + error);
    return false;
  }();
  return opened ? &table.functions() : nullptr;
}

// One parser per thread: building one costs more than evaluating a short
// expression, and a parser is not safe to share.
struct ThreadParser {
  muParserHandle_t handle = nullptr;
  ~ThreadParser() {
    if (handle) muParser()->release(handle);
  }
};

std::optional<double> evaluateExpression(const std::string& text) {
  const MuParserFunctions* mu = muParser();
  if (!mu) return std::nullopt;
  thread_local ThreadParser parser;
  if (!parser.handle && !(parser.handle = mu->create(muBASETYPE_FLOAT))) return std::nullopt;
  // mupError answers (and clears) whether the call before it threw.
  mu->setExpr(parser.handle, text.c_str());
  if (mu->failed(parser.handle)) return std::nullopt;
  const double value = mu->eval(parser.handle);
  if (mu->failed(parser.handle)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parseDoubleCLocale(std::string_view text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const std::string copy(text);  // strtod reads up to a NUL
  char* end = nullptr;
  const double v = strtod_l(copy.c_str(), &end, cLocale);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return v;
}

std::span<const VXMLengthUnit> lengthUnitTable() { return kUnits; }

std::optional<char> lastCharacter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return text.back();
}

std::optional<double> parseUnitLength(std::string_view text, std::string_view defaultUnit, double current) {
  std::string t = trimmed(commasToPoints(text));
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t.empty()) return std::nullopt;
  std::string unit(defaultUnit);
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::optional<double> g = unitPoints(unit);
  if (!g) return std::nullopt;
  const VXMLengthUnit* suffix = nullptr;
  for (const VXMLengthUnit& u : kUnits) {
    const std::string_view sx = u.suffix;
    if (t.size() >= sx.size() && t.compare(t.size() - sx.size(), sx.size(), sx) == 0) suffix = &u;
  }
  if (!suffix) return std::nullopt;
  std::string rest = trimmed(std::string_view(t).substr(0, t.size() - suffix->suffix.size()));
  int sign = 0;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    sign = rest[0] == '+' ? 1 : -1;
    rest = trimmed(std::string_view(rest).substr(1));
  }
  // The rest must be one C-locale number (its own sign allowed).
  const std::optional<double> d = parseDoubleCLocale(rest);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  const double v = (suffix->points * *d) / *g;
  const double result = sign == 0 ? v : current + sign * v;
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

std::optional<double> evaluateArithmetic(std::string_view text) {
  const std::string t = trimmed(commasToPoints(text));
  if (t.empty()) return std::nullopt;
  if (std::optional<double> d = parseDoubleCLocale(t); d && std::isfinite(*d)) return d;
  for (char c : t)
    if (arithmeticCharacters.find(c) == std::string_view::npos) return std::nullopt;
  if (std::string_view("0123456789.)").find(*lastCharacter(t)) == std::string_view::npos) return std::nullopt;
  const std::optional<double> v = evaluateExpression(t);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}
