// Marks (Bates numbers, headers and footers, watermarks, the recognised-text
// layer) on a page whose stored content stream does not decode whole: the stream is kept byte for
// byte beside the mark, held apart by a q and a Q of its own, in both saves,
// and undo gives the file back.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>

#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/render/render.h"
#include "pdf/save/save.h"
#include "pdf/stamp/bates.h"
#include "pdf/stamp/header_footer.h"
#include "pdf/stamp/text_layer.h"
#include "pdf/stamp/watermark.h"

namespace {

// A blue square in the page's upper left, clear of every mark's place.
const std::string kSquare = "0 0 1 rg 50 600 100 100 re f\n";

// Deflated with a full flush and no final block: the data ends early, and
// all of `text` decodes.
std::string deflate_unfinished(const std::string& text)
{
    z_stream z{};
    deflateInit(&z, 9);
    std::string out(text.size() + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// LZW codes of 9 bits, first bit first: a clear code, each byte as its own
// code, then a code beyond the table qpdf's decoder refuses, then the end.
std::string lzw_with_bad_code(const std::string& text)
{
    std::vector<int> codes{256};
    for (unsigned char c : text)
        codes.push_back(c);
    codes.push_back(500);
    codes.push_back(257);
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    for (int code : codes) {
        bits = (bits << 9) | static_cast<uint32_t>(code);
        held += 9;
        while (held >= 8) {
            out += static_cast<char>((bits >> (held - 8)) & 0xFF);
            held -= 8;
        }
    }
    if (held > 0)
        out += static_cast<char>((bits << (8 - held)) & 0xFF);
    return out;
}

struct Fixture {
    const char* name;
    std::string filter;
    std::string raw;  // the content stream's stored bytes
};

std::vector<Fixture> damaged_fixtures()
{
    return {{"plain text under /FlateDecode", "/FlateDecode", kSquare},
            {"truncated Flate data", "/FlateDecode", deflate_unfinished(kSquare)},
            // (What follows the last operator reads as the hold's Q's.)
            {"truncated Flate data ending in operands", "/FlateDecode", deflate_unfinished(kSquare + "1 0 0 rg 7")},
            {"LZW data with a code beyond its table", "/LZWDecode", lzw_with_bad_code(kSquare)}};
}

// One page whose content is object 5, stored as `raw` under the filter.
std::string page_file(const std::string& raw, const std::string& filter = "/FlateDecode")
{
    return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << "
                             "/Font << /F1 3 0 R >> >> >>",
                             pdftest::stream_obj("/Filter " + filter, raw)});
}

struct Mark {
    const char* name;
    bool under;
    std::function<pdfm::BatchResult(pdfm::Doc&)> apply;
};

std::vector<Mark> marks()
{
    pdfm::StampStyle style;
    style.size = 24;
    return {
        {"Bates", false,
         [style](pdfm::Doc& doc) {
             pdfm::BatesSpec spec;
             spec.prefix = "DOC";
             spec.style = style;
             return pdfm::apply_bates(doc, {1, 0, 0}, spec);
         }},
        {"header", false,
         [style](pdfm::Doc& doc) {
             pdfm::HeaderFooterSpec spec;
             spec.boxes[1] = "Header";
             spec.style = style;
             return pdfm::apply_header_footer(doc, {1, 0, 0}, spec);
         }},
        {"watermark over", false,
         [style](pdfm::Doc& doc) {
             pdfm::WatermarkSpec spec;
             spec.text = "DRAFT";
             spec.style = style;
             return pdfm::apply_watermark(doc, {1, 0, 0}, spec);
         }},
        {"watermark under", true,
         [style](pdfm::Doc& doc) {
             pdfm::WatermarkSpec spec;
             spec.text = "DRAFT";
             spec.medium = pdfm::watermark_under;
             spec.style = style;
             return pdfm::apply_watermark(doc, {1, 0, 0}, spec);
         }},
    };
}

// The page's /Contents in a saved file: each part's raw bytes, object
// number and decoded bytes ("<undecodable>" when they do not decode).
struct Part {
    int number = 0;
    std::string raw;
    std::string decoded;
};

std::string text_of(const std::shared_ptr<Buffer>& b)
{
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

std::vector<Part> saved_parts(const std::string& bytes)
{
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("saved", bytes.data(), bytes.size());
    QPDFObjectHandle page = q.getAllPages().at(0);
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams =
        contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
    std::vector<Part> parts;
    for (QPDFObjectHandle s : streams) {
        Part p;
        p.number = s.getObjectID();
        p.raw = text_of(s.getRawStreamData());
        try {
            p.decoded = text_of(s.getStreamData(qpdf_dl_generalized));
        } catch (const std::exception&) {
            p.decoded = "<undecodable>";
        }
        parts.push_back(std::move(p));
    }
    return parts;
}

std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \r\n\t"), b = s.find_last_not_of(" \r\n\t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// `qpdf --check`'s complaints: the warnings and errors it names.
int check_complaints(const std::string& bytes)
{
    pdftest::TempFile f(bytes);
    const pdftest::ToolRun r = pdftest::run_capture({"qpdf", "--check", f.path()});
    int n = 0;
    for (const std::string& text : {r.out, r.err})
        for (const char* word : {"WARNING", "error"})
            for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
                ++n;
    return n;
}

// Pixels of page 1 of the file, drawn by our renderer at 72 dpi, that are
// not white, and those of them inside the square.
std::pair<int, int> our_ink(const std::string& bytes)
{
    pdfm::Doc doc;
    EXPECT_TRUE(pdfm::Doc::open(doc, bytes, "").ok);
    auto surface = gfx::Surface::MakeRaster(612, 792);
    surface->getCanvas()->clear(gfx::kColorWhite);
    pdfi::render_page(doc, 0, surface->getCanvas(), {});
    int all = 0, square = 0;
    for (int y = 0; y < 792; ++y)
        for (int x = 0; x < 612; ++x) {
            const bool ink = gfx::unpremultiply(surface->getPixel(x, y)) != 0xFFFFFFFFu;
            all += ink;
            square += ink && x >= 50 && x < 150 && y >= 92 && y < 192;
        }
    return {all, square};
}

// The same drawn by pdftoppm.
std::pair<int, int> poppler_ink(const std::string& bytes)
{
    const pdftest::Picture p = pdftest::render_page("pdftoppm", bytes, 72);
    EXPECT_TRUE(p.ok());
    int all = 0, square = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool ink = p.at(x, y)[0] < 250 || p.at(x, y)[1] < 250 || p.at(x, y)[2] < 250;
            all += ink;
            square += ink && x >= 50 && x < 150 && y >= 92 && y < 192;
        }
    return {all, square};
}

TEST(MarksBesideDamagedContent, KeepTheStoredStreamInBothSaves)
{
    const bool qpdf = pdftest::have_tool("qpdf"), poppler = pdftest::have_tool("pdftoppm");
    for (const Fixture& f : damaged_fixtures()) {
        const std::string file = page_file(f.raw, f.filter);
        const int complaints = qpdf ? check_complaints(file) : 0;
        const auto ours_before = our_ink(file);
        const auto poppler_before = poppler ? poppler_ink(file) : std::pair<int, int>{};
        for (const Mark& m : marks()) {
            SCOPED_TRACE(std::string(f.name) + ", " + m.name);
            auto doc = edittest::open(file);
            const pdfm::BatchResult r = m.apply(*doc);
            ASSERT_TRUE(r.ok) << r.error;
            for (int32_t mode : {0, 2}) {
                const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, mode);
                ASSERT_TRUE(saved.ok) << saved.message;
                EXPECT_EQ(saved.report.tier, mode == 0 ? 2 : 3);
                // The page draws the stored stream (object 5 itself in the
                // appended revision): [q, the stored stream, Q, mark], or
                // the mark first.
                const std::vector<Part> parts = saved_parts(saved.bytes);
                EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const Part& p) {
                    return p.raw == f.raw && (mode != 0 || p.number == 5);
                })) << "mode " << mode;
                if (parts.size() == 4) {
                    const size_t stored = m.under ? 2 : 1;
                    EXPECT_EQ(parts[stored].raw, f.raw);
                    EXPECT_EQ(trimmed(parts[stored - 1].decoded), "q");
                    EXPECT_EQ(trimmed(parts[stored + 1].decoded), "Q");
                    EXPECT_NE(parts[m.under ? 0 : 3].decoded.find(" Do"), std::string::npos);
                } else {
                    ADD_FAILURE() << "the page's /Contents has " << parts.size() << " parts";
                }

