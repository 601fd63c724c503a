// The signatures report read from small documents built in code.
#include <gtest/gtest.h>

#include <functional>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_util.h"
#include "pdf/redact/marks.h"
#include "pdf/redact/redact.h"
#include "pdf/report/signatures.h"
#include "pdf/save/save.h"
#include "pdf/security/security.h"
#include "pdf/signed_file.h"

namespace {

// One page; objects 1 catalog, 2 pages, 3 page, 4 content, 5 /AcroForm
// (`acroform` inside << >>), then `extra` from 6, then padding that makes the
// file `size` bytes long when `size` is given.
std::string signed_pdf(const std::string& acroform, const std::vector<std::string>& extra, size_t size = 0)
{
    // The padding is the last object, a string of spaces, so its length never changes the numbers
    // of the objects the caller refers to.
    auto build = [&](size_t pad) {
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                         pdftest::stream_obj("", "0 0 m 1 1 l S"), "<< " + acroform + " >>"};
        objs.insert(objs.end(), extra.begin(), extra.end());
        objs.push_back("(" + std::string(pad, ' ') + ")");
        return pdftest::raw_pdf(objs);
    };
    // The unpadded file is built first to learn its size, then rebuilt with the missing bytes as
    // padding. If it already has `size` bytes or more it is returned as it is, so a caller that
    // depends on the exact length must check it.
    std::string pdf = build(0);
    if (size > pdf.size())
        pdf = build(size - pdf.size());
    return pdf;
}

// Returns the JSON as text, so that tests can compare the exact form, member order included. A
// failed open is recorded and the report is still read.
std::string report_of(const std::string& bytes)
{
    pdfm::Doc doc;
    EXPECT_TRUE(pdfm::Doc::open(doc, bytes, "").ok);
    return pdfd::signatures_json(pdfd::read_signatures(doc));
}

// The second range ends at 960 + 240 = 1200, which is why the coverage test pads its file to
// exactly 1200 bytes. The signature value is a dummy: the report reads the dictionary and does not
// need a signature that verifies.
const std::string kSignature =
    "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /Name (Jane \\(QA\\)) /Reason (Approved) "
    "/M (D:20240315103000+01'00') /ByteRange [0 840 960 240] /Contents <00> >>";

}  // namespace

