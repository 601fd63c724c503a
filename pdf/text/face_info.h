// What the text palettes show of a face: family, style and PostScript name
// from the installed font of that name, or read from the name itself.
#pragma once

#include <string>
#include <string_view>

namespace vxm_pdftext {

struct FontInfo {
    std::string family;
    std::string style;
    std::string postscript_name;
    bool bold = false;
    bool italic = false;
    bool installed = false;
};

// The name without a subset tag (six capitals and "+").
std::string strip_subset_tag(std::string_view name);
// The style words of a name after its first "-" or ",": tokens split at
// separators and case changes, abbreviations spelt out ("BoldIt" gives
// "Bold Italic"). Empty when the name has no such part.
std::string style_from_name(std::string_view name);
// The installed font of the name, else what the name says; kept per name
// for the life of the process (any thread).
FontInfo font_info_for_name(const std::string& name);
// font_info_for_name without the installed fonts (what the name says).
FontInfo font_info_from_name(const std::string& name);

}  // namespace vxm_pdftext