                if (qpdf)
                    EXPECT_LE(check_complaints(saved.bytes), complaints);
                // The mark is drawn and the page's own drawing is as it was.
                const auto ours = our_ink(saved.bytes);
                EXPECT_GT(ours.first, ours_before.first + 20);
                EXPECT_EQ(ours.second, ours_before.second);
                if (poppler) {
                    const auto drawn = poppler_ink(saved.bytes);
                    EXPECT_GT(drawn.first, poppler_before.first + 20);
                    EXPECT_EQ(drawn.second, poppler_before.second);
                }
            }
            pdfm::History& h = pdfm::Doc::history(*doc);
            ASSERT_TRUE(h.undo(*doc));
            const pdfm::SaveResult undone = pdfm::Doc::assemble_default(*doc, 0);
            ASSERT_TRUE(undone.ok) << undone.message;
            EXPECT_EQ(undone.report.tier, 1);
            EXPECT_EQ(undone.bytes, file);
        }
    }
}

TEST(MarksBesideDamagedContent, UnderlayAndOverlayShareOneHold)
{
    for (const Fixture& f : damaged_fixtures()) {
        SCOPED_TRACE(f.name);
        const std::string file = page_file(f.raw, f.filter);
        auto doc = edittest::open(file);
        const std::vector<Mark> all = marks();
        ASSERT_TRUE(all[0].apply(*doc).ok);  // Bates, over
        ASSERT_TRUE(all[3].apply(*doc).ok);  // watermark, under
        pdfm::History& h = pdfm::Doc::history(*doc);
        for (int round = 0; round < 2; ++round) {
            const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 2);
            ASSERT_TRUE(saved.ok) << saved.message;
            const std::vector<Part> parts = saved_parts(saved.bytes);
            ASSERT_EQ(parts.size(), 5u) << round;
            EXPECT_NE(parts[0].decoded.find(" Do"), std::string::npos);
            EXPECT_EQ(parts[1].decoded, "q");
            EXPECT_EQ(parts[2].raw, f.raw);
            EXPECT_EQ(parts[3].decoded, "Q");
            EXPECT_NE(parts[4].decoded.find(" Do"), std::string::npos);
            // The saved file reads back as the session's page, byte for byte.
            auto reread = edittest::open(saved.bytes);
            EXPECT_EQ(edittest::page_bytes(*reread, 0), edittest::page_bytes(*doc, 0)) << round;
            ASSERT_TRUE(h.undo(*doc));
            ASSERT_TRUE(h.undo(*doc));
            ASSERT_TRUE(h.redo(*doc));
            ASSERT_TRUE(h.redo(*doc));
        }
        ASSERT_TRUE(h.undo(*doc));
        const pdfm::SaveResult one = pdfm::Doc::assemble_default(*doc, 0);
        ASSERT_TRUE(one.ok) << one.message;
        EXPECT_EQ(saved_parts(one.bytes).size(), 4u);
        EXPECT_EQ(edittest::page_bytes(*edittest::open(one.bytes), 0), edittest::page_bytes(*doc, 0));
        ASSERT_TRUE(h.undo(*doc));
        EXPECT_EQ(pdfm::Doc::assemble_default(*doc, 0).bytes, file);
    }
}

