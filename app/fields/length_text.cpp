#include "app/fields/length_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace vxm::fields {
namespace {

constexpr std::array<std::pair<std::string_view, double>, 5> kUnits{{
    {"px", 1.0},
    {"pt", 1.0},
    {"in", 72.0},
    {"mm", 72.0 / 25.4},
    {"cm", 72.0 / 2.54},
}};

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::optional<double> wholeNumber(const std::string& s) {
  const char* first = s.data();
  const char* last = first + s.size();
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return std::nullopt;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Halves away from zero at `decimals` places, written without trailing zeros.
std::string writeRounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  if (rounded == std::trunc(rounded)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(rounded));
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::optional<double> lengthUnitPoints(std::string_view unit) {
  for (const auto& [name, points] : kUnits)
    if (name == unit) return points;
  return std::nullopt;
}

std::optional<double> parseLengthText(std::string_view text, std::string_view default_unit, double current) {
  std::string s(text);
  for (char& c : s)
    if (c == ',') c = '.';
  s = lowered(trimmed(s));
  if (s.empty()) return std::nullopt;
  const auto default_points = lengthUnitPoints(lowered(std::string(default_unit)));
  if (!default_points) return std::nullopt;
  std::optional<double> unit_points;
  for (const auto& [name, points] : kUnits) {
    if (s.size() >= name.size() && s.compare(s.size() - name.size(), name.size(), name) == 0) {
      unit_points = points;
      s = trimmed(std::string_view(s).substr(0, s.size() - name.size()));
      break;
    }
  }
  if (!unit_points) return std::nullopt;
  int sign = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = s[0] == '+' ? 1 : -1;
    s = trimmed(std::string_view(s).substr(1));
  }
  const auto number = wholeNumber(s);
  if (!number) return std::nullopt;
  const double amount = *number * *unit_points / *default_points;
  const double result = sign == 0 ? amount : current + sign * amount;
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

std::string formatPoints(VXMSetupUnits unit, double points) {
  const double value = points / vxmPointsPerUnit(unit);
  switch (unit) {
    case VXMSetupUnits::points: return writeRounded(value, 0);
    case VXMSetupUnits::millimeters: return writeRounded(value, 1);
    default: return writeRounded(value, 2);
  }
}

std::string formatPointsFine(VXMSetupUnits unit, double points) {
  const double value = points / vxmPointsPerUnit(unit);
  switch (unit) {
    case VXMSetupUnits::inches:
    case VXMSetupUnits::centimeters: return writeRounded(value, 3);
    default: return writeRounded(value, 2);
  }
}

double fineStep(VXMSetupUnits unit) {
  switch (unit) {
    case VXMSetupUnits::picas: return 0.05;
    case VXMSetupUnits::inches: return 0.01;
    case VXMSetupUnits::millimeters: return 0.1;
    case VXMSetupUnits::centimeters: return 0.01;
    case VXMSetupUnits::points: break;
  }
  return 0.25;
}

}  // namespace vxm::fields
