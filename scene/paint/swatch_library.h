// The drawing's own swatch library and tombs, stored on the root element
// (the first top-level svg element, else the first top-level element) as
// "se:swatches" and "se:swatch-tombs": JSON arrays, written as base64. The
// palette owns the entries; the system reads their "id", "name" and "hex"
// members, adds entries of its own, and writes every entry it read back as
// the exact text it was read from.
//
// Damaged stored text reads as far as it goes: characters outside the base64
// alphabet are skipped, text without "[" is an empty library, unterminated
// entries or strings run to the end, missing or non-string members read as
// empty. Nothing here throws except on allocation failure.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

class Scene;

// One library entry as read.
struct SwatchEntry {
  std::string id;
  std::string name;
  std::string hex;
  bool gradient = false;  // the object has a top-level member "gradient"
  std::string raw;        // the object's text as read; empty for an entry the system made
};

// Per-call context of the commands that may create swatches.
struct SwatchContext {
  // Makes the id of a new swatch; new_swatch_id when empty.
  std::function<std::string()> make_id;
};

// The library text, "[]" when nothing is stored (a stored palette text comes
// back byte for byte).
std::string swatch_get_library(const Scene& scene);
// Stores the text (not checked to be JSON) as base64 in se:swatches, as one
// "Set Swatches" step when undoable, else without a history entry. False
// without a root element or when nothing changed.
bool swatch_set_library(Scene& scene, const std::string& json, bool undoable);
std::string swatch_get_tombs(const Scene& scene);
// The same for se:swatch-tombs, always one "Set Swatch Tombs" step.
bool swatch_set_tombs(Scene& scene, const std::string& json);

// The stored text of the root attribute with that local name, decoded: as
// is when it begins with "[", else base64-decoded; "" when absent or empty.
std::string read_root_store(const Scene& scene, std::string_view local_name);
std::vector<SwatchEntry> read_swatch_library(const Scene& scene);
// The base64 text of the entries: raw texts as read, system entries as
// {"id":..,"name":..,"hex":..}, joined by "," inside "[" "]".
std::string write_swatch_library(const std::vector<SwatchEntry>& entries);
// The tomb strings, upper-cased; other array members are ignored.
std::set<std::string> read_swatch_tombs(const Scene& scene);
// A random version-4 UUID in upper case ("XXXXXXXX-XXXX-4XXX-[89AB]XXX-...").
std::string new_swatch_id();

// The string value of the first top-level member with that name of a JSON
// object text, JSON escapes decoded; "" when absent or not a string.
std::string json_string_member(std::string_view object, std::string_view name);

// Decodes base64 leniently: "=", white space and every other character
// outside the alphabet are skipped; leftover bits are dropped.
std::string base64_decode_lenient(std::string_view text);

}  // namespace svgscene
