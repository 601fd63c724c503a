/*
 * Describes a font by family, style and weight flags, preferring an installed face over what its
 * name suggests. font_info_for_name checks a cache, then asks for the installed face and falls
 * back on font_info_from_name, which splits the name into family and style words. The cache is the
 * changing state shared between threads, guarded by a mutex beside it.
 */
#include "pdf/text/face_info.h"

#include <map>
#include <mutex>
#include <vector>

#include "gfx/typeface.h"
#include "pdf/text/face_names.h"

namespace vxm_pdftext {

namespace {

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (is_upper(c))
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The whole token must match in lower case; null tells style_from_name to keep the token as
// written.
const char* abbreviation(const std::string& token)
{
    static const std::map<std::string, const char*> table = {
        {"bd", "Bold"},      {"bld", "Bold"},     {"blk", "Black"},   {"cn", "Condensed"}, {"cond", "Condensed"},
        {"it", "Italic"},    {"ita", "Italic"},   {"obl", "Oblique"}, {"lt", "Light"},     {"md", "Medium"},
        {"med", "Medium"},   {"rg", "Regular"},   {"reg", "Regular"}, {"rom", "Roman"},    {"sb", "Semibold"},
        {"smbd", "Semibold"}, {"hv", "Heavy"},    {"th", "Thin"},     {"ul", "Ultra"},
    };
    auto it = table.find(lower(token));
    return it == table.end() ? nullptr : it->second;
}

bool has_bold_word(std::string_view s)
{
    const std::string l = lower(s);
    for (const char* w : {"bold", "black", "heavy", "semibold", "demibold", "extrabold"})
        if (l.find(w) != std::string::npos)
            return true;
    return false;
}

}  // namespace

std::string strip_subset_tag(std::string_view name)
{
    // At least one character must follow the "+", so a name that is just a tag is kept whole.
    if (name.size() >= 8 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; ++i)
            tag = tag && is_upper(name[i]);
        if (tag)
            return std::string(name.substr(7));
    }
    return std::string(name);
}

std::string style_from_name(std::string_view n)
{
    const size_t cut = n.find_first_of("-,");
    if (cut == std::string_view::npos || cut + 1 >= n.size())
        return {};
    const std::string_view part = n.substr(cut + 1);
    std::vector<std::string> tokens;
    std::string cur;
    for (size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == ' ' || c == ',' || c == '-' || c == '_') {
            // A moved-from string has unspecified content, so cur is cleared before it collects
            // the next token.
            if (!cur.empty())
                tokens.push_back(std::move(cur)), cur.clear();
            continue;
        }
        // A capital starts a token after a lower-case letter or digit, or as the last of a run of
        // capitals before a lower-case letter: "BoldItalicMT" gives Bold, Italic, MT and "MTBold"
        // gives MT, Bold.
        if (is_upper(c) && !cur.empty() && i > 0) {
            const char before = part[i - 1];
            const bool after_lower = i + 1 < part.size() && is_lower(part[i + 1]);
            if (is_lower(before) || is_digit(before) || (is_upper(before) && after_lower))
                tokens.push_back(std::move(cur)), cur.clear();
        }
        cur += c;
    }
    if (!cur.empty())
        tokens.push_back(std::move(cur));
    std::string style;
    for (const std::string& t : tokens) {
        if (!style.empty())
            style += ' ';
        const char* word = abbreviation(t);
        style += word ? word : t;
    }
    return style;
}

FontInfo font_info_from_name(const std::string& n)
{
    FontInfo info;
    info.postscript_name = n;
    info.family = vxm_face_family(n);
    info.style = style_from_name(n);
    // The expanded style is tested as well as the name, since abbreviations hide the word:
    // "Foo-BdIt" is bold and italic through "Bold Italic".
    info.bold = has_bold_word(n) || has_bold_word(info.style);
    info.italic = vxm_face_name_is_italic(n) || vxm_face_name_is_italic(info.style);
    if (info.family.empty())
        info.family = n;
    return info;
}

FontInfo font_info_for_name(const std::string& n)
{
    static std::mutex mutex;
    static std::map<std::string, FontInfo> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = cache.find(n);
        if (it != cache.end())
            return it->second;
    }
    FontInfo info;
    info.postscript_name = n;
    gfx::TypefaceRef face = n.empty() ? nullptr : vxm_installed_font_named(n);
    // A face without a family name counts as not found.
    if (face && !face->familyName().empty()) {
        info.family = face->familyName();
        info.style = face->styleName().empty() ? "Regular" : face->styleName();
        if (!face->postScriptName().empty())
            info.postscript_name = face->postScriptName();
        info.bold = face->isBold();
        info.italic = face->isItalic();
        info.installed = true;
    } else {
        info = font_info_from_name(n);
    }
    // The first lock has ended, so the font lookup ran without it. Two threads may resolve the
    // same new name, and the later one overwrites the entry.
    std::lock_guard<std::mutex> lock(mutex);
    cache[n] = info;
    return info;
}

}  // namespace vxm_pdftext
