// Redaction over the shared PDF corpus: for every file that opens, a box over
// the first word of page 1 is either redacted (the full rebuild passes
// `qpdf --check` and `pdftotext -bbox` finds no word inside the box) or
// refused with one of the redaction's reasons. The counts are printed for the
// record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/redact/redact.h"
#include "pdf/save/save.h"
#include "pdf/text/page_runs.h"

namespace {

// The page-space box of the first word of the page's text (glyphs of one run
// up to the first space); false when the page shows no glyph.
bool redact_corpus_first_word(pdfm::Doc& doc, int32_t row, pdfm::RedactBox& box)
{
    // Objects and runs are tried in the order the extraction returns them, which need not be the
    // reading order.
    const pdft::PageText text = pdft::extract_page_runs(doc, row, nullptr);
    for (const pdft::TextObject& object : text.objects)
        for (const pdft::Run& run : object.runs) {
            // The state is per run, so a word split over several runs gives only the part in the
            // first usable one, and a run of blanks falls through to the next.
            bool started = false;
            double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
            for (const pdft::RunGlyph& g : run.glyphs) {
                // A glyph without text counts as blank like a space or a UTF-8 no-break space, so
                // it too ends a word that has begun.
                const bool blank = g.text.empty() || g.text == " " || g.text == "\xc2\xa0";
                if (blank && started)
                    break;
                if (blank)
                    continue;
                started = true;
                // The four corners of the glyph cell go through the linear part of the run's
                // matrix, so turned or sheared text still gets an upright enclosing box. With an
                // identity matrix, size 12, advance 6 and origin 100 700, the cell is x 100..106,
                // y 697..710.2.
                for (double x : {0.0, g.advance})
                    for (double y : {-0.25 * run.size, 0.85 * run.size}) {
                        const double px = g.x + x * run.matrix[0] + y * run.matrix[2];
                        const double py = g.y + x * run.matrix[1] + y * run.matrix[3];
                        x0 = std::min(x0, px), x1 = std::max(x1, px);
                        y0 = std::min(y0, py), y1 = std::max(y1, py);
                    }
            }
            // One infinite or NaN bound spoils the sum, so a single isfinite covers all four; a
            // collapsed or unusable box moves the search on to the next run.
            if (started && x1 - x0 > 0.01 && y1 - y0 > 0.01 && std::isfinite(x0 + y0 + x1 + y1)) {
                box = {x0 - 0.5, y0 - 0.5, x1 + 0.5, y1 + 0.5};
                return true;
            }
        }
    return false;
}

// The reasons the redaction may give, by their beginnings.
bool redact_corpus_known_reason(const std::string& error)
{
    // A refusal with a new wording must be added here, or the corpus test fails on the first file
    // that meets it.
    static const char* const known[] = {
        "the page is deleted", "content parse failed: ", "the page's content stream ends with a clipping path",
        "the graphics state left at the end of the page has a singular matrix",
        "the page draws text this model cannot locate", "a text run carries no matrix",
        "text inside a Form XObject falls in the redaction area", "text in the redaction area is drawn in a CLIPPING",
        "a text operator in the redaction area names a font", "the file states no width for a glyph",
        "an image crosses", "a form XObject crosses", "an inline image crosses", "an image overlaps",
        "a form XObject overlaps", "an inline image overlaps", "a text operator inside the area has a zero font size",
        "a TJ operator has no array operand", "a show operator has no string operand", "a \" operator does not carry",
        "session ExtGState object failed: ", "the rebuilt content", "verification failed: ",
        "marked content around the redaction area takes its replacement text"};
    const std::string prefix = "pdf: redact: ";
    // Searching from position 0 only makes rfind a starts-with test.
    if (error.rfind(prefix, 0) != 0)
        return false;
    const std::string reason = error.substr(prefix.size());
    return std::any_of(std::begin(known), std::end(known),
                       [&](const char* k) { return reason.rfind(k, 0) == 0; });
}

// Each task ends in one of three counted outcomes (no text, refused, accepted), and opened rises
// together with it; files that do not open or have no page are left out of the counts.
TEST(RedactCorpus, FirstWordOfPageOne)
{
    const std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
    if (files.empty())
        GTEST_SKIP() << "no PDF corpus at " << pdftest::corpus_dir();
    const bool peer = pdftest::have_tool("pdftotext");
    // Guards the counters and the map, which the tasks share by reference; the document and the
    // slow work stay outside the lock.
    std::mutex lock;
    std::map<std::string, int> refused;
    int opened = 0, no_text = 0, accepted = 0, words_checked = 0;
    pdftest::parallel_for(files.size(), [&](size_t i) {
        const std::string& name = files[i].file;
        pdfm::Doc doc;
        if (!pdfm::Doc::open(doc, pdftest::read_file(pdftest::corpus_dir() + name), files[i].password).ok)
            return;
        if (doc.page_order.empty())
            return;
        const int32_t row = doc.page_order.front();
        pdfm::RedactBox box;
        if (!redact_corpus_first_word(doc, row, box)) {
            std::lock_guard<std::mutex> guard(lock);
            ++opened, ++no_text;
            return;
        }
        const pdfm::RedactReport r = pdfm::redact_rect(doc, row, box, 0, 0, 0);
        if (!r.ok) {
            EXPECT_TRUE(redact_corpus_known_reason(r.error)) << name << ": " << r.error;
            std::lock_guard<std::mutex> guard(lock);
            ++opened;
            // Messages that agree in their first 70 bytes share one line of the record, whatever
            // counts or names follow.
            ++refused[r.error.substr(0, std::min<size_t>(r.error.size(), 70))];
            return;
        }
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        // A failed ASSERT returns from this lambda only: the other files still run, and this one
        // is not counted.
        ASSERT_TRUE(saved.ok) << name << ": " << saved.message;
        EXPECT_EQ(saved.report.tier, 3) << name;
        // Damage the file came with (streams that do not decode, stray
        // tokens on other pages) may stay; the rebuild adds none.
        const int check = pdftest::qpdf_check(saved.bytes, files[i].password);
        if (check != 0) {
            const int before =
                pdftest::qpdf_check(pdftest::read_file(pdftest::corpus_dir() + name), files[i].password);
            // A status of 3 is qpdf's for warnings alone. Before 2 and after 3 passes, before 3
            // and after 2 fails, and a file that checked at 0 before may not get any other status.
            EXPECT_TRUE(before != 0 && (check == before || check == 3)) << name << ": " << check << " " << before;
        }
        bool checked = false;
        const pdfm::PageRow& page = doc.rows[static_cast<size_t>(row)];
        // The conversion below only shifts x and flips y, which holds for an unrotated page.
        if (peer && page.rotation == 0) {
            // pdftotext measures from the top left of the crop box.
            const pdfm::Box shown = pdfm::display_box(page);
            const std::string html = pdftest::pdftotext(saved.bytes, {"-bbox", "-f", "1", "-l", "1"});
            size_t at = 0;
            while ((at = html.find("<word ", at)) != std::string::npos) {
                double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                                &y0, &x1, &y1) == 4) {
                    // Flipping y swaps the ends: with a crop box of 0 0 612 792, yMin 80 and yMax
                    // 92 become y 700..712.
                    const double px0 = shown.x0 + x0, px1 = shown.x0 + x1;
                    const double py0 = shown.y1 - y1, py1 = shown.y1 - y0;
                    // Only a word wholly inside fails, since a glyph less than half covered is
                    // kept and its word may reach into the box.
                    EXPECT_FALSE(px0 >= box.x0 && px1 <= box.x1 && py0 >= box.y0 && py1 <= box.y1)
                        << name << ": " << html.substr(at, html.find("</word>", at) - at);
                }
                // Steps past this tag's opening bracket; otherwise find would return the same word
                // forever.
                ++at;
            }
            checked = true;
        }
        std::lock_guard<std::mutex> guard(lock);
        ++opened, ++accepted;
        words_checked += checked ? 1 : 0;
    });
    std::cout << "redaction corpus: " << files.size() << " files, " << opened << " opened with a page, " << no_text
              << " without text on page 1, " << accepted << " redacted (" << words_checked
              << " checked with pdftotext)\n";
    for (const auto& [reason, count] : refused)
        std::cout << "  refused " << count << ": " << reason << "\n";
    // Without one accepted file the checks on saved output would never have run, and the test
    // would pass emptily.
    EXPECT_GT(accepted, 0);
}

}  // namespace