TEST(SignaturesReport, DatesShown)
{
    // The precision shown follows the precision given, and the D: prefix is optional. A zone hour
    // without usable minutes gets :00, as in -05 and +01'x, while a zone cut off after one digit
    // is dropped. Text without a four-digit year, such as D:24, comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"D:20240315103000+01'00'", "2024-03-15 10:30:00 +01:00"},
        {"D:20240315103000Z", "2024-03-15 10:30:00 UTC"},
        {"D:202403", "2024-03"},
        {"D:2024", "2024"},
        {"D:20240315103000-05", "2024-03-15 10:30:00 -05:00"},
        {"D:20240315103000+0", "2024-03-15 10:30:00"},
        {"D:20240315103000+01'x", "2024-03-15 10:30:00 +01:00"},
        {"20240315", "2024-03-15"},
        {"D:24", "D:24"},
        {"a text that is no date", "a text that is no date"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(pdfd::date_display(in), out) << in;
}

TEST(SignaturesReport, CoverageAgainstTheOpenedFile)
{
    // Field and widget are one dictionary here, object 6; /P points to the page, which is how the
    // report knows the page number.
    const std::string field = "<< /FT /Sig /T (Sig1) /V 7 0 R /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>";
    const std::string file = signed_pdf("/Fields [6 0 R] /SigFlags 3", {field, kSignature}, 1200);
    // Guards the padding: at any other length the whole-file result below would mean nothing.
    ASSERT_EQ(file.size(), 1200u);
    // Flags of 3 set both bits, signatures exist and append only. One line uses the raw string
    // delimiter j because the signer's name ends in a parenthesis followed by a quote, which would
    // close an ordinary raw string.
    EXPECT_EQ(report_of(file),
              R"({"sigFlags":3,"signaturesExist":true,"appendOnly":true,"count":1,"emptyFields":0,"documentLevel":true,)"
              R"j("fields":[{"field":"Sig1","subFilter":"adbe.pkcs7.detached","signer":"Jane (QA)",)j"
              R"("date":"2024-03-15 10:30:00 +01:00","reason":"Approved","page":1,"coveredBytes":1200,)"
              R"("coversWholeFile":true}]})");
    // A revision appended since: the signature no longer covers the file.
    const std::string appended = report_of(file + "% appended\n");
    // The covered bytes still end at 1200, but the file is now eleven bytes longer.
    EXPECT_NE(appended.find(R"("coveredBytes":1200,"coversWholeFile":false})"), std::string::npos) << appended;
    // Stopping short of the end is not the same as reaching past it, so this flag must stay out.
    EXPECT_EQ(appended.find("beyondEndOfFile"), std::string::npos);

    // A range reaching past the end; a range with a negative length.
    std::string beyond = kSignature;
    // The 15 is the length of the text searched for. The length may change here, since the file is
    // built around the new dictionary afterwards. The range now ends at 20 + 5000 = 5020, far past
    // the end.
    beyond.replace(beyond.find("[0 840 960 240]"), 15, "[0 10 20 5000]");
    EXPECT_NE(report_of(signed_pdf("/Fields [6 0 R]", {field, beyond})).find(R"("beyondEndOfFile":true)"),
              std::string::npos);
    std::string negative = kSignature;
    // A negative length makes the whole range unusable: no covered bytes are given, and the
    // signature no longer counts as one over the document.
    negative.replace(negative.find("[0 840 960 240]"), 15, "[0 10 20 -5]");
    const std::string no_coverage = report_of(signed_pdf("/Fields [6 0 R]", {field, negative}));
    EXPECT_EQ(no_coverage.find("coveredBytes"), std::string::npos) << no_coverage;
    EXPECT_NE(no_coverage.find(R"("documentLevel":false)"), std::string::npos) << no_coverage;
}

TEST(SignaturesReport, FieldsCountedOnce)
{
    struct Case {
        const char* name;
        std::string acroform;
        std::vector<std::string> extra;
        const char* json;
    };
    // An empty report means neither signature fields nor flags; either one alone is enough to give
    // a full one. In the last case the two kids have no /T, so they are widgets of field 6 and not
    // fields of their own: one signature is counted. Its page comes from the kid that has /P, and
    // its range ends at 2 + 3 = 5.
    const Case cases[] = {
        {"unsigned field", "/Fields [6 0 R]", {"<< /FT /Sig /T (Empty) /Subtype /Widget /Rect [0 0 0 0] >>"},
         R"({"signaturesExist":false,"appendOnly":false,"count":0,"emptyFields":1,"documentLevel":false})"},
        {"flags without fields", "/Fields [] /SigFlags 3", {},
         R"({"sigFlags":3,"signaturesExist":true,"appendOnly":true,"count":0,"emptyFields":0,"documentLevel":false})"},
        {"no signature fields", "/Fields []", {}, "{}"},
        {"two unnamed widgets",
         "/Fields [6 0 R]",
         {"<< /FT /Sig /T (Two) /V 9 0 R /Kids [7 0 R 8 0 R] >>",
          "<< /Parent 6 0 R /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>",
          "<< /Parent 6 0 R /Subtype /Widget /Rect [0 0 0 0] >>",
          "<< /Type /Sig /ByteRange [0 1 2 3] >>"},
         R"({"signaturesExist":false,"appendOnly":false,"count":1,"emptyFields":0,"documentLevel":true,)"
         R"("fields":[{"field":"Two","page":1,"coveredBytes":5,"coversWholeFile":false}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report_of(signed_pdf(c.acroform, c.extra)), c.json);
    }
    // No form at all.
    pdfm::Doc doc;
    // A document without /AcroForm must read the same as one whose form is empty.
    ASSERT_TRUE(pdfm::Doc::open(doc, pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}),
                                "")
                    .ok);
    EXPECT_EQ(pdfd::signatures_json(pdfd::read_signatures(doc)), "{}");
}

