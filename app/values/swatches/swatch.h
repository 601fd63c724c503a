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
#include <set>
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

  // The colour at a tint percentage (clamped to 0...100): unchanged for the
  // none swatch, at 100 or more and for a percentage that is not a number;
  // an RGB swatch mixed towards white, a process swatch's CMYK values scaled
  // and converted for display. "#RRGGBB" in upper case.
  std::string tintedHex(double percent) const;
  // A tint recomputed from its base at its own percentage (nothing without
  // one): an RGB base gives no CMYK values and the base's tinted hex, a
  // process base its values scaled and their display colour. Name, id and
  // parent stay.
  void refreshTint(const VXMSwatch& base);
  // "Cyan 38%": the base name, a space, the rounded percentage and "%".
  static std::string tintName(const std::string& base, double percent);
  // The name key of a tint's name: its words without the percentage words
  // (a signed decimal integer and "%"), "|", the last percentage word, in
  // lower case.
  static std::string tintKey(const std::string& name);
  // None or two keys that outlive a deleted swatch in the tomb set: the
  // upper-case hex and "n:" with the colour model, tint flag and name key;
  // "NONE" and "n:none" for the none swatch; none for a gradient.
  std::vector<std::string> identityKeys() const;
  bool isTombed(const std::set<std::string>& tombs) const;

  // The library JSON: one array of objects in library order; "id", "name"
  // and "hex" required strings, every other key optional (missing or null is
  // absent), undeclared keys ignored. One bad element fails the whole text.
  static std::optional<std::vector<VXMSwatch>> decodeLibrary(std::string_view text);
  // Compact text, optional fields only when present; none when a number is
  // not finite (JSON cannot hold it).
  static std::optional<std::string> encodeLibrary(const std::vector<VXMSwatch>& swatches);
  // The tomb JSON: an array of strings (a set on reading; anything else reads
  // as empty), written in ascending order.
  static std::set<std::string> decodeTombs(std::string_view text);
  static std::string encodeTombs(const std::set<std::string>& tombs);
  // A new random identity: a UUID's 36-character upper-case text.
  static std::string newId();
};
