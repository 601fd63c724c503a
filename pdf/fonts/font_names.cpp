/*
 * Finds an installed typeface for the font name and descriptor of a PDF font.
 * match_system_typeface cleans the name, has classify_font_face derive weight and style, asks the
 * font manager for the exact name and then walks the families listed by candidates until one
 * matches. A bare name, without a descriptor dictionary, gets no families from its face class.
 * system_glyph_advance builds on this for bare families. Both keep a process-wide table of answers
 * behind their own mutex, so lookups are not repeated for each glyph.
 */
#include "pdf/fonts/font_names.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>

#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/core/qpdf.h"

namespace pdff {

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lower case without spaces, hyphens and underscores: "Times New Roman" and
// "TimesNewRoman" compare alike.
std::string compact(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '-' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

template <size_t N>
bool has_any(const std::string& s, const char* const (&words)[N])
{
    for (const char* w : words)
        if (has(s, w))
            return true;
    return false;
}

// "roman" counts in the family's name only (Times-Roman, NimbusRoman): as the
// style after it (HelveticaNeue-Roman, Frutiger,Roman) it is the upright face
// of any family.
const char* const kSerifWords[] = {"times", "serif", "georgia", "garamond", "cambria", "palatino",
                                   "bookman", "century", "minion", "baskerville", "didot", "bodoni"};
const char* const kMonoWords[] = {"courier", "mono", "consolas", "menlo", "monaco", "typewriter", "fixed"};
const char* const kScriptWords[] = {"script", "chancery", "snell", "brush", "handwriting", "zapfchancery"};

// The order inside these lists is the order of preference, since the first family that matches
// ends the search.
const char* const kSans[] = {"Helvetica", "Arial", "Liberation Sans", "Nimbus Sans"};
const char* const kNarrow[] = {"Arial Narrow", "Liberation Sans Narrow", "Nimbus Sans Narrow"};
const char* const kSerif[] = {"Times New Roman", "Times", "Liberation Serif", "Nimbus Roman"};
const char* const kMono[] = {"Courier New", "Courier", "Liberation Mono", "Nimbus Mono PS"};
const char* const kScript[] = {"Snell Roundhand", "Z003"};

QPDFObjectHandle key_of(QPDFObjectHandle dict, const char* key)
{
    return dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
}

}  // namespace

FaceClass classify_font_face(const std::string& base_font, QPDFObjectHandle descriptor)
{
    FaceClass c;
    std::string name = base_font;
    if (!name.empty() && name[0] == '/')
        name.erase(0, 1);
    // The length test asks for at least one character after the plus: "ABCDEF+Arial" becomes
    // "Arial", while a bare "ABCDEF+" stays whole.
    if (name.size() >= 8 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
        name.erase(0, 7);
    // Hyphens stay in this copy because the "-it" test for italics needs them.
    const std::string l = lower(name);
    // The compound words must be tested before plain "bold", which they contain: "Arial-SemiBold"
    // would otherwise come out as 700 instead of 600.
    if (has(l, "black") || has(l, "heavy"))
        c.weight = 900;
    else if (has(l, "extrabold") || has(l, "ultrabold"))
        c.weight = 800;
    else if (has(l, "semibold") || has(l, "demibold"))
        c.weight = 600;
    else if (has(l, "bold"))
        c.weight = 700;
    else if (has(l, "light"))
        c.weight = 300;
    else if (has(l, "thin"))
        c.weight = 100;
    c.italic = has(l, "italic") || has(l, "oblique") || has(l, "-it");
    const std::string compacted = compact(name);
    c.fixed_pitch = has_any(compacted, kMonoWords);
    c.script = has_any(compacted, kScriptWords);
    // Cuts the style off ahead of the "roman" test: "HelveticaNeue-Roman" leaves "helveticaneue",
    // not a serif, while "NimbusRoman-Bold" leaves "nimbusroman", a serif.
    const std::string family = compact(name.substr(0, name.find_first_of("-,")));
    // "sans" has to rule a name out because "sansserif" also contains "serif".
    c.serif = !c.fixed_pitch && !has(compacted, "sans") && (has_any(compacted, kSerifWords) || has(family, "roman"));
    // An exception while reading the descriptor ends the refinement, but what was set before that
    // point is kept.
    try {
        QPDFObjectHandle flags = key_of(descriptor, "/Flags");
        if (flags.isInteger()) {
            const long long f = flags.getIntValue();
            if ((f & 0x40000) && c.weight <= 700)
                c.weight = 700;
            if (f & 0x40)
                c.italic = true;
            // The flags can add a property but not clear one the name gave. A face may end up both
            // fixed pitch and serif; candidates then tests fixed pitch first.
            c.fixed_pitch = c.fixed_pitch || (f & 0x1);
            c.serif = c.serif || (f & 0x2);
            c.script = c.script || (f & 0x8);
        }
        QPDFObjectHandle weight = key_of(descriptor, "/FontWeight");
        if (weight.isNumber()) {
            const double w = weight.getNumericValue();
            if (w >= 100 && w <= 1000) {
                // A descriptor weight can raise but not lower: 400 on a font named Bold stays 700,
                // 500 on a plain name gives 500, and 950 is cut to 900.
                const int capped = static_cast<int>(std::min(w, 900.0));
                if (capped > c.weight)
                    c.weight = capped;
            }
        }
        // Runs last, so it sees the weight after name, flags and /FontWeight: 500 with a stem of
        // 130 becomes 700, while 600 stays.
        QPDFObjectHandle stem = key_of(descriptor, "/StemV");
        if (stem.isNumber() && stem.getNumericValue() >= 120 && c.weight < 600)
            c.weight = 700;
    } catch (const std::exception&) {
    }
    return c;
}

namespace {

// The families a name stands for; with `generic`, then the families of its
// face class, ending with the standard sans serif.
std::vector<std::string> candidates(const std::string& name, QPDFObjectHandle descriptor, bool generic)
{
    std::vector<std::string> out;
    auto add = [&](const std::string& family) {
        if (family.empty())
            return;
        const std::string key = compact(family);
        for (const std::string& have : out)
            if (compact(have) == key)
                return;
        out.push_back(family);
    };
    auto add_all = [&](const auto& list) {
        for (const char* f : list)
            add(f);
    };
    std::string clean = name;
    if (!clean.empty() && clean[0] == '/')
        clean.erase(0, 1);
    clean = pdfi::detail::normalize_font_name(clean);
    // The family part: before a comma or hyphen, without a PostScript "MT" / "PS" suffix.
    std::string family = clean.substr(0, clean.find_first_of(",-"));
    // The longest suffix comes first and at most one is removed: "TimesNewRomanPSMT" becomes
    // "TimesNewRoman", where trying "MT" first would leave "TimesNewRomanPS". The size test keeps
    // at least three characters of the name.
    for (const char* suffix : {"PSMT", "MT", "PS"}) {
        const size_t n = std::char_traits<char>::length(suffix);
        if (family.size() > n + 2 && family.compare(family.size() - n, n, suffix) == 0) {
            family.erase(family.size() - n);
            break;
        }
    }
    add(family);
    add(pdfi::detail::split_camel_case(family));

    const std::string c = compact(clean);
    const FaceClass face = classify_font_face(clean, descriptor);
    const bool narrow = has(c, "narrow") || has(c, "condensed") || has(c, "compressed");
    if (has(c, "helvetica") || has(c, "arial") || has(c, "swiss")) {
        if (narrow)
            add_all(kNarrow);
        add_all(kSans);
    } else if (has(c, "courier")) {
        add_all(kMono);
    } else if (has(c, "times")) {
        add_all(kSerif);
    } else if (has(c, "symbol")) {
        add("Symbol");
        add("Standard Symbols PS");
    } else if (has(c, "dingbats")) {
        add("ZapfDingbats");
        add("D050000L");
    } else if (has(c, "snell") || has(c, "chancery")) {
        add_all(kScript);
    } else if (has(c, "palatino") || has(c, "bookantiqua")) {
        add("Palatino");
        add("P052");
    } else if (has(c, "bookman")) {
        add("URW Bookman");
    } else if (has(c, "avantgarde") || has(c, "centurygothic")) {
        add("URW Gothic");
    } else if (has(c, "schlbk") || has(c, "schoolbook")) {
        add("Century Schoolbook");
        add("C059");
    } else if (has(c, "dejavu")) {
        add(face.fixed_pitch ? "DejaVu Sans Mono" : face.serif ? "DejaVu Serif" : "DejaVu Sans");
    }
    // A bare name stops here, so an unknown family is not answered with the standard sans serif
    // and system_glyph_advance can report it as absent.
    if (!generic)
        return out;
    if (face.fixed_pitch)
        add_all(kMono);
    else if (face.script)
        add_all(kScript);
    else if (face.serif)
        add_all(kSerif);
    if (narrow && !face.serif && !face.fixed_pitch)
        add_all(kNarrow);
    add_all(kSans);
    return out;
}

}  // namespace

std::vector<std::string> substitute_family_candidates(const std::string& name, QPDFObjectHandle descriptor)
{
    return candidates(name, descriptor, true);
}

std::vector<std::string> named_family_candidates(const std::string& name)
{
    return candidates(name, QPDFObjectHandle::newNull(), false);
}

}  // namespace pdff

namespace pdfi::detail {

std::string normalize_font_name(std::string name)
{
    if (name.size() >= 8 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        name.erase(0, 7);
    // The last plus counts, and digits must follow it: "Arial+20" becomes "Arial", while "Arial+"
    // and "Arial+2a" stay as they are.
    const size_t plus = name.rfind('+');
    if (plus != std::string::npos && plus + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<long>(plus) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        name.erase(plus);
    return name;
}

std::string split_camel_case(const std::string& name)
{
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto low = [](char c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i > 0 && upper(c)) {
            const char prev = name[i - 1];
            // Looks one letter ahead so that a run of capitals breaks where a new word starts:
            // "ITCGaramond" becomes "ITC Garamond", while a final "PS" stays together.
            const bool next_low = i + 1 < name.size() && low(name[i + 1]);
            if (low(prev) || digit(prev) || (next_low && upper(prev)))
                out += ' ';
        }
        out += c;
    }
    return out;
}

gfx::TypefaceRef match_system_typeface(const std::string& name, QPDFObjectHandle descriptor)
{
    std::string clean = name;
    if (!clean.empty() && clean[0] == '/')
        clean.erase(0, 1);
    clean = normalize_font_name(clean);
    const pdff::FaceClass face = pdff::classify_font_face(clean, descriptor);

    // Matching costs fontconfig lookups: remember answers per name and class.
    static std::mutex* mutex = new std::mutex();
    static auto* memo = new std::map<std::string, gfx::TypefaceRef>();
    // The "d" keeps a font with a descriptor apart from a bare name, as their family lists differ.
    // A bold italic "Arial" with a descriptor gives "Arial", the separator and "d700i".
    const std::string key = clean + '\x1f' + (descriptor.isDictionary() ? "d" : "") + std::to_string(face.weight) + (face.italic ? "i" : "") +
                            (face.serif ? "s" : "") + (face.fixed_pitch ? "f" : "") + (face.script ? "c" : "");
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = memo->find(key);
    if (it != memo->end())
        return it->second;

    // A font of the file (it has a descriptor) always gets a substitute; a
    // bare family name only matches itself or what it is installed as.
    const std::vector<std::string> families = descriptor.isDictionary()
                                                  ? pdff::substitute_family_candidates(clean, descriptor)
                                                  : pdff::named_family_candidates(clean);
    const gfx::FontManager& fm = gfx::FontManager::Default();
    // The whole name goes first because it can point at an exact face, such as "Arial-BoldMT"; the
    // style serves the family search below. An empty name skips this step.
    gfx::TypefaceRef tf = clean.empty() ? nullptr : fm.matchName(clean);
    gfx::FontStyle style;
    style.weight = face.weight;
    style.slant = face.italic ? gfx::FontStyle::Slant::Italic : gfx::FontStyle::Slant::Upright;
    for (size_t i = 0; !tf && i < families.size(); ++i)
        tf = fm.matchFamilyStyle(families[i], style);
    // Bounds the table by dropping it whole. Typefaces already handed out survive, since callers
    // hold their own shared reference.
    if (memo->size() >= 4096)
        memo->clear();
    // A null answer is stored too, so a font that is not installed is not searched for again while
    // the entry lasts.
    memo->emplace(key, tf);
    return tf;
}

}  // namespace pdfi::detail

namespace pdfi {

gfx::TypefaceRef system_typeface_for(const std::string& name, QPDFObjectHandle descriptor)
{
    return detail::match_system_typeface(name, descriptor);
}

double system_glyph_advance(const std::string& family, uint32_t code_point)
{
    // By family, hashed: a lookup per code of every font built compares one
    // name, not a path of names through a tree of every family seen.
    static std::mutex* mutex = new std::mutex();
    static auto* cache = new std::unordered_map<std::string, gfx::TypefaceRef>();
    gfx::TypefaceRef tf;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        auto it = cache->find(family);
        // match_system_typeface takes its own mutex while this one is held. It must not call back
        // into this function, or the thread would wait on itself.
        if (it == cache->end())
            it = cache->emplace(family, detail::match_system_typeface(family, QPDFObjectHandle::newNull())).first;
        tf = it->second;
    }
    if (!tf)
        return -1;
    const uint16_t glyph = tf->charToGlyph(code_point);
    // Glyph 0 is the missing-glyph shape, whose width would pass for a real advance.
    if (glyph == 0)
        return -1;
    // A size of 1000 makes the result thousandths of an em. A zero or negative advance also comes
    // back as -1.
    const double advance = tf->glyphAdvance(glyph, 1000);
    return advance > 0 ? advance : -1;
}

}  // namespace pdfi
