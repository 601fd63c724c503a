// Naming rules for the faces of page text: a base font's family, whether a
// face is bold or italic, and the installed font of a name. Shared by the
// selection's text attributes, the Word export and the system font lookup.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace gfx {
class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;
}  // namespace gfx
namespace vxm_pdftext {
struct Face;
}

// The family of a base font name: a subset tag (six capitals and "+") is
// dropped, then the name is cut at its first "-" or "," unless that is its
// first character. ABCDEF+Helvetica-Bold gives Helvetica.
std::string vxm_face_family(std::string_view base_font);
// The name contains "Italic" or "Oblique" in any mix of ASCII case.
bool vxm_face_name_is_italic(std::string_view name);
// Weight 600 or more, or a bold word in the base font name ("Bold",
// "Black", "Heavy", "Semibold", "Demibold", "Extrabold", any case).
bool vxm_face_is_bold(const vxm_pdftext::Face& face);
// The italic flag, or an italic name.
bool vxm_face_is_italic(const vxm_pdftext::Face& face);
// The installed face of that family (same family name ignoring case), else
// of that PostScript or full name (ignoring case); null for none or an
// empty name.
gfx::TypefaceRef vxm_installed_font_named(const std::string& name);
