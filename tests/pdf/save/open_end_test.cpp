// Files whose last object leaves a string, dictionary, array or stream open
// at the end of the file (the cross-reference table and trailer
// after it are read where startxref points, so the file still opens). An
// appended revision would close what is open and change how that object
// reads; a checkbox toggled and saved must read back, by the editor and by
// qpdf, with the fields and values the document showed. A sound file keeps
// its bytes as the head of an appended save.

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <memory>

#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/form.h"
#include "pdf/save/save.h"

namespace {

// Catalog 1 with a form of fields 6 and 7, pages 2, page 3 holding the
// checkbox 6 as its annotation, content 4, then 6 the checkbox and 7 `last`,
// with an exact cross-reference table.
std::string open_end_file(const std::string& last)
{
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 7 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [6 0 R] >>",
        "<< /Length 15 >>\nstream\n0 0 m 10 10 l S\nendstream",
        "<< /Type /Annot /Subtype /Widget /P 3 0 R >>",
        "<< /FT /Btn /T (box) /Rect [1 20 22 232] /P 3 0 R >>",
        last,
    };
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// The form's second field as qpdf reads the file: its value written out, or
// its /T and decoded data when it is a stream ("?" when qpdf cannot read the
// file, "!" for stream data it cannot read).
std::string open_end_qpdf_last(const std::string& bytes)
{
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("open end", bytes.data(), bytes.size());
        QPDFObjectHandle last = q.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(1);
        if (!last.isStream())
            return last.unparseResolved();
        std::string out = "stream /T " + last.getDict().getKey("/T").unparse();
        {
            try {
                std::shared_ptr<Buffer> data = last.getStreamData(qpdf_dl_generalized);
                out += " data " + std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            } catch (const std::exception&) {
                out += " data !";
            }
        }
        return out;
    } catch (const std::exception&) {
        return "?";
    }
}

// The form's fields as qpdf reads the file: the /V of each item of /Fields
// that is a dictionary ("-" without one); "?" when qpdf cannot read it.
std::vector<std::string> open_end_qpdf_fields(const std::string& bytes)
{
    std::vector<std::string> out;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("open end", bytes.data(), bytes.size());
        QPDFObjectHandle fields = q.getRoot().getKey("/AcroForm").getKey("/Fields");
        for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i) {
            QPDFObjectHandle f = fields.getArrayItem(i);
            if (!f.isDictionary())
                continue;
            QPDFObjectHandle v = f.getKey("/V");
            out.push_back(v.isName() ? v.getName() : v.isNull() ? "-" : v.unparse());
        }
    } catch (const std::exception&) {
        out = {"?"};
    }
    return out;
}

std::vector<std::string> open_end_shown(const pdfform::Form& form)
{
    std::vector<std::string> out;
    for (const pdfform::Field& f : form.fields)
        out.push_back(f.name + "=" + (f.has_value ? f.value : "-"));
    return out;
}

TEST(PdfSaveOpenEnd, ToggledCheckboxReadsBackAsShown)
{
    struct Case {
        const char* what;
        std::string last;
        bool sound;
    };
    const std::vector<Case> cases{
        {"unterminated string", "<<>>(", false},
        {"unterminated nested string", "<< /T (seven) >>(a(b)", false},
        {"unterminated string in a dictionary", "<< /T (seven", false},
        {"open dictionary", "<< /T (seven) /K [1 2", false},
        {"stream without endstream", "<< /T (seven) /Length 3 >>\nstream\nabc", false},
        {"stream of a wrong length without endstream", "<< /T (seven) /Length 99 >>\nstream\nabc", false},
        {"closed dictionary", "<< /T (seven) >>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = open_end_file(c.last);
        pdfm::Doc doc;
        ASSERT_TRUE(pdfm::Doc::open(doc, file, "").ok);
        ASSERT_TRUE(pdfform::toggle_checkbox(doc, "box").ok);
        const std::vector<std::string> shown = open_end_shown(pdfform::read(doc));
        ASSERT_FALSE(shown.empty());

        // The tier is known before writing: a caller warns of a rebuild
        // (a signed file's signatures break) before it runs.
        const int32_t planned = pdfm::planned_tier(doc, 0, pdfm::SaveOptions());
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(planned, saved.report.tier);
        // Whatever a reader makes of an open token at the end, bytes
        // written after it may become part of it: such a file is written
        // whole.
        EXPECT_EQ(saved.report.tier, c.sound ? 2 : 3);
        if (c.sound) {
            EXPECT_EQ(saved.bytes.compare(0, file.size(), file), 0) << "the appended save rewrote the file's bytes";
        }

        pdfm::Doc back;
        ASSERT_TRUE(pdfm::Doc::open(back, saved.bytes, "").ok);
        EXPECT_EQ(open_end_shown(pdfform::read(back)), shown);

        const std::vector<std::string> by_qpdf = open_end_qpdf_fields(saved.bytes);
        EXPECT_EQ(by_qpdf.size(), shown.size());
        if (!by_qpdf.empty())
            EXPECT_EQ(by_qpdf[0], "/Yes");
        EXPECT_EQ(open_end_qpdf_last(saved.bytes), open_end_qpdf_last(file));
    }
}

}  // namespace
