// Typed lengths and arithmetic in numeric fields: "12mm", "1.5 in", "+3mm",
// "(40+2)*2". Two pure functions a field runs in this order when the user
// commits it: parseUnitLength (a length with a unit suffix, absolute or
// relative to the field's value), then evaluateArithmetic (a plain number or
// an expression of + - * / and parentheses); when neither gives a value the
// field keeps its previous one. A unit and arithmetic never combine. Neither
// ever fails otherwise: a refusal is no value. Numbers are read in the C
// locale; a comma is taken as a decimal point. Plain C++ (muParser evaluates
// the expressions); any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

// The whole text as one number by the C-locale strtod rules (a sign, a
// decimal or hexadecimal number, "inf", "nan"; no leading white space); the
// value may be infinite or not a number.
std::optional<double> parseDoubleCLocale(std::string_view text);

// One length suffix (lower case) and the points in one such unit.
struct VXMLengthUnit {
  std::string_view suffix;
  double points;
};
// The five suffixes: "px" and "pt" 1, "in" 72, "mm" 72/25.4, "cm" 72/2.54.
// Picas are not among them. No suffix ends another, so their order does not
// matter. A constant table.
std::span<const VXMLengthUnit> lengthUnitTable();

// The 18 characters an arithmetic expression may hold.
inline constexpr std::string_view arithmeticCharacters = "0123456789.+-*/() ";

// The typed length in the field's unit (one of the suffixes above, any letter
// case; any other unit, picas included, gives no value). A leading "+" or "-"
// makes the input relative to `current`.
std::optional<double> parseUnitLength(std::string_view text, std::string_view defaultUnit, double current);

// A finite number or the finite value of a well-formed expression of the
// characters "0123456789.+-*/() " that ends in a digit, a point or ")".
std::optional<double> evaluateArithmetic(std::string_view text);

// The last character of the text; none for an empty one.
std::optional<char> lastCharacter(std::string_view text);
