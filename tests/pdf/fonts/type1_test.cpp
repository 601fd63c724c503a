/*
 * Follows Type 1 programs through three stages: reading the dictionaries, interpreting charstrings
 * into Type 2 style operations, and writing a CFF font. Programs are built in memory by the shared
 * test helpers, then changed in one place per case, so a result can be traced to that change.
 * Errors are compared as exact text, which makes the messages part of the contract. The last tests
 * wrap the converted CFF as OpenType and compare its outlines with those FreeType draws from the
 * Type 1 program itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_test_util.h"
#include "pdf/fonts/opentype_wrap.h"
#include "pdf/fonts/type1_cff.h"
#include "pdf/fonts/type1_reader.h"
#include "pdf/text/cff_encoding.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;
using pdft1::CsOp;
using pdft1::Type1Dict;
using pdft1::Type1Font;

// The returned text is the error, empty on success; the dictionary is filled through the
// reference.
std::string read(const std::string& program, Type1Dict& dict)
{
    return pdft1::read_type1_dict(reinterpret_cast<const uint8_t*>(program.data()), program.size(), dict);
}

Type1Font convert(const std::string& program)
{
    return pdft1::parse_type1_font(reinterpret_cast<const uint8_t*>(program.data()), program.size());
}

// Interprets a plain charstring; "fail" or the operations as text.
std::string ops_of(const std::string& charstring, const std::vector<std::string>& subrs = {},
                   pdft1::CharstringState* out = nullptr)
{
    // Operands are printed before their operator number, as in "0 22 5 6": hmoveto by 0, then
    // hlineto by 5. Operator 0 stands for a flex, which has no single-byte number here. Operands
    // left on the stack without an operator do not show up in the text.
    pdft1::CharstringState s;
    if (!pdft1::interpret_charstring(s, charstring, subrs, 0))
        return "fail";
    std::string text;
    for (const CsOp& o : s.ops) {
        if (!text.empty())
            text += ' ';
        for (double a : o.args) {
            char b[32];
            std::snprintf(b, sizeof b, "%g ", a);
            text += b;
        }
        text += o.op == 0 ? "flex" : std::to_string(o.op);
    }
    // Reached only on success, so after "fail" the caller's state is unchanged.
    if (out)
        *out = s;
    return text;
}

TEST(Type1Reader, InputFormsAndRefusals)
{
    Program p = basic();
    Type1Dict a, b;
    EXPECT_EQ(read(pfb(p), a), "");  // accepted on the second binary attempt (after the CR)
    EXPECT_EQ(a.font_name, "TestFont");
    EXPECT_EQ(a.charstring_names, (std::vector<std::string>{".notdef", "A", "B"}));
    EXPECT_EQ(read(pfa(p), b), "");
    // Hexadecimal and binary forms of one program must decrypt to the same charstrings.
    EXPECT_EQ(b.charstrings, a.charstrings);
    EXPECT_EQ(a.font_matrix.size(), 6u);
    EXPECT_EQ(a.font_bbox, (std::vector<double>{-100, -200, 1000, 900}));

    // A PFB whose last segment claims more bytes than remain: that segment goes.
    std::string cut = pfb(p);
    // Eight bytes are the 6-byte segment header and two of the four letters. Six from the end is
    // the lowest byte of the little-endian length, which now claims 127 bytes where two remain.
    cut += pfb_segment(1, "more").substr(0, 8);
    cut[cut.size() - 6] = '\x7f';  // its length byte, now far too large
    Type1Dict c;
    EXPECT_EQ(read(cut, c), "");

    struct Case {
        const char* name;
        std::string program;
        const char* error;
    };
    std::string garbage_hex = cleartext(p) + "\r\n\r\n" + to_hex(encrypt(private_part(p), 55665));
    // The cases fail at successive stages: too little data, a segment length of 0x7FFFFFFF with 20
    // bytes behind it, no eexec keyword, and an encrypted part that yields nothing usable.
    const Case cases[] = {
        {"short", "%!PS", "empty program"},
        {"bad pfb", std::string("\x80\x01\xff\xff\xff\x7f", 6) + std::string(20, 'x'), "malformed PFB segments"},
        {"no eexec", std::string(100, ' '), "no eexec section"},
        {"undecryptable", cleartext(p) + " " + std::string(64, '\xee'), "eexec block did not decrypt"},
        // Hexadecimal after two line ends passes neither test.
        {"hex after CR LF CR LF", garbage_hex, "eexec block did not decrypt"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Type1Dict d;
        EXPECT_EQ(read(k.program, d), k.error);
    }
}

TEST(Type1Reader, EncodingPrivateValuesAndEntryForms)
{
    Program p = basic();
    // The code 300 lies outside the 256 slots and must be passed over without failing the read.
    // Code 65 is set to .notdef, which leaves the slot empty, just like a code that was never
    // assigned.
    p.encoding = "256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 32 /space put\ndup 300 /A put\n"
                 "dup 65 /.notdef put\ndup 66 /B put\nreadonly";
    p.private_extra = "/BlueValues [-10 0 500 510] def /StdHW [50 60] def /BlueScale 0.039625 def "
                      "/ForceBold true def /StemSnapH [80 90 120] def";
    Type1Dict d;
    ASSERT_EQ(read(pfa(p), d), "");
    EXPECT_TRUE(d.has_own_encoding);
    EXPECT_EQ(d.encoding[32], "space");
    EXPECT_EQ(d.encoding[65], "");
    EXPECT_EQ(d.encoding[66], "B");
    // Of an array given for StdHW, only the first value is kept.
    EXPECT_EQ(d.private_arrays["StdHW"], std::vector<double>{50});
    EXPECT_EQ(d.private_arrays["BlueValues"], (std::vector<double>{-10, 0, 500, 510}));
    EXPECT_EQ(d.private_numbers["BlueScale"], 0.039625);
    // Booleans are stored among the numbers, with true as 1.
    EXPECT_EQ(d.private_numbers["ForceBold"], 1);

    Type1Dict standard;
    ASSERT_EQ(read(pfa(basic()), standard), "");
    EXPECT_FALSE(standard.has_own_encoding);
    // A program that names the standard encoding gets no names filled in. The flag tells the two
    // apart, so an empty slot alone does not mean that the code has no glyph.
    EXPECT_EQ(standard.encoding[65], "");

    // RD/ND, -|/|- and "noaccess put" read the same; lenIV -1 stores plain bytes.
    Program dash = basic();
    dash.rd = "-|";
    dash.nd = "|-";
    Program noaccess = basic();
    noaccess.nd = "noaccess put";
    Program plain = basic();
    plain.len_iv = -1;
    for (const Program* q : {&dash, &noaccess, &plain}) {
        Type1Dict e;
        ASSERT_EQ(read(pfa(*q), e), "");
        // Comparing with the dictionary read earlier works because that program has the same
        // glyphs and differs only in its encoding and private values.
        EXPECT_EQ(e.charstrings, d.charstrings);
    }

    // Two entries named A stay in the dictionary.
    Program twice = basic();
    twice.glyphs.push_back({"A", square(900)});
    Type1Dict t;
    ASSERT_EQ(read(pfa(twice), t), "");
    // .notdef, A, B and the second A: the reader does not merge or reject duplicates.
    EXPECT_EQ(t.charstring_names.size(), 4u);
}

TEST(Type1Reader, TruncatedEntries)
{
    // A CharStrings entry that claims more bytes than remain.
    Program p = basic();
    std::string priv = private_part(p);
    // Steps to the number after the name, which is the byte length of the charstring. The private
    // part has to be edited before it is encrypted, since the length cannot be found in the
    // encrypted text.
    size_t at = priv.find("/B ") + 3;
    priv.replace(at, priv.find(' ', at) - at, "99999");
    std::string program = cleartext(p) + "\n" + to_hex(encrypt(priv, 55665));
    Type1Dict d;
    EXPECT_EQ(read(program, d), "a charstring runs past the end of the program (truncated)");

    // A Subrs entry that does: it swallows the CharStrings.
    Program s = basic();
    s.subrs = {cs({ret})};
    priv = private_part(s);
    at = priv.find("dup 0 ") + 6;
    priv.replace(at, priv.find(' ', at) - at, "99999");
    Type1Dict e;
    // An overlong subroutine is not reported as such; the reader goes on and then misses the
    // dictionary that follows it. The two truncations therefore give different messages.
    EXPECT_EQ(read(cleartext(s) + "\n" + to_hex(encrypt(priv, 55665)), e), "no /CharStrings in the decrypted block");
}

TEST(Type1Charstrings, Conversion)
{
    // The order matters: the charstrings below call these by index, 0 to end a flex, 1 to start it
    // and 2 after each point.
    std::vector<std::string> subrs = {
        cs({3, 0, callothersubr, pop, pop, setcurrentpoint, ret}),  // flex end
        cs({0, 1, callothersubr, ret}),                             // flex start
        cs({0, 2, callothersubr, ret}),                             // flex point
    };
    std::vector<Item> flex = {0, 500, hsbw, 1, callsubr};
    // The first move leads to the flex reference point and is not a curve point. It is added to
    // the second, so {10, 20} and {5, 5} come out as 15 25, and the other five pairs pass
    // unchanged.
    const int moves[7][2] = {{10, 20}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}};
    for (const auto& m : moves) {
        flex.insert(flex.end(), {m[0], m[1], rmoveto, 2, callsubr});
    }
    // 50 is the flex height, kept as the last operand of the flex; 300 and 40 are the end point
    // handed to subroutine 0.
    flex.insert(flex.end(), {50, 300, 40, 0, callsubr, endchar});
    struct Case {
        const char* name;
        std::string charstring;
        const char* ops;
    };
    // hsbw turns into a horizontal move by the side bearing and sbw into a move in both
    // directions, while closepath disappears because Type 2 contours close by themselves. A
    // missing endchar is accepted, and operations after an endchar are still recorded. For
    // othersubr 12, the 2 is the argument count, so 7 and 8 stay on the stack for rlineto.
    const Case cases[] = {
        {"hsbw and a contour", cs({30, 500, hsbw, 10, 20, rmoveto, 100, hlineto, closepath, endchar}),
         "30 22 10 20 21 100 6 14"},
        {"sbw", cs({30, 40, 600, 0, sbw, endchar}), "30 40 21 14"},
        {"no endchar", cs({0, 500, hsbw, 5, vlineto}), "0 22 5 7"},
        {"after endchar", cs({0, 500, hsbw, endchar, 5, hlineto}), "0 22 14 5 6"},
        {"hints dropped", cs({0, 500, hsbw, 1, 2, hstem, 3, 4, vstem, dotsection, 5, hlineto}), "0 22 5 6"},
        {"flex", cs(flex), "0 22 15 25 6 6 7 7 8 8 9 9 10 10 50 flex 14"},
        {"div", cs({3, 2, divide, hlineto}), "1.5 6"},
        {"div by zero", cs({1, 0, divide, hlineto}), "fail"},
        {"32-bit number", cs({256, hlineto}) , "256 6"},
        {"othersubr 12 keeps its arguments", cs({7, 8, 2, 12, callothersubr, rlineto}), "7 8 5"},
        {"too few operands", cs({1, rlineto}), "fail"},
        {"unknown operator", std::string(1, '\x02'), "fail"},
        {"unknown escape", std::string("\x0c\x05", 2), "fail"},
        {"callsubr negative", cs({-1, callsubr}), "fail"},
        {"callsubr past the end", cs({3, callsubr}), "fail"},
        {"truncated number", std::string("\xff\x00", 2), "fail"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The three flex subroutines are passed to each case, which makes 3 the lowest index past
        // the end.
        EXPECT_EQ(ops_of(k.charstring, subrs), k.ops);
    }
    pdft1::CharstringState s;
    ops_of(cs({30, 500, hsbw, endchar}), {}, &s);
    // The advance is kept in the state and not among the operations, hence the separate check.
    EXPECT_EQ(s.width, 500);
    // The prefix 0xff is followed by a signed 32-bit integer, high byte first; 0x06 is hlineto. In
    // a Type 2 charstring the same prefix means a 16.16 number, so the two must not be mixed up.
    EXPECT_EQ(ops_of(std::string("\xff\x00\x00\x01\x00\x06", 6)), "256 6");
    EXPECT_EQ(ops_of(std::string("\xff\xff\xff\xff\xff\x06", 6)), "-1 6");
}

TEST(Type1Charstrings, Limits)
{
    // Subroutines nested 10 deep convert, 11 deep do not.
    auto chain = [](int levels) {
        // Subroutine i calls i + 1 and the last one just returns, so the nesting depth equals the
        // number of subroutines.
        std::vector<std::string> subrs;
        for (int i = 0; i < levels; ++i)
            subrs.push_back(i + 1 < levels ? cs({i + 1, callsubr, ret}) : cs({ret}));
        return subrs;
    };
    EXPECT_NE(ops_of(cs({0, callsubr, 0, 500, hsbw}), chain(10)), "fail");
    EXPECT_EQ(ops_of(cs({0, callsubr, 0, 500, hsbw}), chain(11)), "fail");

    std::vector<Item> many;
    for (int i = 0; i < 96; ++i)
        many.push_back(1);
    // 96 operands fit on the stack, and with no operator behind them the text is empty. One more
    // makes the charstring fail.
    EXPECT_EQ(ops_of(cs(many)), "");
    many.push_back(1);
    EXPECT_EQ(ops_of(cs(many)), "fail");

    // Subroutines that call each other eight times over, ten levels deep,
    // would run 8^10 times: the step budget refuses the glyph quickly.
    std::vector<std::string> fan;
    for (int i = 0; i < 11; ++i) {
        std::vector<Item> body;
        for (int k = 0; k < 8 && i < 10; ++k)
            body.insert(body.end(), {i + 1, callsubr});
        body.push_back(ret);
        fan.push_back(cs(body));
    }
    EXPECT_EQ(ops_of(cs({0, callsubr}), fan), "fail");
}

TEST(Type1ToCff, GlyphOrderEncodingAndSeac)
{
    // With the standard encoding, the glyphs keep the order they have in the program.
    Type1Font standard = convert(pfa(basic()));
    ASSERT_TRUE(standard.ok) << standard.error;
    EXPECT_EQ(standard.glyph_names, (std::vector<std::string>{".notdef", "A", "B"}));
    EXPECT_EQ(standard.advance_widths, (std::vector<uint16_t>{250, 600, 700}));
    EXPECT_EQ(standard.units_per_em, 1000);
    pdft::CffEncoding enc = pdft::read_cff_encoding(standard.cff.data(), standard.cff.size());
    ASSERT_TRUE(enc.ok);
    EXPECT_TRUE(enc.gid_by_code.empty());  // the standard encoding applies
    EXPECT_EQ(enc.gid_by_name.at("B"), 2);

    // An own encoding: B first (code 66), then A at 65 and again at 97.
    Program own = basic();
    own.encoding = "256 array\ndup 66 /B put\ndup 65 /A put\ndup 97 /A put\nreadonly";
    // The dictionary now lists B before A, yet A must still become glyph 1 and B glyph 2, in the
    // order of their codes 65 and 66.
    std::swap(own.glyphs[1], own.glyphs[2]);
    Type1Font f = convert(pfa(own));
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.glyph_names, (std::vector<std::string>{".notdef", "A", "B"}));
    enc = pdft::read_cff_encoding(f.cff.data(), f.cff.size());
    ASSERT_TRUE(enc.ok);
    EXPECT_EQ(enc.gid_by_code.at(65), 1);
    EXPECT_EQ(enc.gid_by_code.at(66), 2);
    // A CFF encoding gives a glyph one code, so the second code of A has to go into the supplement
    // and still lead to glyph 1.
    EXPECT_EQ(enc.gid_by_code.at(97), 1);  // a supplement

    // 256 glyphs with their own codes: only 255 codes are kept.
    Program full = basic();
    full.glyphs = {{".notdef", cs({0, 250, hsbw, endchar})}};
    full.encoding = "256 array\n";
    // The CFF encoding counts its codes in one byte, which cannot state 256. The glyphs themselves
    // all stay; one just loses its code.
    for (int c = 0; c < 256; ++c) {
        full.glyphs.push_back({"g" + std::to_string(c), square()});
        full.encoding += "dup " + std::to_string(c) + " /g" + std::to_string(c) + " put\n";
    }
    full.encoding += "readonly";
    Type1Font all = convert(pfa(full));
    ASSERT_TRUE(all.ok) << all.error;
    enc = pdft::read_cff_encoding(all.cff.data(), all.cff.size());
    EXPECT_EQ(enc.gid_by_code.size(), 255u);

    // Aacute = A (65) + acute (194) by seac.
    Program seac = basic();
    seac.glyphs.push_back({"acute", cs({20, 300, hsbw, 30, 600, rmoveto, 50, hlineto, closepath, endchar})});
    // The operands are the accent's side bearing 20, its position 100 and 50, then the codes of
    // base and accent. These are looked up in the standard encoding, whatever encoding the font
    // has.
    seac.glyphs.push_back({"Aacute", cs({0, 600, hsbw, 20, 100, 50, 65, 194, t1test::seac})});
    Type1Font s = convert(pfa(seac));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.seac_count, 1);
    // Glyph 4 is recorded with its base first and accent second: A is 1 and acute is 3, counted
    // from .notdef at 0.
    EXPECT_EQ(s.seac.at(4), std::make_pair(1, 3));
    EXPECT_EQ(s.advance_widths[4], 600);

    Program bad = basic();
    // Code 128 has no name in the standard encoding, so no glyph can be found for it.
    bad.glyphs.push_back({"X", cs({0, 600, hsbw, 0, 0, 0, 65, 128, t1test::seac})});
    EXPECT_EQ(convert(pfa(bad)).error, "seac /X names a glyph this font does not define");
    Program nested = seac;
    nested.glyphs.push_back({"Y", cs({0, 600, hsbw, 0, 0, 0, 65, 194, t1test::seac})});
    // A becomes a composition of B and acute, which is fine alone, but Aacute and Y use A as their
    // base. The message names Aacute, the one that comes earlier in the font.
    nested.glyphs[1].second = cs({0, 600, hsbw, 0, 0, 0, 66, 194, t1test::seac});  // A itself composed
    EXPECT_EQ(convert(pfa(nested)).error, "seac /Aacute is nested");
    Program empty_base = seac;
    // Taking zero characters leaves a charstring with no bytes at all, which differs from one that
    // only sets its width.
    empty_base.glyphs[1].second = cs({0, 600, hsbw}).substr(0, 0);
    EXPECT_EQ(convert(pfa(empty_base)).error, "seac /Aacute has an empty base glyph");
    Program no_notdef = basic();
    no_notdef.glyphs.erase(no_notdef.glyphs.begin());
    EXPECT_EQ(convert(pfa(no_notdef)).error, "no /.notdef charstring");
    Program bad_cs = basic();
    // Two operands are needed and one is given; the failure stops the whole conversion and names
    // the glyph.
    bad_cs.glyphs[2].second = cs({1, rlineto});
    EXPECT_EQ(convert(pfa(bad_cs)).error, "charstring /B does not interpret");
}

TEST(Type1ToCff, MatrixNumbersAndPrivateDict)
{
    struct Case {
        const char* matrix;
        const char* error;
        int upem;
    };
    // The units per em are the inverse of the scale: 1 / 0.0005 = 2000. A translation is refused,
    // as is 0.1, which would mean 10 units. In the last case the 0.002 has no effect; a read of it
    // would have given 500.
    const Case cases[] = {
        {"[0.001 0 0 0.001 0 0]", "", 1000},
        {"[0.0005 0 0 0.0005 0 0]", "", 2000},
        {"[0.001 0 0 0.001 10 0]", "unsupported /FontMatrix", 0},
        {"[0.1 0 0 0.1 0 0]", "unsupported /FontMatrix scale", 0},
        {"[0.002 0 0 0.002 0]", "", 1000},  // five values count as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix);
        Program p = basic();
        p.matrix = c.matrix;
        Type1Font f = convert(pfa(p));
        EXPECT_EQ(f.error, c.error);
        // The refused cases carry 0 as their units, which is not compared.
        if (f.ok) {
            EXPECT_EQ(f.units_per_em, c.upem);
        }
    }

    // A width of 612.5 rounds to 613; its operand is 16.16 fixed.
    Program w = basic();
    w.glyphs[1].second = cs({0, 1225, 2, divide, hsbw, endchar});
    // Advances are unsigned, so a negative width becomes 0 and does not wrap to 65531.
    w.glyphs[2].second = cs({0, -5, hsbw, endchar});
    Type1Font f = convert(pfa(w));
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.advance_widths[1], 613);
    EXPECT_EQ(f.advance_widths[2], 0);
    // 0xff opens a 16.16 number: 0x0264 is 612 and 0x8000 is one half. The charstring thus keeps
    // the exact width, while the advance list holds the rounded one.
    const std::vector<uint8_t> fixed = {0xff, 0x02, 0x64, 0x80, 0x00};
    EXPECT_NE(std::search(f.cff.begin(), f.cff.end(), fixed.begin(), fixed.end()), f.cff.end());

    // Private DICT: BlueScale as a real, StemSnapH as deltas, odd blues left out.
    Program priv = basic();
    priv.private_extra = "/BlueScale 0.039625 def /StemSnapH [80 90 120] def /BlueValues [1 2 3 4 5 6 7] def";
    Type1Font g = convert(pfa(priv));
    ASSERT_TRUE(g.ok) << g.error;
    // 0x1e opens a real number written in half bytes: 0, then a for the point, then 0 3 9 6 2 5,
    // with f to end and fill. The pair 12 9 is the BlueScale operator.
    const std::vector<uint8_t> blue_scale = {0x1e, 0x0a, 0x03, 0x96, 0x25, 0xff, 12, 9};
    // Each value is stored as its difference from the one before: 80, 10, 30. Small integers take
    // one byte, the value plus 139, and 12 12 is the operator.
    const std::vector<uint8_t> stem_snap = {80 + 139, 10 + 139, 30 + 139, 12, 12};
    EXPECT_NE(std::search(g.cff.begin(), g.cff.end(), blue_scale.begin(), blue_scale.end()), g.cff.end());
    EXPECT_NE(std::search(g.cff.begin(), g.cff.end(), stem_snap.begin(), stem_snap.end()), g.cff.end());
    // Nothing else was added: seven BlueValues are left out.
    EXPECT_EQ(g.cff.size(), convert(pfa(basic())).cff.size() + blue_scale.size() + stem_snap.size());

    Program unnamed = basic();
    unnamed.font_name.clear();
    Type1Font u = convert(pfa(unnamed));
    ASSERT_TRUE(u.ok) << u.error;
    // An absent name is replaced by a fixed one, so the conversion does not fail over it.
    EXPECT_EQ(u.font_name, "Type1Font");
}

// Hint arrays past their Type 1 sizes are cut to them: written whole, 200
// BlueValues overflow the DICT operand stack and FreeType refuses the font.
TEST(Type1ToCff, OverlongHintArraysAreCut)
{
    Program p = basic();
    std::string blues;
    for (int i = 0; i < 200; ++i)
        blues += std::to_string(i * 2) + " ";
    p.private_extra = "/BlueValues [" + blues + "] def /StemSnapV [" + blues + "] def";
    Type1Font f = convert(pfa(p));
    ASSERT_TRUE(f.ok) << f.error;
    pdff::Bytes wrapped = pdff::wrap_cff_as_opentype(f.cff.data(), f.cff.size(), static_cast<uint32_t>(f.glyph_count),
                                                     f.advance_widths, {{'A', 1}}, f.units_per_em, "Hinted");
    // Loading through the font library is the real check here, since it has to accept the Private
    // DICT as written.
    gfx::TypefaceRef face = fonttest::typeface(wrapped);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->glyphCount(), f.glyph_count);
    // 14 blues (delta 2 after the first) and 12 stem snaps: 26 operands.
    std::vector<uint8_t> deltas(13, 2 + 139);
    deltas.push_back(6);
    EXPECT_NE(std::search(f.cff.begin(), f.cff.end(), deltas.begin(), deltas.end()), f.cff.end());
}

TEST(Type1ToCff, GlyphCountLimit)
{
    Program p = basic();
    // Keeps .notdef alone, so 65534 more glyphs reach 65535, the highest count 16 bits can hold.
    p.glyphs.resize(1);
    const std::string tiny = cs({0, 0, hsbw});
    for (int i = 1; i < 65535; ++i)
        p.glyphs.push_back({"g" + std::to_string(i), tiny});
    Type1Font ok = convert(pfb(p));
    EXPECT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.glyph_count, 65535);
    p.glyphs.push_back({"one.more", tiny});
    EXPECT_EQ(convert(pfb(p)).error, "glyph count out of range");
}

TEST(Type1ToCff, ComposedAndFlexGlyphsDrawAsFreeTypeDrawsThem)
{
    Program p = basic();
    p.subrs = {cs({3, 0, callothersubr, pop, pop, setcurrentpoint, ret}), cs({0, 1, callothersubr, ret}),
               cs({0, 2, callothersubr, ret})};
    p.glyphs.push_back({"acute", cs({20, 300, hsbw, 30, 600, rmoveto, 50, 40, rlineto, -20, 10, rlineto, closepath,
                                     endchar})});
    // The composition has a side bearing of 10 and the accent one of 20. The accent therefore
    // shifts by 10 + 100 - 20 = 90, and a converter that ignored the bearings would place it 10
    // units off.
    p.glyphs.push_back({"Aacute", cs({10, 600, hsbw, 20, 100, 50, 65, 194, t1test::seac})});
    std::vector<Item> flex = {0, 500, hsbw, 100, 0, rmoveto, 1, callsubr};
    const int moves[7][2] = {{100, 10}, {50, 20}, {50, 0}, {50, -20}, {50, -20}, {50, 0}, {50, 20}};
    for (const auto& m : moves)
        flex.insert(flex.end(), {m[0], m[1], rmoveto, 2, callsubr});
    flex.insert(flex.end(), {50, 400, 0, 0, callsubr, 0, 300, rlineto, closepath, endchar});
    p.glyphs.push_back({"F", cs(flex)});
    const std::string program = pfb(p);
    Type1Font f = convert(program);
    ASSERT_TRUE(f.ok) << f.error;
    // The map has one entry because the wrapper refuses an empty one; the glyphs below are looked
    // up by number and name, not by character.
    pdff::Bytes wrapped = pdff::wrap_cff_as_opentype(f.cff.data(), f.cff.size(), static_cast<uint32_t>(f.glyph_count),
                                                     f.advance_widths, {{'A', 1}}, f.units_per_em, "Converted");
    gfx::TypefaceRef converted = fonttest::typeface(wrapped);
    gfx::TypefaceRef original = fonttest::typeface(std::vector<uint8_t>(program.begin(), program.end()));
    ASSERT_TRUE(converted);
    ASSERT_TRUE(original);
    for (const char* name : {"A", "acute", "Aacute", "F"}) {
        SCOPED_TRACE(name);
        // Numbers in the converted font follow its name list, while the original is asked by name,
        // since its own numbering may differ.
        const auto gid = static_cast<uint16_t>(
            std::find(f.glyph_names.begin(), f.glyph_names.end(), name) - f.glyph_names.begin());
        EXPECT_TRUE(fonttest::same_outline(*converted, gid, *original, original->glyphForName(name)));
    }
}

TEST(Type1ToCff, InstalledProgramDrawsAsFreeTypeDrawsIt)
{
    std::vector<uint8_t> t1 = fonttest::read_file(fonttest::kType1Program);
    if (t1.empty())
        GTEST_SKIP() << "no " << fonttest::kType1Program;
    Type1Font f = pdft1::parse_type1_font(t1.data(), t1.size());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.font_name, "NimbusSans-Regular");
    gfx::TypefaceRef original = fonttest::typeface(t1);
    ASSERT_TRUE(original);
    std::map<uint32_t, uint16_t> map = {{'A', 1}};
    pdff::Bytes wrapped = pdff::wrap_cff_as_opentype(f.cff.data(), f.cff.size(), static_cast<uint32_t>(f.glyph_count),
                                                     f.advance_widths, map, f.units_per_em, "Converted");
    gfx::TypefaceRef converted = fonttest::typeface(wrapped);
    ASSERT_TRUE(converted);
    // Fatal on a mismatch, because the loop below uses the glyph numbers of one font in the other.
    ASSERT_EQ(converted->glyphCount(), f.glyph_count);
    int compared = 0;
    for (int gid = 1; gid < f.glyph_count; ++gid) {
        const std::string& name = f.glyph_names[static_cast<size_t>(gid)];
        const uint16_t og = original->glyphForName(name);
        gfx::Path probe;
        // Glyphs that the original cannot draw or draws empty are passed over, so the count at the
        // end makes sure that enough were really compared.
        if (!original->glyphPath(og, 1000, &probe) || probe.isEmpty())
            continue;  // blank glyphs such as space
        SCOPED_TRACE(name);
        EXPECT_TRUE(fonttest::same_outline(*converted, static_cast<uint16_t>(gid), *original, og));
        // Converted advances are whole units, so a fractional width may differ by up to one half,
        // as 612.5 does from 613.
        EXPECT_NEAR(converted->glyphAdvance(static_cast<uint16_t>(gid), 1000), original->glyphAdvance(og, 1000), 0.5);
        ++compared;
    }
    EXPECT_GT(compared, 500);
}

}  // namespace
