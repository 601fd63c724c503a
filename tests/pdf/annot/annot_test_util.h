#pragma once
// Shared helpers of the annotation tests: opening documents, a fixture page
// with stored annotations of several classes, running the peer tools, and
// reading their PPM pictures.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/annot/annot.h"
#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"

namespace annottest {

inline std::unique_ptr<pdfm::Doc> open_doc(const std::string& bytes, const std::string& password = "")
{
    auto doc = std::make_unique<pdfm::Doc>();
    pdfm::OpenResult r = pdfm::Doc::open(*doc, bytes, password);
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

// Four blank 612 x 792 pages turned 0, 90, 180 and 270 degrees (objects 3 to
// 6), for what must read upright where a turned page is shown.
inline std::string four_turns_pdf()
{
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 180 >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 270 >>",
    });
}

// In the peer renderer's pictures of page 1 (upright) and of pages 2 to 4 of
// `bytes` at 72 dpi, the region [x0, x1) x [y0, y1): the pixels page 1 inks
// (channel `channel` below 128) and, per turned page, the pixels where a
// channel differs by more than 96. False when the renderer is not installed.
inline bool turned_pages_differ(const char* tool, const std::string& bytes, int x0, int y0, int x1, int y1,
                                int channel, int* inked, int differing[3])
{
    const pdftest::Picture upright = pdftest::render_page(tool, bytes, 72, 1);
    if (!upright.ok())
        return false;
    *inked = 0;
    for (int page = 1; page < 4; ++page) {
        const pdftest::Picture p = pdftest::render_page(tool, bytes, 72, page + 1);
        EXPECT_TRUE(p.ok());
        if (!p.ok())
            return false;
        differing[page - 1] = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char *a = upright.at(x, y), *b = p.at(x, y);
                if (page == 1)
                    *inked += a[channel] < 128;
                for (int k = 0; k < 3; ++k)
                    if (std::abs(int(a[k]) - int(b[k])) > 96) {
                        ++differing[page - 1];
                        break;
                    }
            }
    }
    return true;
}

// A one-page file (612 x 792) with a blue band and a line of text, and the
// given /Annots entries as objects 6, 7, ... (`annots` are their bodies).
// `extra` objects follow them; entries refer to objects by number.
inline std::string page_with_annots(const std::vector<std::string>& annots,
                                    const std::vector<std::string>& extra = {},
                                    const std::string& annots_value = "")
{
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "",
        pdftest::stream_obj("", "0.2 0.3 0.8 rg 0 0 612 40 re f BT /F1 18 Tf 72 740 Td (Annotations) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string list = "[";
    for (size_t i = 0; i < annots.size(); ++i) {
        list += " " + std::to_string(6 + i) + " 0 R";
        objs.push_back(annots[i]);
    }
    list += " ]";
    for (const std::string& e : extra)
        objs.push_back(e);
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
              "/Font << /F1 5 0 R >> >> /Annots " +
              (annots_value.empty() ? list : annots_value) + " >>";
    return pdftest::raw_pdf(objs);
}

// The fixture page: a stored note (object 6, red, with its popup 7), a
// stored square (8, blue, width 2), a stored free text (9) and a stored
// highlight (10, yellow), each with an appearance (objects 11 to 14).
inline std::string fixture_pdf()
{
    return page_with_annots(
        {
            "<< /Type /Annot /Subtype /Text /F 4 /Rect [100 600 124 624] /C [1 0 0] /T (Reviewer) "
            "/Contents (Stored note) /M (D:20240101120000Z) /Popup 7 0 R /AP << /N 11 0 R >> >>",
            "<< /Type /Annot /Subtype /Popup /Parent 6 0 R /Rect [100 480 300 600] /Open false >>",
            "<< /Type /Annot /Subtype /Square /F 4 /Rect [300 500 400 560] /C [0 0 1] /BS << /W 2 >> "
            "/AP << /N 12 0 R >> >>",
            "<< /Type /Annot /Subtype /FreeText /F 4 /Rect [72 300 272 340] /Contents (Stored text box) "
            "/DA (0 0 0 rg /Helv 12 Tf) /AP << /N 13 0 R >> >>",
            "<< /Type /Annot /Subtype /Highlight /F 4 /Rect [71 199 251 221] /C [1 1 0] "
            "/QuadPoints [72 220 250 220 72 200 250 200] /AP << /N 14 0 R >> >>",
        },
        {
            pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 24 24]", "1 0 0 rg 0 0 24 24 re f"),
            pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [300 500 400 560]",
                                "0 0 1 RG 2 w 301 501 98 58 re S"),
            pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << "
                                "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                                "BT /F1 12 Tf 4 14 Td (Stored text box) Tj ET"),
            pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [71 199 251 221] /Resources << "
                                "/ExtGState << /G << /BM /Multiply >> >> >>",
                                "/G gs 1 1 0 rg 72 200 178 20 re f"),
        });
}

using pdftest::have_tool;
using pdftest::Picture;
using pdftest::qpdf_check;
using pdftest::read_file;
using pdftest::read_ppm;
using pdftest::run;
using pdftest::TempFile;

} // namespace annottest
