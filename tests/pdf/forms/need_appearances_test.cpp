// A form that asks viewers to build its appearances (NeedAppearances), as
// office suites write them, with buttons whose /DA names /ZaDb while the
// form's /DR lacks it: once every widget shows an appearance that holds,
// the saved form stops asking, and the font the /DA names is in /DR, so
// that poppler draws the marks mutool draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf/core/doc.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/text_fill.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/save/save.h"

namespace {

using pdfm::Doc;

// A check box and a radio group of two, each state drawn by its own
// appearance (on: a filled square; off: an outline), and, with `text`, a
// text field without an appearance.
std::string need_appearances_form(bool text) {
    const std::string on = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 16 16]", "0 g 1 1 14 14 re f");
    const std::string off =
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 16 16]", "0 G 0.5 0.5 15 15 re S");
    const std::string w = " /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /DA (/ZaDb 0 Tf 0 g)";
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 8 0 R 9 0 R") +
            (text ? " 12 0 R" : "") + "] >>",
        std::string("<< /Fields [5 0 R 10 0 R") + (text ? " 12 0 R" : "") +
            "] /DR << /Font << /F1 11 0 R >> >> /DA (/F1 12 Tf 0 g) /NeedAppearances true >>",
        "<< /FT /Btn /T (tick) /V /Off /AS /Off /Rect [20 150 36 166] /MK << /CA (8) >>"
        " /AP << /N << /Yes 6 0 R /Off 7 0 R >> >>" + w + " >>",
        on,
        off,
        "<< /Parent 10 0 R /Rect [20 100 36 116] /MK << /CA (l) >> /AS /Off /AP << /N << /a 6 0 R /Off 7 0 R >> >>" +
            w + " >>",
        "<< /Parent 10 0 R /Rect [60 100 76 116] /MK << /CA (l) >> /AS /Off /AP << /N << /b 6 0 R /Off 7 0 R >> >>" +
            w + " >>",
        "<< /FT /Btn /Ff 49152 /T (pick) /V /Off /Kids [8 0 R 9 0 R] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 150 190 170] /P 3 0 R /F 4 >>",
    });
}

// Whether the corner of each on appearance (where a glyph drawn in the
// field's place would leave paper) is dark in a picture at 72 dpi: the check
// box, the first and the second radio button.
std::vector<bool> need_appearances_marks(const pdftest::Picture& p) {
    std::vector<bool> out;
    for (auto [x, y] : {std::pair{22, 48}, std::pair{22, 98}, std::pair{62, 98}})
        out.push_back(p.ok() && p.at(x, y)[0] < 128);
    return out;
}

TEST(FormNeedAppearances, TheSavedFormStopsAskingOnceEveryWidgetShowsItsOwnAppearance) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, need_appearances_form(false), "").ok);
    ASSERT_TRUE(pdfform::toggle_checkbox(doc, "tick").ok);
    ASSERT_TRUE(pdfform::set_radio(doc, "pick", 1).ok);
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult saved = Doc::assemble_default(doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
        QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
        EXPECT_FALSE(form.hasKey("/NeedAppearances"));
        EXPECT_EQ(form.getKey("/DR").getKey("/Font").getKey("/ZaDb").getKey("/BaseFont").unparse(), "/ZapfDingbats");
        EXPECT_TRUE(form.getKey("/DR").getKey("/Font").hasKey("/F1"));
        for (const char* tool : {"mutool", "pdftoppm"}) {
            if (!pdftest::have_tool(tool)) continue;
            SCOPED_TRACE(tool);
            EXPECT_EQ(need_appearances_marks(pdftest::render_page(tool, saved.bytes, 72)),
                      (std::vector<bool>{true, false, true}));
        }
        if (pdftest::have_tool("pdftoppm")) {
            pdftest::TempFile f(saved.bytes);
            EXPECT_EQ(pdftest::run_capture({"pdfinfo", f.path()}).err, "");
        }
    }
    // Undone, the form asks again as the file did.
    ASSERT_TRUE(Doc::history(doc).undo(doc));
    ASSERT_TRUE(Doc::history(doc).undo(doc));
    pdfm::SaveResult saved = Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok);
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
    EXPECT_TRUE(q.getRoot().getKey("/AcroForm").getKey("/NeedAppearances").isBool());
}

TEST(FormNeedAppearances, AFieldWithoutAFreshAppearanceKeepsTheFormAsking) {
    Doc doc;
    ASSERT_TRUE(Doc::open(doc, need_appearances_form(true), "").ok);
    ASSERT_TRUE(pdfform::toggle_checkbox(doc, "tick").ok);
    pdfm::SaveResult saved = Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
        QPDFObjectHandle form = q.getRoot().getKey("/AcroForm");
        EXPECT_TRUE(form.getKey("/NeedAppearances").isBool());
        // The font its /DA names is there for the viewer that builds them.
        EXPECT_TRUE(form.getKey("/DR").getKey("/Font").hasKey("/ZaDb"));
    }
    // Filled, the text field has its appearance too.
    ASSERT_TRUE(pdfform::set_text(doc, "name", "Ada").ok);
    saved = Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
    EXPECT_FALSE(q.getRoot().getKey("/AcroForm").hasKey("/NeedAppearances"));
}

}  // namespace
