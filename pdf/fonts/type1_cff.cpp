/*
 * Converts a Type 1 font program into a bare CFF font. parse_type1_font interprets the charstrings
 * into operation lists, fixes the glyph order, flattens accented composites and then serialises
 * each CFF part separately. The Top DICT holds absolute offsets that depend on its own length, so
 * they are written as fixed-width placeholders and patched once the parts have their final sizes.
 * Glyph order, string ids, encoding and charset build on each other, so a change to one must carry
 * through to the rest.
 */
#include "pdf/fonts/type1_cff.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "pdf/fonts/type1_reader.h"
#include "pdf/text/glyph_names.h"

namespace pdft1 {

namespace {

using Bytes = std::vector<uint8_t>;

double round_half_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The shortest integer form shared by DICTs and charstrings, one to three bytes. 100 is EF (100 +
// 139), 1000 is FA 7C (892 is 3 * 256 + 124), -1000 is FE 7C and 10000 is 1C 27 10. The last form
// keeps 16 bits only, so callers must pass -32768..32767.
void put_short_int(Bytes& out, int32_t v)
{
    if (v >= -107 && v <= 107) {
        out.push_back(static_cast<uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        out.push_back(static_cast<uint8_t>(247 + (v - 108) / 256));
        out.push_back(static_cast<uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        out.push_back(static_cast<uint8_t>(251 + (-v - 108) / 256));
        out.push_back(static_cast<uint8_t>((-v - 108) % 256));
    } else {
        out.push_back(28);
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
}

// Writes a DICT operand: whole numbers as integers, up to 32 bits behind byte 29, and other values
// as a decimal real of at most six significant digits packed in nibbles.
void dict_number(Bytes& out, double v)
{
    if (v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0) {
        const auto i = static_cast<int32_t>(v);
        if (i >= -32768 && i <= 32767) {
            put_short_int(out, i);
        } else {
            out.push_back(29);
            for (int s = 24; s >= 0; s -= 8)
                out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(i) >> s) & 0xFF));
        }
        return;
    }
    char text[64];
    // 0.001 becomes the text "0.001", the nibbles 0 a 0 0 1 f and so the bytes 1E 0A 00 1F.
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    std::vector<uint8_t> nibbles;
    for (const char* p = text; p < r.ptr; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            nibbles.push_back(static_cast<uint8_t>(c - '0'));
        else if (c == '.')
            nibbles.push_back(0xa);
        else if (c == 'e' || c == 'E') {
            // The format has a nibble of its own for "E-", so the minus is consumed here and must
            // not also be written as the sign nibble e.
            if (p + 1 < r.ptr && p[1] == '-') {
                nibbles.push_back(0xc);
                ++p;
            } else {
                nibbles.push_back(0xb);
                if (p + 1 < r.ptr && p[1] == '+')
                    ++p;
            }
        } else if (c == '-')
            nibbles.push_back(0xe);
    }
    nibbles.push_back(0xf);
    if (nibbles.size() % 2)
        nibbles.push_back(0xf);
    out.push_back(30);
    for (size_t i = 0; i < nibbles.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
}

// Two-byte operators are numbered 1200 plus their second byte: 1207 is written as 12 7.
void dict_op(Bytes& out, int op)
{
    if (op >= 1200) {
        out.push_back(12);
        out.push_back(static_cast<uint8_t>(op - 1200));
    } else {
        out.push_back(static_cast<uint8_t>(op));
    }
}

// An offset field (29 and four bytes, patched later); answers where the
// four bytes start.
size_t offset_field(Bytes& out, int op)
{
    out.push_back(29);
    const size_t at = out.size();
    out.insert(out.end(), 4, 0);
    dict_op(out, op);
    return at;
}

void charstring_number(Bytes& out, double v)
{
    if (v == std::trunc(v) && v >= -32768 && v <= 32767) {
        put_short_int(out, static_cast<int32_t>(v));
        return;
    }
    // Fractions use 255 and a 16.16 fixed value, so 0.5 is FF 00 00 80 00. The DICT's 29 form is
    // no number in a charstring, so larger values are clamped instead.
    const double clamped = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
    const auto fixed = static_cast<int32_t>(round_half_away(clamped * 65536));
    out.push_back(255);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(fixed) >> s) & 0xFF));
}

// The end point of a glyph's operations from (0, 0).
void end_point(const std::vector<CsOp>& ops, double& x, double& y)
{
    // Operands are relative steps, so summing those of each path operation gives the final pen
    // position. Hint operations fall to the default and move nothing, and an operation with too
    // few operands is ignored.
    x = y = 0;
    for (const CsOp& o : ops) {
        const auto& a = o.args;
        if (o.op == 0 && o.esc == t2::flex) {
            // Six dx dy pairs make up the two curves; a thirteenth operand is the flex depth and
            // moves nothing.
            if (a.size() >= 12)
                for (int i = 0; i < 12; i += 2) {
                    x += a[static_cast<size_t>(i)];
                    y += a[static_cast<size_t>(i) + 1];
                }
            continue;
        }
        switch (o.op) {
        case t2::rmoveto:
        case t2::rlineto:
            if (a.size() >= 2)
                x += a[0], y += a[1];
            break;
        case t2::hmoveto:
        case t2::hlineto:
            if (a.size() >= 1)
                x += a[0];
            break;
        case t2::vmoveto:
        case t2::vlineto:
            if (a.size() >= 1)
                y += a[0];
            break;
        case t2::rrcurveto:
            if (a.size() >= 6)
                x += a[0] + a[2] + a[4], y += a[1] + a[3] + a[5];
            break;
        case t2::vhcurveto:
            // The operands are dy1 dx2 dy2 dx3: the curve starts vertical and ends horizontal, so
            // x and y take alternate ones.
            if (a.size() >= 4)
                x += a[1] + a[3], y += a[0] + a[2];
            break;
        case t2::hvcurveto:
            if (a.size() >= 4)
                x += a[0] + a[1], y += a[2] + a[3];
            break;
        default:
            break;
        }
    }
}

const char* standard_name(double code)
{
    const double t = std::trunc(code);
    // Written as a negated range test so that NaN fails too; within the range the cast to int64_t
    // is defined. The mask then wraps the code into a byte, 321 becoming 65.
    if (!(t >= -1e15 && t <= 1e15))
        return "";
    return pdft::standard_encoding_name(static_cast<int>(static_cast<int64_t>(t) & 0xFF));
}

}  // namespace

