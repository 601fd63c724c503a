/*
 * Feeds damaged fonts to the Type 1, CFF and TrueType readers and checks that what comes back
 * agrees with itself. Fixed seeds turn valid data into hundreds of variants, so a failing one
 * turns up again on the next run. A variant may still be readable, so refusal is not demanded; the
 * checks compare the fields of a result with each other and with its error text. Converted Type 1
 * programs go on to the CFF reader, and rebuilt TrueType files have their table directory walked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "font_test_util.h"
#include "pdf/fonts/embed_font.h"
#include "pdf/fonts/opentype_wrap.h"
#include "pdf/fonts/type1_cff.h"
#include "pdf/text/cff_encoding.h"
#include "type1_test_util.h"

namespace {

// Seeded mutations of a valid program: flipped, overwritten, cut and
// repeated bytes. Every reader must stay inside the data and finish.
std::vector<std::string> mutations(const std::string& valid, uint32_t seed, int count)
{
    // The C++ standard fixes the output of mt19937, and plain % is used instead of a distribution,
    // whose results may differ between libraries.
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string m = valid;
        const int edits = 1 + static_cast<int>(rng() % 8);
        // A cut at position 0 empties the string, and rng() % 0 in the next round would be
        // undefined.
        for (int e = 0; e < edits && !m.empty(); ++e) {
            const size_t at = rng() % m.size();
            switch (rng() % 4) {
            case 0:
                m[at] = static_cast<char>(m[at] ^ (1 << (rng() % 8)));
                break;
            case 1:
                m[at] = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
                break;
            case 2:
                m.resize(at);
                break;
            default:
                m.insert(at, m.substr(at, rng() % 64));
                break;
            }
        }
        out.push_back(std::move(m));
    }
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(HostilePrograms, Type1ProgramsFinishWithinBounds)
{
    t1test::Program p = t1test::basic();
    // The second subroutine pushes 1 and calls subroutine 1, which is itself, so a charstring that
    // reaches it stops only at a limit of the interpreter.
    p.subrs = {t1test::cs({t1test::ret}), t1test::cs({1, t1test::callsubr, t1test::ret})};
    p.private_extra = "/BlueValues [-10 0 500 510] def /StdVW [80] def";
    p.encoding = "256 array\ndup 65 /A put\ndup 66 /B put\nreadonly";
    int ok = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& program : {t1test::pfa(p), t1test::pfb(p)})
        for (const std::string& m : mutations(program, 7, 300)) {
            pdft1::Type1Font f = pdft1::parse_type1_font(reinterpret_cast<const uint8_t*>(m.data()), m.size());
            EXPECT_EQ(f.ok, f.error.empty());
            if (f.ok) {
                ++ok;
                pdft::CffEncoding e = pdft::read_cff_encoding(f.cff.data(), f.cff.size());
                EXPECT_TRUE(e.ok);
                EXPECT_EQ(e.glyph_count, f.glyph_count);
            }
        }
    // Without this the test could pass with each variant refused and the checks on converted fonts
    // never run.
    EXPECT_GT(ok, 0);
    EXPECT_LT(seconds_since(start), 30.0);
}

TEST(HostilePrograms, CffAndSfntReadersFinishWithinBounds)
{
    std::vector<uint8_t> otf = fonttest::read_file(fonttest::kOpenTypeCff);
    std::vector<uint8_t> ttf = fonttest::read_file(fonttest::kTrueType);
    if (otf.empty() || ttf.empty())
        GTEST_SKIP();
    std::vector<uint8_t> cff = fonttest::typeface(otf)->tableData(gfx::fontTableTag('C', 'F', 'F', ' '));
    for (const std::string& m : mutations(std::string(cff.begin(), cff.end()), 11, 300)) {
        pdft::CffEncoding e = pdft::read_cff_encoding(reinterpret_cast<const uint8_t*>(m.data()), m.size());
        EXPECT_LE(e.gid_by_name.size(), static_cast<size_t>(e.glyph_count) + 1);
    }
    // Mutate the table directory region most: that is where offsets live.
    const std::string font(ttf.begin(), ttf.end());
    // 400 bytes hold the 12-byte header and up to 24 directory records of 16 bytes (396).
    const std::string head = font.substr(0, 400);
    for (const std::string& m : mutations(head, 13, 200)) {
        // The tail resumes at the length of the mutated head: cut to 100 bytes, it gets bytes 100
        // onward back; grown to 430, it covers 30 more. The file keeps its size and later tables
        // keep their offsets.
        const std::string bytes = m + font.substr(std::min(font.size(), m.size()));
        pdfm::EmbeddedFont f;
        std::string why;
        if (pdfm::prepare_embedded_font(bytes, f, why)) {
            EXPECT_EQ(f.widths.size(), 224u);
            EXPECT_FALSE(f.program.empty());
        } else {
            EXPECT_FALSE(why.empty());
        }
        // A rebuilt program's records all lie inside it.
        pdff::Bytes r = pdff::replace_cmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {{65, 1}});
        for (size_t i = 0; !r.empty() && i < (size_t(r[4]) << 8 | r[5]); ++i) {
            uint32_t offset = 0, length = 0;
            ASSERT_TRUE(pdff::read_u32(r.data(), r.size(), 12 + 16 * i + 8, offset));
            ASSERT_TRUE(pdff::read_u32(r.data(), r.size(), 12 + 16 * i + 12, length));
            // Added as 64 bits, since an offset near 2^32 would wrap in 32 and seem to fit.
            EXPECT_LE(uint64_t(offset) + length, r.size());
        }
    }
}

}  // namespace