namespace {

// Two signatures over the file as opened, one of them shown by a widget on
// the page, and an empty signature field; `last`, when given, is one more
// object, the file's last.
std::string broken_signatures_source(const std::string& last = "")
{
    // Approval (5) is a widget on the page with a named signer; Review (7) has neither, and Empty
    // (9) has no value. The content draws one line through the widget's area and a short one from
    // 150 to 160, which can be redacted without touching the widget.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R 9 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
        pdftest::stream_obj("", "0 0 m 100 100 l S 150 150 m 160 160 l S"),
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /V 6 0 R /Rect [20 20 120 60] /P 3 0 R >>",
        "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /Name (Ada) /ByteRange [0 10 20 10] /Contents <00> >>",
        "<< /FT /Sig /T (Review) /V 8 0 R >>",
        "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 10] /Contents <00> >>",
        "<< /FT /Sig /T (Empty) >>",
    };
    // Becomes object 10. Its text is written as given, so a case can leave a string open at the
    // very end of the objects.
    if (!last.empty())
        objects.push_back(last);
    return pdftest::raw_pdf(objects);
}

// Joins the field names with single spaces in the order of the rows, so one comparison checks both
// which signatures are named and their order.
std::string broken_names(const std::vector<pdfd::SignatureRow>& rows)
{
    std::string out;
    for (const pdfd::SignatureRow& r : rows)
        out += (out.empty() ? "" : " ") + r.field;
    return out;
}

