#pragma once
// Forms built in code for the form tests: a one-page file with a given
// /AcroForm and objects, and the fixture form with a field of every kind.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/pdf_test_util.h"

namespace formtest {

inline std::unique_ptr<pdfm::Doc> open_doc(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    pdfm::OpenResult r = pdfm::Doc::open(*doc, bytes, "");
    EXPECT_TRUE(r.ok) << r.message;
    return doc;
}

// Objects 1 catalog (with /AcroForm 4 0 R unless `acroform` is empty), 2
// pages, 3 the page (612 x 792, /Annots `annots` when not empty), 4 the
// /AcroForm (`acroform`, or null), then `objects` as 5, 6, ...
inline std::string form_file(const std::string& acroform, const std::vector<std::string>& objects,
                             const std::string& annots = "")
{
    std::vector<std::string> all = {
        acroform.empty() ? "<< /Type /Catalog /Pages 2 0 R >>"
                         : "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" +
            (annots.empty() ? std::string() : " /Annots " + annots) + " >>",
        acroform.empty() ? "null" : acroform,
    };
    all.insert(all.end(), objects.begin(), objects.end());
    return pdftest::raw_pdf(all);
}

// The fixture form: text, comb, multiline, checkbox with and without /AP,
// radio group, multi-select list, combo, read-only, password, a /ResetForm
// and a /JavaScript button, with /XFA and /NeedAppearances set.
inline std::string fixture_form()
{
    const std::string w = " /Type /Annot /Subtype /Widget /P 3 0 R";
    return form_file(
        "<< /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R]"
        " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 19 0 R >> >> /XFA (xfa) /NeedAppearances true /Q 1 >>",
        {
            "<< /FT /Tx /T (name) /V (Ann) /DA (/Helv 12 Tf 0 g) /Rect [50 700 250 720]" + w + " >>",
            "<< /FT /Tx /T (zip) /Ff 16777216 /MaxLen 5 /Rect [50 670 150 690]" + w + " >>",
            "<< /FT /Tx /T (notes) /Ff 4096 /Rect [50 600 250 660]" + w + " >>",
            "<< /FT /Btn /T (agree) /V /Off /AS /Off /Rect [50 570 66 586]"
            " /AP << /N << /Yes 20 0 R /Off 20 0 R >> >>" + w + " >>",
            "<< /FT /Btn /Ff 49152 /T (color) /V /r /Kids [10 0 R 11 0 R] >>",
            "<< /Parent 9 0 R /Rect [50 540 66 556] /AS /r /AP << /N << /r 20 0 R /Off 20 0 R >> >>" + w + " >>",
            "<< /Parent 9 0 R /Rect [70 540 86 556] /AS /Off /AP << /N << /g 20 0 R /Off 20 0 R >> >>" + w + " >>",
            "<< /FT /Btn /T (noap) /Rect [90 570 106 586]" + w + " >>",
            "<< /FT /Ch /Ff 2097152 /T (fruits) /Opt [[(a) (Apple)] (b) [(c)]] /I [2 0 2 9] /V (b)"
            " /Rect [50 450 150 530]" + w + " >>",
            "<< /FT /Ch /Ff 131072 /T (pick) /Opt [(x) (y)] /V (y) /Rect [160 510 260 530]" + w + " >>",
            "<< /FT /Tx /T (ro) /Ff 1 /V (fixed) /Rect [50 420 250 440]" + w + " >>",
            "<< /FT /Tx /T (pw) /Ff 8192 /Rect [50 390 250 410]" + w + " >>",
            "<< /FT /Btn /Ff 65536 /T (reset) /Rect [50 350 120 380] /A << /S /ResetForm >>" + w + " >>",
            "<< /FT /Btn /Ff 65536 /T (js) /Rect [130 350 200 380]"
            " /A << /S /JavaScript /JS (app.alert\\(1\\)) >>" + w + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 16 16]", "0 g 0 0 16 16 re f"),
        },
        "[5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R]");
}

inline const pdfform::Field* field_named(const pdfform::Form& form, const std::string& name)
{
    for (const pdfform::Field& f : form.fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

}  // namespace formtest
