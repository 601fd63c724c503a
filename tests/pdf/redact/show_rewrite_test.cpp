// Rewriting a showing operator without the glyphs a redaction removes: the
// compensating numbers, kept bytes as literal strings, the ' and " prefixes,
// bytes past a string's end, and the four refusals.

#include <gtest/gtest.h>

#include <cstdlib>

#include "pdf/content/pdfc.h"
#include "pdf/redact/show_rewrite.h"
#include "pdf/text/page_runs.h"

namespace {

using pdfm::GlyphEdit;

// `scale` is a percentage, so 100 means no horizontal scaling. The other fields of the run keep
// their defaults.
pdft::Run run_of(double size, double scale = 100)
{
    pdft::Run run;
    run.size = size;
    run.horizontal_scale = scale;
    return run;
}

struct Rewrite {
    bool ok = false;
    // An empty `text` has two meanings: a refusal, or an operator dropped because nothing of it is
    // left. Only `ok` tells them apart, so tests check both.
    std::string text, error;
};

Rewrite rewrite(const std::string& content, const pdft::Run& run, const std::vector<GlyphEdit>& edits)
{
    const pdfc::ContentList list = pdfc::parse(content);
    // Edits address elements of a single operator, so the content given must parse to exactly one.
    EXPECT_EQ(list.ops.size(), 1u) << content;
    Rewrite r;
    r.text = pdfm::rewrite_show(list.ops.at(0), run, edits, r.ok, r.error);
    return r;
}

// One edit per byte of a single-byte string: `removed` marks the glyphs that go.
std::vector<GlyphEdit> per_byte(const std::string& removed, double advance, uint32_t element = 0)
{
    std::vector<GlyphEdit> edits;
    // With ".x." the edits cover offsets 0, 1 and 2 and only offset 1 is removed. Every edit
    // carries the same `element` and `advance`.
    for (size_t i = 0; i < removed.size(); ++i)
        edits.push_back({element, int32_t(i), 1, advance, removed[i] == 'x'});
    return edits;
}

TEST(ShowRewrite, Cases)
{
    // The element index counts the numbers in the array too: (A) is 0, -100 is 1 and (B) is 2.
    std::vector<GlyphEdit> tj_both = {{0, 0, 1, 7.5, true}, {2, 0, 1, 2.5, true}};
    // Each edit spans two bytes: 00 41 goes, 00 42 stays and is written as \000B.
    std::vector<GlyphEdit> hex_pairs = {{0, 0, 2, 1, true}, {0, 2, 2, 1, false}};
    // Offset 5 lies beyond the three bytes of (abc), so that removal adds no number, and c stays
    // although no edit names it.
    std::vector<GlyphEdit> past_end = {{0, 0, 1, 1, true}, {0, 1, 1, 1, false}, {0, 5, 1, 1, true}};
    // Byte 1 has no edit and is kept along with byte 0.
    std::vector<GlyphEdit> unclaimed = {{0, 0, 1, 1, false}, {0, 2, 1, 1, true}};
    // An expected number is -advance * 1000 / (size * scale / 100): 5 at size 10 gives -500, and 1
    // at size 10 and scale 50 gives -200. Neighbouring removals add up, so two advances of 1 at
    // size 10 make one -200.
    const struct {
        const char* name;
        std::string content;
        pdft::Run run;
        std::vector<GlyphEdit> edits;
        // The ' and " operators also move to the next line, so T* must survive even when no glyph
        // does; a plain Tj can vanish entirely.
        std::string text;
    } cases[] = {
        {"Tj, middle glyph removed", "(abc) Tj", run_of(10), per_byte(".x.", 5), "[ (a) -500 (c) ] TJ\n"},
        {"TJ keeps its numbers where they were", "[(A) -100 (B)] TJ", run_of(10), tj_both,
         "[ -750 -100 -250 ] TJ\n"},
        {"TJ, nothing removed", "[(A) 20 (B)] TJ", run_of(10), per_byte("..", 1), "[ (A) 20 (B) ] TJ\n"},
        {"hex string written back literal", "<48656C6C6F> Tj", run_of(10), per_byte(".....", 1),
         "[ (Hello) ] TJ\n"},
        {"escapes and octal bytes", "(a\\nb\\351\\(\\)\\\\) Tj", run_of(10), per_byte(".......", 1),
         "[ (a\\012b\\351\\(\\)\\\\) ] TJ\n"},
        {"two-byte codes", "<00410042> Tj", run_of(10), hex_pairs, "[ -100 (\\000B) ] TJ\n"},
        {"horizontal scaling counts", "(ab) Tj", run_of(10, 50), per_byte("x.", 1), "[ -200 (b) ] TJ\n"},
        {"a glyph past the string's end stops it", "(abc) Tj", run_of(10), past_end, "[ -100 (bc) ] TJ\n"},
        {"bytes no glyph claims stay", "(abc) Tj", run_of(10), unclaimed, "[ (ab) -100 ] TJ\n"},
        {"double quote: spacing, line, then the rest", "1 0.5 (ab) \"", run_of(10), per_byte(".x", 0.5),
         "1 Tw 0.5 Tc T*\n[ (a) -50 ] TJ\n"},
        {"single quote, all gone, no advance", "(ab) '", run_of(10), per_byte("xx", 0), "T*\n"},
        {"Tj, all gone, no advance: dropped", "(ab) Tj", run_of(10), per_byte("xx", 0), ""},
        {"Tj, all gone: only the advance stays", "(ab) Tj", run_of(10), per_byte("xx", 1), "[ -200 ] TJ\n"},
        {"an advance too small to write", "(ab) Tj", run_of(10), per_byte(".x", 1e-15), "[ (a) ] TJ\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rewrite r = rewrite(c.content, c.run, c.edits);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(ShowRewrite, WorkedExample)
{
    // Helvetica's l is 222 units wide: at size 12 each l advances 2.664.
    std::vector<GlyphEdit> edits = per_byte("..xx.", 0);
    // Replaces the zero advances by width / 1000 * 12. The two removed l's sum to 5.328, and 5.328
    // * 1000 / 12 = 444.
    for (auto& e : edits)
        e.advance = (e.byte_offset == 0 ? 722 : e.byte_offset == 1 ? 556 : e.byte_offset == 4 ? 556 : 222) / 1000.0 * 12;
    const Rewrite r = rewrite("(Hello) Tj", run_of(12), edits);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.text.rfind("[ (He) -", 0), 0u) << r.text;
    // Index 7 is the minus sign, just after "[ (He) ". The number is compared with a tolerance
    // because these advances are not exact in binary.
    EXPECT_NEAR(std::strtod(r.text.c_str() + 7, nullptr), -444, 1e-9) << r.text;
    EXPECT_EQ(r.text.substr(r.text.size() - 10), " (o) ] TJ\n");
}

TEST(ShowRewrite, Refusals)
{
    // Shared by the first three cases. In the third, size times scale overflows a double to
    // infinity, which is refused like zero.
    const char* const zero = "a text operator inside the area has a zero font size or horizontal scale, so the "
                             "advance of the removed glyphs cannot be compensated";
    // The operand's type matters as well as its presence: TJ refuses a bare string, Tj an array,
    // and " a name where a spacing number belongs.
    const struct {
        std::string content;
        pdft::Run run;
        const char* error;
    } cases[] = {
        {"(ab) Tj", run_of(0), zero},
        {"(ab) Tj", run_of(12, 0), zero},
        {"(ab) Tj", run_of(1e300, 1e300), zero},
        {"(ab) TJ", run_of(12), "a TJ operator has no array operand"},
        {"[(ab)] Tj", run_of(12), "a show operator has no string operand"},
        {"Tj", run_of(12), "a show operator has no string operand"},
        {"(ab) \"", run_of(12), "a \" operator does not carry its two spacing operands"},
        {"/N 1 (ab) \"", run_of(12), "a \" operator does not carry its two spacing operands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // The removed glyph has a non-zero advance, so a compensating number would be needed in
        // every case.
        const Rewrite r = rewrite(c.content, c.run, per_byte("x.", 1));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        // A refusal must hand back no partly written operator.
        EXPECT_EQ(r.text, "");
    }
}

}  // namespace