namespace {

// A glyph's charstring: its width as the first operand of its first
// operation, the operations, then endchar.
void encode_glyph(const std::vector<CsOp>& ops, double width, Bytes& out)
{
    // CFF stores a width as its difference from the Private DICT's nominalWidthX. parse_type1_font
    // writes no such entry, so it is 0 and the operand is the full width; adding one there would
    // shift the advances.
    charstring_number(out, width);
    encode_charstring(ops, out);
    out.push_back(t2::endchar);
}

}  // namespace

void encode_charstring(const std::vector<CsOp>& ops, Bytes& out)
{
    for (const CsOp& o : ops) {
        for (double v : o.args)
            charstring_number(out, v);
        if (o.op == 0) {
            out.push_back(12);
            out.push_back(o.esc);
        } else {
            out.push_back(o.op);
        }
    }
}

// Writes a CFF INDEX: count, offset size, one more offset than there are items, then the items end
// to end. Only the low 16 bits of the count are kept. Offsets start at 1, so items of 100 and 200
// bytes give 1, 101, 301.
Bytes write_index(const std::vector<Bytes>& items)
{
    Bytes out;
    out.push_back(static_cast<uint8_t>((items.size() >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(items.size() & 0xFF));
    if (items.empty())
        return out;
    uint64_t total = 0;
    for (const Bytes& b : items)
        total += b.size();
    // The last offset is total + 1, so that value decides the width: 254 bytes of data still use
    // one-byte offsets, 255 need two.
    const int off_size = total + 1 < (1u << 8) ? 1 : total + 1 < (1u << 16) ? 2 : total + 1 < (1u << 24) ? 3 : 4;
    out.push_back(static_cast<uint8_t>(off_size));
    uint64_t offset = 1;
    auto put_offset = [&](uint64_t v) {
        for (int s = 8 * (off_size - 1); s >= 0; s -= 8)
            out.push_back(static_cast<uint8_t>((v >> s) & 0xFF));
    };
    put_offset(offset);
    for (const Bytes& b : items) {
        offset += b.size();
        put_offset(offset);
    }
    out.reserve(out.size() + total);
    for (const Bytes& b : items)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

Type1Font parse_type1_font(const uint8_t* data, size_t size)
{
    Type1Font font;
    Type1Dict dict;
    font.error = read_type1_dict(data, size, dict);
    if (!font.error.empty())
        return font;
    auto refuse = [&](std::string why) {
        font.error = std::move(why);
        return font;
    };

    // Interpret every charstring; the first definition of a name wins.
    std::vector<Glyph> glyphs;
    std::unordered_map<std::string, int> by_name;
    uint64_t steps = 0;
    for (size_t i = 0; i < dict.charstrings.size(); ++i) {
        CharstringState state;
        const std::string& name = dict.charstring_names[i];
        // A repeated name is interpreted too before it is dropped, so a broken duplicate still
        // refuses the font, and each one counts towards the step budget.
        if (!interpret_charstring(state, dict.charstrings[i], dict.subrs, 0))
            return refuse("charstring /" + name + " does not interpret");
        steps += state.steps;
        if (steps > kMaxFontSteps)
            return refuse("the program's charstrings exceed the conversion budget");
        // encode_glyph adds the single endchar, and a composite appends the accent after the base,
        // where an endchar left inside would cut the outline short.
        while (!state.ops.empty() && state.ops.back().op == t2::endchar)
            state.ops.pop_back();
        if (by_name.count(name))
            continue;
        Glyph g;
        g.name = name;
        g.ops = std::move(state.ops);
        g.width = state.width;
        g.is_seac = state.is_seac;
        g.seac_adx = state.seac_adx;
        g.seac_ady = state.seac_ady;
        g.seac_bchar = state.seac_bchar;
        g.seac_achar = state.seac_achar;
        by_name.emplace(name, static_cast<int>(glyphs.size()));
        glyphs.push_back(std::move(g));
    }
    auto notdef = by_name.find(".notdef");
    if (notdef == by_name.end())
        return refuse("no /.notdef charstring");

    // Glyph order.
    std::vector<int> order;  // glyph id -> glyph list index
    // The inverse of order: the glyph id of each glyph list index, -1 until it is placed.
    std::vector<int> gid_of(glyphs.size(), -1);
    auto place = [&](int index) {
        if (gid_of[static_cast<size_t>(index)] >= 0)
            return;
        gid_of[static_cast<size_t>(index)] = static_cast<int>(order.size());
        order.push_back(index);
    };
    // Glyph 0 must be .notdef. The encoded glyphs follow in order of their first code, which the
    // encoding below relies on; the rest keep the order of definition.
    place(notdef->second);
    if (dict.has_own_encoding)
        for (int code = 0; code < 256; ++code) {
            const std::string& n = dict.encoding[static_cast<size_t>(code)];
            auto it = n.empty() ? by_name.end() : by_name.find(n);
            if (it != by_name.end())
                place(it->second);
        }
    for (size_t i = 0; i < glyphs.size(); ++i)
        place(static_cast<int>(i));

    // seac: resolve, then compose.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        Glyph& g = glyphs[i];
        if (!g.is_seac)
            continue;
        // seac names its parts by StandardEncoding code, whatever encoding the font itself has.
        const std::string base = standard_name(g.seac_bchar), accent = standard_name(g.seac_achar);
        auto b = base.empty() ? by_name.end() : by_name.find(base);
        auto a = accent.empty() ? by_name.end() : by_name.find(accent);
        if (b == by_name.end() || a == by_name.end())
            return refuse("seac /" + g.name + " names a glyph this font does not define");
        // With nested composites ruled out, a part's own operations are never rewritten by the
        // next loop, so the glyphs may be composed in any order.
        if (glyphs[static_cast<size_t>(b->second)].is_seac || glyphs[static_cast<size_t>(a->second)].is_seac)
            return refuse("seac /" + g.name + " is nested");
        g.base = b->second;
        g.accent = a->second;
        font.seac[gid_of[i]] = {gid_of[static_cast<size_t>(g.base)], gid_of[static_cast<size_t>(g.accent)]};
        ++font.seac_count;
    }
    for (Glyph& g : glyphs) {
        if (!g.is_seac)
            continue;
        const Glyph& base = glyphs[static_cast<size_t>(g.base)];
        const Glyph& accent = glyphs[static_cast<size_t>(g.accent)];
        if (base.ops.empty())
            return refuse("seac /" + g.name + " has an empty base glyph");
        // Paths are relative, so the accent has to be reached from where the base ends. With the
        // base ending at (300, 0), the accent starting with rmoveto 50 500 and an offset of (120,
        // 200), the joining move is -130 700.
        double bx, by;
        end_point(base.ops, bx, by);
        double ax = 0, ay = 0;
        size_t skip = 0;
        if (!accent.ops.empty()) {
            const CsOp& first = accent.ops[0];
            // The accent's opening move is folded into the joining one. If it begins with another
            // operation, such as a hint, nothing is skipped and the joining move goes to the
            // accent's origin.
            if (first.op == t2::hmoveto || first.op == t2::vmoveto || first.op == t2::rmoveto) {
                skip = 1;
                if (first.op == t2::hmoveto && !first.args.empty())
                    ax = first.args[0];
                else if (first.op == t2::vmoveto && !first.args.empty())
                    ay = first.args[0];
                else if (first.op == t2::rmoveto && first.args.size() == 2)
                    ax = first.args[0], ay = first.args[1];
            }
        }
        std::vector<CsOp> ops = base.ops;
        ops.push_back(CsOp{t2::rmoveto, 0, {ax + g.seac_adx - bx, ay + g.seac_ady - by}});
        ops.insert(ops.end(), accent.ops.begin() + static_cast<long>(skip), accent.ops.end());
        g.ops = std::move(ops);
    }

    const size_t n = order.size();
    if (n < 1 || n > 65535)
        return refuse("glyph count out of range");

    // FontMatrix and units per em.
    double scale = 0.001;
    bool write_matrix = false;
    const auto& m = dict.font_matrix;
    if (m.size() == 6) {
        if (!(m[0] > 0) || m[4] != 0 || m[5] != 0)
            return refuse("unsupported /FontMatrix");
        scale = m[0];
        // The CFF default matrix, 0.001 0 0 0.001 0 0, is left out of the Top DICT.
        write_matrix = std::fabs(m[0] - 0.001) > 1e-12 || m[1] != 0 || m[2] != 0 || std::fabs(m[3] - 0.001) > 1e-12;
    }
    const double upem = 1 / scale;
    if (!(upem >= 16 && upem <= 16384))
        return refuse("unsupported /FontMatrix scale");
    font.units_per_em = static_cast<uint16_t>(round_half_away(upem));
    font.font_name = dict.font_name.empty() ? "Type1Font" : dict.font_name;

    // Glyphs in order: names, widths, string ids and charstrings.
    std::vector<Bytes> charstrings(n), strings;
    std::vector<uint32_t> sid_of_gid(n, 0);
    font.glyph_names.resize(n);
    font.advance_widths.resize(n);
    for (size_t gid = 0; gid < n; ++gid) {
        const Glyph& g = glyphs[static_cast<size_t>(order[gid])];
        font.glyph_names[gid] = g.name;
        // The advance list is 16-bit unsigned, so it takes a clamped and rounded width; the
        // charstring gets the width as interpreted.
        const double w = g.width < 0 ? 0 : (g.width > 65535 ? 65535 : g.width);
        font.advance_widths[gid] = static_cast<uint16_t>(round_half_away(w));
        if (gid > 0) {
            // Ids 0 to 390 are CFF's standard strings, so the font's own start at 391: glyph 1 is
            // 391, glyph 2 is 392. Each name joins strings in the same step, even a standard one,
            // which keeps id - 391 equal to its index there.
            sid_of_gid[gid] = 391 + static_cast<uint32_t>(gid - 1);
            strings.emplace_back(g.name.begin(), g.name.end());
        }
        encode_glyph(g.ops, g.width, charstrings[gid]);
    }

    // Encoding (own encodings only), format 0 with supplements.
    Bytes encoding;
    if (dict.has_own_encoding) {
        std::vector<uint8_t> codes;
        std::vector<std::pair<uint8_t, uint32_t>> supplements;
        std::vector<bool> coded(n, false);
        for (int code = 0; code < 256; ++code) {
            const std::string& name = dict.encoding[static_cast<size_t>(code)];
            auto it = name.empty() ? by_name.end() : by_name.find(name);
            if (it == by_name.end())
                continue;
            const int gid = gid_of[static_cast<size_t>(it->second)];
            if (gid < 1)
                continue;
            // Format 0 lists one code per glyph, with the glyph id implied by position. That works
            // because ids were dealt out in the order of first codes. With A at 65 and 193 and B
            // at 66, the glyphs are 1 and 2, codes is 65 66, and 193 becomes a supplement holding
            // the code and string id 391.
            if (!coded[static_cast<size_t>(gid)]) {
                coded[static_cast<size_t>(gid)] = true;
                codes.push_back(static_cast<uint8_t>(code));
            } else {
                supplements.emplace_back(static_cast<uint8_t>(code), sid_of_gid[static_cast<size_t>(gid)]);
            }
        }
        if (codes.size() > 255)
            codes.resize(255);
        if (supplements.size() > 255)
            supplements.resize(255);
        encoding.push_back(supplements.empty() ? 0 : 0x80);
        encoding.push_back(static_cast<uint8_t>(codes.size()));
        encoding.insert(encoding.end(), codes.begin(), codes.end());
        if (!supplements.empty()) {
            encoding.push_back(static_cast<uint8_t>(supplements.size()));
            for (const auto& [code, sid] : supplements) {
                encoding.push_back(code);
                encoding.push_back(static_cast<uint8_t>(sid >> 8));
                encoding.push_back(static_cast<uint8_t>(sid));
            }
        }
    }

    // Format 0: the string ids of glyphs 1 and up; glyph 0 is implied.
    Bytes charset = {0};
    for (size_t gid = 1; gid < n; ++gid) {
        charset.push_back(static_cast<uint8_t>(sid_of_gid[gid] >> 8));
        charset.push_back(static_cast<uint8_t>(sid_of_gid[gid]));
    }

    // Private DICT.
    Bytes priv;
    // Hint arrays keep at most as many entries as a Type 1 font may give them:
    // a longer one would overflow the DICT operand stack of CFF readers, which
    // then refuse the whole program.
    struct HintArray {
        const char* key;
        int op;
        size_t max_entries;
    };
    static const HintArray kArrays[] = {
        {"BlueValues", 6, 14}, {"OtherBlues", 7, 10}, {"FamilyBlues", 8, 14}, {"FamilyOtherBlues", 9, 10},
        {"StdHW", 10, 1},      {"StdVW", 11, 1},      {"StemSnapH", 1212, 12}, {"StemSnapV", 1213, 12}};
    for (const auto& [key, op, max_entries] : kArrays) {
        auto it = dict.private_arrays.find(key);
        if (it == dict.private_arrays.end())
            continue;
        const std::vector<double>& v = it->second;
        const bool blue = op >= 6 && op <= 9;
        // Blue zones are pairs of bottom and top, so an odd count cannot be paired up and the
        // entry is left out.
        if (blue && v.size() % 2)
            continue;
        // All but StdHW and StdVW are stored as differences: -15 0 700 715 is written as -15 15
        // 700 15.
        const bool delta = op != 10 && op != 11;
        for (size_t i = 0; i < std::min(v.size(), max_entries); ++i)
            dict_number(priv, delta && i > 0 ? v[i] - v[i - 1] : v[i]);
        dict_op(priv, op);
    }
    static const std::pair<const char*, int> kNumbers[] = {{"BlueScale", 1209},    {"BlueShift", 1210},
                                                           {"BlueFuzz", 1211},     {"ForceBold", 1214},
                                                           {"LanguageGroup", 1217}, {"ExpansionFactor", 1218}};
    for (const auto& [key, op] : kNumbers) {
        auto it = dict.private_numbers.find(key);
        if (it == dict.private_numbers.end())
            continue;
        dict_number(priv, it->second);
        dict_op(priv, op);
    }

    // Top DICT with placeholder offsets.
    Bytes top;
    if (write_matrix) {
        for (double v : m)
            dict_number(top, v);
        dict_op(top, 1207);
    }
    const auto& bb = dict.font_bbox;
    if (bb.size() == 4 && (bb[0] != 0 || bb[1] != 0 || bb[2] != 0 || bb[3] != 0)) {
        for (double v : bb)
            dict_number(top, v);
        dict_op(top, 5);
    }
    // Without this operator readers use StandardEncoding, the CFF default.
    const size_t enc_field = encoding.empty() ? 0 : offset_field(top, 16);
    const size_t charset_field = offset_field(top, 15);
    const size_t charstrings_field = offset_field(top, 17);
    // Private takes two operands, size then offset; the size is already known, so only the offset
    // is a placeholder.
    dict_number(top, static_cast<double>(priv.size()));
    const size_t private_field = offset_field(top, 18);

    const Bytes name_index = write_index({Bytes(font.font_name.begin(), font.font_name.end())});
    Bytes top_index = write_index({top});
    const Bytes string_index = write_index(strings);
    const Bytes charstrings_index = write_index(charstrings);
    const Bytes gsubrs = {0, 0};
    const Bytes header = {1, 0, 4, 4};

    // Offsets count from the first byte of the font, so these sums must follow the same order in
    // which the pieces are joined below.
    const size_t enc_at = header.size() + name_index.size() + top_index.size() + string_index.size() + gsubrs.size();
    const size_t charset_at = enc_at + encoding.size();
    const size_t charstrings_at = charset_at + charset.size();
    const size_t private_at = charstrings_at + charstrings_index.size();
    const size_t total = private_at + priv.size();

    const size_t top_off_size = top_index[2];
    auto patch = [&](size_t field, size_t value) {
        // A field position counts from the start of the Top DICT data, which lies behind the two
        // count bytes, the offset size byte and two offsets: 5 bytes in with one-byte offsets.
        const size_t at = 3 + 2 * top_off_size + field;
        if (at + 4 > top_index.size())
            return false;
        for (int i = 0; i < 4; ++i)
            top_index[at + static_cast<size_t>(i)] = static_cast<uint8_t>((value >> (24 - 8 * i)) & 0xFF);
        return true;
    };
    if ((!encoding.empty() && !patch(enc_field, enc_at)) || !patch(charset_field, charset_at) ||
        !patch(charstrings_field, charstrings_at) || !patch(private_field, private_at))
        return refuse("Top DICT patch out of range");

    Bytes& cff = font.cff;
    cff.reserve(total);
    for (const Bytes* piece : std::initializer_list<const Bytes*>{&header, &name_index, &top_index, &string_index, &gsubrs, &encoding, &charset,
                               &charstrings_index, &priv})
        cff.insert(cff.end(), piece->begin(), piece->end());
    // A mismatch would mean that the patched offsets point at wrong bytes, so no program is handed
    // out.
    if (cff.size() != total) {
        cff.clear();
        return refuse("CFF layout mismatch");
    }
    font.glyph_count = static_cast<int32_t>(n);
    font.ok = true;
    return font;
}

}  // namespace pdft1