TEST(MarksBesideDamagedContent, TextLayerGoesBesideToo)
{
    for (const Fixture& f : damaged_fixtures()) {
        SCOPED_TRACE(f.name);
        const std::string file = page_file(f.raw, f.filter);
        auto doc = edittest::open(file);
        const pdfm::TextLayerResult r = pdfm::write_text_layer(*doc, 0, {{"Recognised words", 300, 300, 500, 320}});
        ASSERT_TRUE(r.ok) << r.error;
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 2);
        ASSERT_TRUE(saved.ok) << saved.message;
        const std::vector<Part> parts = saved_parts(saved.bytes);
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(trimmed(parts[0].decoded), "q");
        EXPECT_EQ(parts[1].raw, f.raw);
        EXPECT_EQ(trimmed(parts[2].decoded), "Q");
        EXPECT_NE(parts[3].decoded.find("(Recognised words) Tj"), std::string::npos) << parts[3].decoded;
        if (pdftest::have_tool("pdftotext"))
            EXPECT_NE(pdftest::pdftotext(saved.bytes).find("Recognised words"), std::string::npos);
        ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
        EXPECT_EQ(pdfm::Doc::assemble_default(*doc, 0).bytes, file);
    }
}

TEST(MarksBesideDamagedContent, WholeContentIsWrittenAnewAsBefore)
{
    // A page whose stream decodes whole gets one new stream, mark included.
    for (const std::string& stream : {pdftest::stream_obj("", kSquare)}) {
        auto doc = edittest::open(pdftest::raw_pdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", stream}));
        ASSERT_TRUE(marks()[0].apply(*doc).ok);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        const std::vector<Part> parts = saved_parts(saved.bytes);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].decoded.rfind(kSquare, 0), 0u) << parts[0].decoded;
    }
}

}  // namespace
