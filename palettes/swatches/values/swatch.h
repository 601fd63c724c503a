// VXMSwatch: one entry of a document's swatch library (a process CMYK or RGB
// colour, a spot colour, a tint, the none swatch or a gradient) and the
// library's JSON text as the editor engine hands it over and takes it back.
// The kinds, the value label and the automatic name are the computations
// every swatch user shares (the colour picker pins CMYK through them).
//
// Plain C++, a library of its own (swatch_values) below the application,
// since the document controller's swatches model holds the list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/values/gradient_payload.h"

struct VXMSwatch {
  std::string id;    // opaque; swatches made here get a new upper-case UUID
  std::string name;  // may be empty
  std::string hex;   // "#RRGGBB", or "none" in any letter case
  std::optional<double> c, m, y, k;  // percentages 0...100
  std::optional<std::string> parentId;
  std::optional<double> tintPercent;
  std::optional<std::string> spotLibrary;
  std::optional<bool> isSpot;
  std::optional<VXMGradientPayload> gradient;

  bool operator==(const VXMSwatch&) const = default;

  // hex is "none" ignoring case.
  bool isNone() const;
  bool isGradient() const { return gradient.has_value(); }
  // Both parentId and tintPercent present.
  bool isTint() const { return parentId.has_value() && tintPercent.has_value(); }
  // All four of c, m, y and k present.
  bool isProcess() const { return c && m && y && k; }

  // "C=0 M=100 Y=100 K=0" for a process swatch, else "R=255 G=0 B=0" from
  // the hex; values rounded half away from zero.
  std::string valueLabel() const;
  // The name the system gives: the swatch's own for none and gradient
  // swatches, the value label for a process swatch, else the value label, a
  // space and the upper-case hex.
  std::string autoName() const;
  // Whether the name is one the system could have generated (so it may be
  // made again after a colour change): false for none, gradient and tint
  // swatches; true when the name trimmed of spaces and tabs is empty or
  // equals (ignoring case) the hex, the value label or the automatic name.
  bool hasAutoName() const;

  // The library JSON: one array of objects in library order; "id", "name"
  // and "hex" required strings, every other key optional (missing or null is
  // absent), undeclared keys ignored. One bad element fails the whole text.
  static std::optional<std::vector<VXMSwatch>> decodeLibrary(std::string_view text);
  // Compact text, optional fields only when present; none when a number is
  // not finite (JSON cannot hold it).
  static std::optional<std::string> encodeLibrary(const std::vector<VXMSwatch>& swatches);
  // A new random identity: a UUID's 36-character upper-case text.
  static std::string newId();
};
