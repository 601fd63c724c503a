/*
 * Judges faces by their names with ASCII case folding, and looks up installed fonts. The family,
 * bold and italic rules depend on their argument alone; the installed lookup compares the face it
 * gets with the name asked for before returning it.
 */
#include "pdf/text/face_names.h"

#include "gfx/typeface.h"
#include "pdf/fonts/system_font.h"
#include "pdf/text/glyph_table.h"

namespace {

char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An empty needle is found in any text; bytes outside the ASCII letters must match exactly.
bool contains_folded(std::string_view hay, std::string_view needle)
{
    if (needle.size() > hay.size())
        return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && fold(hay[i + k]) == fold(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

bool equal_folded(std::string_view a, std::string_view b)
{
    // Equal lengths leave offset 0 as the one place to match.
    return a.size() == b.size() && contains_folded(a, b);
}

}  // namespace

std::string vxm_face_family(std::string_view name)
{
    if (name.size() >= 8 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; ++i)
            tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        if (tag)
            name.remove_prefix(7);
    }
    // Searched after the tag is gone; a name starting with a separator keeps its whole text, so
    // "-Foo-Bold" is not cut.
    const size_t cut = name.find_first_of("-,");
    if (cut != std::string_view::npos && cut != 0)
        name = name.substr(0, cut);
    return std::string(name);
}

bool vxm_face_name_is_italic(std::string_view name)
{
    return contains_folded(name, "Italic") || contains_folded(name, "Oblique");
}

bool vxm_face_is_bold(const vxm_pdftext::Face& face)
{
    if (face.weight >= 600)
        return true;
    for (const char* word : {"Bold", "Black", "Heavy", "Semibold", "Demibold", "Extrabold"})
        if (contains_folded(face.font_name, word))
            return true;
    return false;
}

bool vxm_face_is_italic(const vxm_pdftext::Face& face)
{
    return face.italic || vxm_face_name_is_italic(face.font_name);
}

gfx::TypefaceRef vxm_installed_font_named(const std::string& name)
{
    if (name.empty())
        return nullptr;
    gfx::TypefaceRef face = pdfm::system_face_for_name(name);
    if (!face)
        return nullptr;
    if (!face->familyName().empty() && equal_folded(face->familyName(), name))
        return face;
    if ((!face->postScriptName().empty() && equal_folded(face->postScriptName(), name)) ||
        (!face->fullName().empty() && equal_folded(face->fullName(), name)))
        return face;
    // A face whose family, PostScript and full names all differ from the request is refused, so a
    // substitute is not reported as the installed font.
    return nullptr;
}
