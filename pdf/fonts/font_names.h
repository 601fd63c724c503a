// Font names as PDF files write them, and the installed fonts that stand in
// for fonts without a program: cleaning names, classifying faces, the
// ordered list of installed families to try, the match itself, and glyph
// advances of installed families.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPDFObjectHandle;

namespace gfx {
class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;
}  // namespace gfx

namespace pdff {

// Weight and style of a face, from its name and font descriptor.
struct FaceClass {
    int weight = 400;
    bool italic = false;
    bool serif = false;
    bool fixed_pitch = false;
    bool script = false;
};

// Weight from the lower-cased name (subset tag removed): "black" or "heavy"
// 900, "extrabold" or "ultrabold" 800, "semibold" or "demibold" 600, "bold"
// 700, "light" 300, "thin" 100, else 400; italic for "italic", "oblique" or
// "-it". The descriptor refines it: /Flags 0x40000 (force bold) raises a
// weight up to 700 to 700, 0x40 sets italic, a /FontWeight of 100..1000
// (capped at 900) replaces a lighter weight, a /StemV of 120 or more makes a
// weight below 600 bold. Serif, fixed pitch and script come from /Flags
// (0x2, 0x1, 0x8) or from well-known family words in the name.
FaceClass classify_font_face(const std::string& base_font, QPDFObjectHandle descriptor);

// The installed families to try, in order, for a font without a usable
// program: the name itself and its spaced form, then the families the
// standard and common fonts are installed as (the URW base 35 and Liberation
// families among them), then a generic family from the face class.
std::vector<std::string> substitute_family_candidates(const std::string& name, QPDFObjectHandle descriptor);
// The same without the face-class families: only what the name itself
// stands for.
std::vector<std::string> named_family_candidates(const std::string& name);

}  // namespace pdff

namespace pdfi::detail {

// Drops a subset tag ("ABCDEF+") and a "+digits" suffix.
std::string normalize_font_name(std::string name);
// "TimesNewRomanPS" -> "Times New Roman PS" (ASCII letters and digits only).
std::string split_camel_case(const std::string& name);

// An installed typeface for a font name (a leading slash and a subset tag
// are ignored), in the style the name and descriptor give: the face of that
// PostScript or full name, else the first installed family the name stands
// for; with a descriptor dictionary (a font of a file) also the families of
// its face class, ending with the standard sans serif. Null when nothing
// matches. Answers are remembered per name and class; thread-safe.
gfx::TypefaceRef match_system_typeface(const std::string& name, QPDFObjectHandle descriptor);

}  // namespace pdfi::detail

namespace pdfi {

// match_system_typeface, for annotation appearances and the substitution list.
gfx::TypefaceRef system_typeface_for(const std::string& name, QPDFObjectHandle descriptor);

// The advance of a code point in an installed family, in thousandths of an
// em; -1 when the family is not installed or has no glyph for it. Families
// are matched once per process (misses included). Thread-safe.
double system_glyph_advance(const std::string& family, uint32_t code_point);

}  // namespace pdfi
