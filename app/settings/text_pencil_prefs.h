// VXMTextPencilPrefs: the text pencil's options, one application-wide value
// kept in user defaults under fixed keys ("VXMTextPencilText", ...), with
// their defaults for keys never written. One reader (load) and one writer
// (write, the options dialog's commit); the document controller publishes
// the loaded value to its canvas. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class UserDefaults;
}

struct VXMTextPencilPrefs {
  std::string text = "Draw with text";  // "VXMTextPencilText"
  std::string family = "Helvetica";     // "VXMTextPencilFamily"
  double size = 24;                     // "VXMTextPencilSize", points
  bool per_word = false;                // "VXMTextPencilPerWord"
  bool natural_spacing = false;         // "VXMTextPencilNatural"
  int64_t start = 0;                    // "VXMTextPencilStart", character index from 0
  bool auto_advance = true;             // "VXMTextPencilAutoAdvance"
  bool size_by_speed = false;           // "VXMTextPencilSizeBySpeed"
  double speed_min = 0.6;               // "VXMTextPencilSpeedMin", size factor
  double speed_max = 2.5;               // "VXMTextPencilSpeedMax", size factor
  double speed_ref = 400;               // "VXMTextPencilSpeedRef", view pixels per second
  bool color_by_speed = false;          // "VXMTextPencilColorBySpeed"
  std::string slow_color = "#000000";   // "VXMTextPencilSlowColor"
  std::string fast_color = "#FF3B30";   // "VXMTextPencilFastColor"

  bool operator==(const VXMTextPencilPrefs&) const = default;

  // Reads every key: absent or not of the field's type gives the default;
  // size and the three speeds that are not above 0 (or not finite) give their
  // defaults; a negative start gives 0 (no upper bound: the phrase may have
  // changed); the colours are normalised. Never fails.
  static VXMTextPencilPrefs load(const platform::UserDefaults& defaults);
  // From the standard user defaults.
  static VXMTextPencilPrefs load();

  // The dialog's commit, key by key in the table's order: texts and flags as
  // given; size rounded (halves away from zero) into 1...720; start (the
  // dialog's number) rounded into 0...max(0, characters of text - 1),
  // counting user-perceived characters, where a start that is not finite or
  // beyond 64 bits also lands within the phrase (below it 0, above it the
  // last character); speed_min into 0.05...4; speed_max into speed_min...10;
  // speed_ref rounded into 10...20000; colours normalised. A size or speed
  // that is not a number writes its default.
  static void write(const VXMTextPencilPrefs& values, double start, platform::UserDefaults& defaults);

  // A trimmed colour text with one leading "#" dropped: "#" and exactly 3 or 6
  // hexadecimal digits as given (case kept), else the fallback.
  static std::string normalizedHex(const std::optional<std::string>& text, const std::string& fallback);

  // The user-perceived characters (grapheme clusters) of UTF-8 text.
  static int64_t characterCount(const std::string& text);
};