TEST(SignaturesBroken, AWriteBreaksThemWhenItDoesNotKeepTheFileBytes)
{
    pdfm::SaveOptions plain, recompressed;
    recompressed.streams = 1;
    // Modes are 0 for a save and 2 for a copy. Of the tiers, 1 is expected when nothing was
    // edited, 2 when the edit can be appended, and 3 when the file is written anew; only 3 breaks
    // signatures.
    struct Case {
        const char* name;
        // The lambdas return void, which ASSERT_TRUE requires. A failed assertion leaves only the
        // lambda, and the loop then goes on to its own checks.
        std::function<void(pdfm::Doc&)> edit;
        int32_t mode;
        pdfm::SaveOptions options;
        int32_t tier;
        // The file's last object (see broken_signatures_source).
        std::string last = "";
    } cases[] = {
        {"untouched save", [](pdfm::Doc&) {}, 0, plain, 1},
        {"untouched copy", [](pdfm::Doc&) {}, 2, plain, 1},
        {"untouched recompressed copy", [](pdfm::Doc&) {}, 2, recompressed, 3},
        {"save after an edit", [](pdfm::Doc& d) { ASSERT_TRUE(pdfm::page_rotate(d, {0}, 90).ok); }, 0, plain, 2},
        {"copy after an edit", [](pdfm::Doc& d) { ASSERT_TRUE(pdfm::page_rotate(d, {0}, 90).ok); }, 2, plain, 3},
        {"save after an encryption change",
         [](pdfm::Doc& d) {
             // Bytes already in the file cannot be encrypted by adding to it, so this change
             // forces a full rewrite.
             pdfm::SecurityRequest r;
             r.encrypt = true;
             r.ownerPassword = "owner";
             ASSERT_TRUE(pdfm::set_security(d, r).ok);
         },
         0, plain, 3},
        {"save after a redaction",
         [](pdfm::Doc& d) {
             // Appending would leave the removed content in the earlier bytes of the file, so a
             // redaction has to rewrite it. The rectangle covers only the short line.
             pdfm::RedactReport r = pdfm::redact_rect(d, 0, {140, 140, 190, 190}, 0, 0, 0);
             ASSERT_TRUE(r.ok) << r.error;
         }, 0, plain, 3},
        // Bytes appended after a string left open at the end of the file
        // would become part of it: the save rebuilds the file.
        {"save of a file whose last string is left open",
         [](pdfm::Doc& d) { ASSERT_TRUE(pdfm::page_rotate(d, {0}, 90).ok); }, 0, plain, 3, "<< /Note (x) >>("},
        {"untouched save of that file", [](pdfm::Doc&) {}, 0, plain, 1, "<< /Note (x) >>("},
        {"save of a file whose last dictionary is closed",
         [](pdfm::Doc& d) { ASSERT_TRUE(pdfm::page_rotate(d, {0}, 90).ok); }, 0, plain, 2, "<< /Note (x) >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfm::Doc doc;
        ASSERT_TRUE(pdfm::Doc::open(doc, broken_signatures_source(c.last), "").ok);
        c.edit(doc);
        // The forecast is asked for after the edit and before the assembly, as a caller warning
        // the user would do.
        EXPECT_EQ(pdfm::planned_tier(doc, c.mode, c.options), c.tier);
        // The unsigned field Empty is never named, since it has no signature to break.
        EXPECT_EQ(broken_names(pdfd::signatures_broken_by_save(doc, c.mode, c.options)),
                  c.tier == 3 ? "Approval Review" : "");
        // The assembly writes the tier planned.
        pdfm::SaveResult saved = pdfm::Doc::assemble(doc, c.mode, c.options);
        ASSERT_TRUE(saved.ok) << saved.message;
        // Ties the forecast to the outcome: if the two ever chose the tier differently, the
        // warning about signatures would be wrong.
        EXPECT_EQ(saved.report.tier, c.tier);
        // A new file of its pages never keeps them.
        EXPECT_EQ(broken_names(pdfd::signatures_broken_by_new_file(doc)), "Approval Review");
    }
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, broken_signatures_source(), "").ok);
    // Members with nothing to show are left out: Review has no /Name and no widget on a page, so
    // only its field name remains.
    EXPECT_EQ(pdfd::broken_signatures_json(pdfd::signatures_broken_by_new_file(doc)),
              R"([{"field":"Approval","signer":"Ada","page":1},{"field":"Review"}])");
    EXPECT_EQ(pdfd::broken_signatures_json({}), "[]");
}

// A file signed for real, then a revision of one object: after an edit, the
// save breaks the signature exactly when the forecast names it, and a save
// that appends keeps the signed bytes as its head.
TEST(SignaturesBroken, TheForecastNamesWhatTheSaveBreaks)
{
    std::string error;
    // The signature is real so that pdfsig can judge it before and after the save, which the dummy
    // dictionaries above would not allow.
    const std::string signed_file = pdftest::really_signed(
        pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}),
        "Approval", "Ada Lovelace", &error);
    // An empty result means signing failed; going on would test a file without a signature.
    ASSERT_FALSE(signed_file.empty()) << error;
    // Both tools are optional: where one is missing its checks are skipped, and the forecast, tier
    // and byte checks still run.
    const bool pdfsig = pdftest::have_tool("pdfsig");
    const bool qpdf = pdftest::have_tool("qpdf");
    struct Case {
        const char* what;
        std::string object, trailer_extra;
        bool kept;
    };
    // The control byte in the /ID is written as two adjoining literals because a hex escape takes
    // in every hex digit after it, and would otherwise swallow the 22.
    const Case cases[] = {
        {"a closed dictionary", "<< /Note (x) >>", "", true},
        // Bytes appended would become part of the string: the file is rebuilt.
        {"a string left open at the end of the file", "<< /Note (x) >>(", "", false},
        // An odd value the reader repairs stays where it is under a revision.
        {"an /ID holding a control byte", "<< /Note (x) >>", "/ID [<0011\x01" "22> <33445566>]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The revision goes after the signed bytes, so the signature is still valid in each
        // starting file and only the save under test can break it.
        const std::string file = pdftest::with_revision(signed_file, {c.object}, c.trailer_extra);
        pdfm::Doc doc;
        ASSERT_TRUE(pdfm::Doc::open_deferred(doc, file, "").ok);
        // The rotation gives the save something to write; an untouched document would not show
        // whether it appends or rebuilds.
        ASSERT_TRUE(pdfm::page_rotate(doc, {0}, 90).ok);
        EXPECT_EQ(broken_names(pdfd::signatures_broken_by_save(doc, 0, pdfm::SaveOptions())),
                  c.kept ? "" : "Approval");
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(saved.report.tier, c.kept ? 2 : 3);
        if (c.kept) {
            // Compares the entire input, revision included, with the head of the result: an
            // appending save may not change a single earlier byte.
            EXPECT_EQ(saved.bytes.compare(0, file.size(), file), 0) << "the appended save rewrote the signed bytes";
        }
        if (qpdf) {
            // qpdf --check: 0 clean, 3 warnings, 2 errors; no worse than the file.
            auto rank = [](int rc) { return rc == 0 ? 0 : rc == 3 ? 1 : 2; };
            // The exit codes are ranked because 3, warnings, is milder than 2, errors, so the
            // numbers cannot be compared directly. Comparing with the input allows for files that
            // already give warnings.
            EXPECT_LE(rank(pdftest::qpdf_check(saved.bytes)), rank(pdftest::qpdf_check(file)));
            if (pdftest::qpdf_check(file) == 0) {
                EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
            }
        }
        if (pdfsig) {
            const std::string valid = "Signature Validation: Signature is Valid.";
            // Shows that the signature was valid before the save, so that a failure afterwards is
            // due to the save.
            EXPECT_NE(pdftest::pdfsig_of(file).find(valid), std::string::npos);
            const std::string report = pdftest::pdfsig_of(saved.bytes);
            // Checked both ways: the signature must survive where the forecast said so, and must
            // really be lost where it named the field.
            EXPECT_EQ(report.find(valid) != std::string::npos, c.kept) << report;
        }
    }
}

TEST(SignaturesBroken, ARedactionNamesTheWidgetsItTakesAway)
{
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, broken_signatures_source(), "").ok);
    // Marks away from the widget: every signature breaks at the next save,
    // no widget goes.
    ASSERT_TRUE(pdfm::add_redaction_mark(doc, 0, {{140, 140, 190, 190}}, 0, 0, 0, "").ok);
    // The marks are only pending here: the forecast is made before anything is removed.
    pdfd::BrokenByRedaction b = pdfd::signatures_broken_by_redaction(doc, 0);
    EXPECT_EQ(broken_names(b.signatures), "Approval Review");
    // The flags run parallel to the signatures, so the first is Approval's and the second
    // Review's. Review has no widget on the page and stays false throughout.
    EXPECT_EQ(b.widget_redacted, (std::vector<bool>{false, false}));
    // A mark over the signature's widget takes it away.
    ASSERT_TRUE(pdfm::add_redaction_mark(doc, 0, {{100, 50, 130, 70}}, 0, 0, 0, "").ok);
    b = pdfd::signatures_broken_by_redaction(doc, -1);
    // A partial overlap is enough: the mark from (100, 50) to (130, 70) meets the widget, which
    // ends at (120, 60), only in its corner.
    EXPECT_EQ(b.widget_redacted, (std::vector<bool>{true, false}));
    // Which the redaction does.
    pdfm::RedactReport r = pdfm::apply_redaction_marks(doc, 0);
    ASSERT_TRUE(r.ok) << r.error;
    // One annotation is removed, the widget of Approval, which matches the single true flag in the
    // forecast.
    EXPECT_EQ(r.annotations, 1);
}

}  // namespace
