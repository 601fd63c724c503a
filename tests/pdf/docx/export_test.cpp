// The body of a Word export: escaping (with what no XML reader accepts made
// U+FFFD), colours, run properties, and pages of a fixture exported whole:
// headings, bold, italic and coloured runs, page breaks, counters, and the
// package read back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "pdf/core/doc.h"
#include "pdf/docx/export.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/text/glyph_table.h"
#include "platform/core/run_program.h"

namespace {

TEST(DocxExport, Escaping)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"a < b & c", "a &lt; b &amp; c"},
        {"\"q\" 'a' >", "&quot;q&quot; &apos;a&apos; &gt;"},
        {"tab\there\r\nnext", "tab\there\r\nnext"},
        {"v\vt\x01", "vt"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"lone \xC3 end", "lone \xEF\xBF\xBD end"},
        {"\xED\xA0\x80 surrogate", "\xEF\xBF\xBD surrogate"},
        {"\xEF\xBF\xBE and \xEF\xBF\xBF", "\xEF\xBF\xBD and \xEF\xBF\xBD"},
        {"\xC0\xAF overlong", "\xEF\xBF\xBD\xEF\xBF\xBD overlong"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfdocx::vxm_xml_escape(c.in), c.out) << c.in;
}

TEST(DocxExport, Colours)
{
    auto face = [](int kind, std::string space, std::vector<double> fill) {
        vxm_pdftext::Face f;
        f.fill_kind = kind;
        f.fill_space = std::move(space);
        f.fill = std::move(fill);
        return f;
    };
    const struct {
        vxm_pdftext::Face face;
        const char* hex;
    } cases[] = {
        {face(0, "", {0.5}), "808080"},
        {face(0, "", {0}), ""},  // black carries no colour
        {face(1, "", {1, 0, 0}), "FF0000"},
        {face(1, "", {1.5, -1, 0.2}), "FF0033"},
        {face(1, "", {1, 0}), ""},
        {face(2, "", {0, 1, 1, 0}), "FF0000"},
        {face(2, "", {0.5, 0, 0, 0.6}), "006666"},
        {face(11, "/CalRGB", {0, 0, 1}), "0000FF"},
        {face(11, "/CalGray", {1}), "FFFFFF"},
        {face(11, "/ICCBased", {0, 1, 0}), "00FF00"},
        {face(11, "/ICCBased", {0, 0, 0, 0.5}), "808080"},
        {face(11, "/Lab", {50, 0, 0}), ""},
        {face(11, "/CS0", {0.2, 0.4, 0.6}), ""},  // a resource name: the family is unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfdocx::vxm_docx_colour_hex(c.face), c.hex) << c.face.fill_space << " " << c.face.fill_kind;
}

TEST(DocxExport, PageRanges)
{
    const struct {
        int64_t location, length, count, first, last;
    } cases[] = {
        {3, 0, 10, 3, 10}, {5, 100, 10, 5, 10}, {20, 2, 10, 10, 10}, {0, 2, 10, 1, 1},
        {-4, 0, 10, 1, 10}, {2, -5, 10, 2, 2},  {INT64_MAX, INT64_MAX, 10, 10, 10}, {1, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        int64_t first = 0, last = 0;
        ASSERT_TRUE(pdfdocx::docx_page_range(c.location, c.length, c.count, first, last));
        EXPECT_EQ(first, c.first) << c.location << " " << c.length;
        EXPECT_EQ(last, c.last) << c.location << " " << c.length;
    }
    int64_t first = 0, last = 0;
    EXPECT_FALSE(pdfdocx::docx_page_range(1, 0, 0, first, last));
}

TEST(DocxExport, RunProperties)
{
    std::string out;
    pdfdocx::vxm_docx_run_properties({}, out);
    EXPECT_EQ(out, "");
    pdfdocx::DocxRun run;
    run.family = "A&B";
    run.bold = run.italic = true;
    run.size = 24;
    run.colour = "FF0000";
    pdfdocx::vxm_docx_run_properties(run, out);
    EXPECT_EQ(out, "<w:rPr><w:rFonts w:ascii=\"A&amp;B\" w:hAnsi=\"A&amp;B\" w:cs=\"A&amp;B\"/><w:b/><w:bCs/>"
                   "<w:i/><w:iCs/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:color w:val=\"FF0000\"/></w:rPr>");
}

// Three pages: a title, runs in three faces and a colour, escaped text, each
// line indented further (so each is a paragraph of its own); one line; none.
std::string fixture()
{
    auto font = [](const char* base) {
        return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base + " /Encoding /WinAnsiEncoding >>";
    };
    const std::string resources = "<< /Font << /F1 9 0 R /F2 10 0 R /F3 11 0 R >> >>";
    auto page = [&](int content) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + resources + " /Contents " +
               std::to_string(content) + " 0 R >>";
    };
    return pdftest::raw_pdf(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
            page(6),
            page(7),
            page(8),
            pdftest::stream_obj("", "BT /F2 24 Tf 72 760 Td (Annual Report) Tj ET\n"
                                    "BT /F1 12 Tf 100 700 Td (Plain text and ) Tj /F2 12 Tf (bold) Tj /F1 12 Tf "
                                    "( and ) Tj /F3 12 Tf (italic) Tj ET\n"
                                    "BT /F1 12 Tf 1 0 0 rg 130 660 Td (Red words) Tj ET\n"
                                    "BT 0 g /F1 12 Tf 160 620 Td (a < b & c) Tj ET"),
            pdftest::stream_obj("", "BT /F1 12 Tf 72 700 Td (Second page) Tj ET"),
            pdftest::stream_obj("", ""),
            font("Helvetica"),
            font("Helvetica-Bold"),
            font("Helvetica-Oblique"),
            "<< /Title (Report <2026>) >>",
        },
        1, "/Info 12 0 R");
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

pdfdocx::DocxBuilder export_fixture(pdfm::Doc& doc, bool headings)
{
    pdfdocx::DocxBuilder b;
    b.detectHeadings = headings;
    for (int32_t row : {0, 1, 2})
        pdfdocx::vxm_docx_add_page(b, doc, row);
    return b;
}

TEST(DocxExport, PagesOfAFixture)
{
    pdfm::Doc doc;
    const pdfm::OpenResult opened = pdfm::Doc::open(doc, fixture(), "");
    ASSERT_TRUE(opened.ok) << opened.message;
    pdfdocx::DocxBuilder b = export_fixture(doc, true);
    const std::string& body = b.body;
    EXPECT_EQ(b.report.pages, 3);
    EXPECT_EQ(b.report.pagesWithoutText, 1);
    EXPECT_EQ(b.report.headings, 1);
    EXPECT_EQ(b.report.paragraphs, 5) << body;
    EXPECT_EQ(b.report.words, 15);  // "<" and "&" are no words
    EXPECT_EQ(b.report.imagesSkipped, 0);
    EXPECT_EQ(b.title, "Report &lt;2026&gt;");
    EXPECT_EQ(b.pageWidth, 595);
    EXPECT_EQ(b.pageHeight, 842);

    const std::string helvetica = "<w:rFonts w:ascii=\"Helvetica\" w:hAnsi=\"Helvetica\" w:cs=\"Helvetica\"/>";
    EXPECT_EQ(body.rfind("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr>" + helvetica +
                             "<w:b/><w:bCs/><w:sz w:val=\"48\"/><w:szCs w:val=\"48\"/></w:rPr>"
                             "<w:t xml:space=\"preserve\">Annual Report</w:t></w:r></w:p>",
                         0),
              0u)
        << body;
    const std::string size12 = "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
    EXPECT_NE(body.find("<w:r><w:rPr>" + helvetica + size12 + "</w:rPr><w:t xml:space=\"preserve\">Plain text and "
                        "</w:t></w:r><w:r><w:rPr>" + helvetica + "<w:b/><w:bCs/>" + size12 +
                        "</w:rPr><w:t xml:space=\"preserve\">bold</w:t></w:r>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<w:i/><w:iCs/>" + size12 + "</w:rPr><w:t xml:space=\"preserve\">italic</w:t>"),
              std::string::npos);
    EXPECT_NE(body.find(size12 + "<w:color w:val=\"FF0000\"/></w:rPr><w:t xml:space=\"preserve\">Red words</w:t>"),
              std::string::npos);
    EXPECT_NE(body.find(">a &lt; b &amp; c</w:t>"), std::string::npos);
    const std::string page_break = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    EXPECT_EQ(count_of(body, page_break), 2u);
    EXPECT_EQ(body.substr(body.size() - page_break.size() - 6), page_break + "<w:p/>");
    EXPECT_EQ(count_of(body, "<w:pStyle"), 1u);

    // Headings off: the same text without styles.
    pdfdocx::DocxBuilder plain = export_fixture(doc, false);
    EXPECT_EQ(plain.report.headings, 0);
    EXPECT_EQ(count_of(plain.body, "<w:pStyle"), 0u);
    EXPECT_EQ(plain.report.paragraphs, b.report.paragraphs);

    // Packaged twice: byte-identical; read back by the peers.
    const auto bytes = pdfdocx::vxm_docx_package(b);
    ASSERT_TRUE(bytes) << b.report.error;
    pdfdocx::DocxBuilder again = export_fixture(doc, true);
    EXPECT_EQ(pdfdocx::vxm_docx_package(again), bytes);
    pdftest::TempFile file(*bytes, ".docx");
    if (pdftest::have_tool("unzip")) {
        EXPECT_EQ(pdftest::run({"unzip", "-tq", file.path()}), 0);
    }
    // python3-docx, where installed, reads the paragraphs, styles and runs
    // (a page break's paragraph reads as "\n" in its 0.8 versions).
    const char* check = "import sys\n"
                        "try:\n    import docx\nexcept ImportError:\n    sys.exit(77)\n"
                        "d = docx.Document(sys.argv[1])\n"
                        "p = [x for x in d.paragraphs if x.text.strip()]\n"
                        "assert p[0].text == 'Annual Report' and p[0].style.name == 'Heading 1', p[0].style.name\n"
                        "runs = {r.text: r for r in p[1].runs}\n"
                        "assert runs['bold'].bold and runs['italic'].italic\n"
                        "assert str(p[2].runs[0].font.color.rgb) == 'FF0000'\n"
                        "assert p[3].text == 'a < b & c' and p[4].text == 'Second page'\n";
    if (pdftest::have_tool("python3")) {
        const int rc = pdftest::run({"python3", "-c", check, file.path()});
        EXPECT_TRUE(rc == 0 || rc == 77) << rc;
    }
}

}  // namespace

namespace {

// One page: a paragraph over three lines of the same length, a second one
// below a wider gap, and a word drawn by two text objects that touch.
std::string lines_fixture()
{
    const std::string content = "BT /F1 12 Tf 72 700 Td (The first paragraph of text runs) Tj 0 -14 Td "
                                "(over three lines of the same size) Tj 0 -14 Td (and ends here.) Tj ET\n"
                                "BT /F1 12 Tf 72 640 Td (A second paragraph.) Tj ET\n"
                                "BT /F1 12 Tf 72 600 Td (Work) Tj ET BT /F1 12 Tf 100.8 600 Td (shop) Tj ET";
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        pdftest::stream_obj("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    });
}

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

}  // namespace

// Each glyph-table paragraph is one Word paragraph whose lines are joined by
// spaces, the words of a line stay in runs with spaces between them (no tab),
// and a word drawn by two text objects stays one word; LibreOffice, where
// installed, reads the export back to the source's words in order.
TEST(DocxExport, LinesBecomeParagraphsWithTheirWordsInRuns)
{
    pdfm::Doc doc;
    const std::string pdf = lines_fixture();
    ASSERT_TRUE(pdfm::Doc::open(doc, pdf, "").ok);
    pdfdocx::DocxBuilder b;
    pdfdocx::vxm_docx_add_page(b, doc, doc.page_order.at(0));
    EXPECT_EQ(b.report.paragraphs, 3) << b.body;
    EXPECT_EQ(count_of(b.body, "<w:p>"), 3u);
    EXPECT_NE(b.body.find(">The first paragraph of text runs over three lines of the same size and ends here.</w:t>"),
              std::string::npos)
        << b.body;
    EXPECT_NE(b.body.find(">Workshop</w:t>"), std::string::npos) << b.body;
    EXPECT_EQ(b.body.find('\t'), std::string::npos);
    EXPECT_EQ(b.body.find("<w:tab"), std::string::npos);

    // soffice without arguments opens its start window: look it up instead.
    platform::RunOptions which;
    which.argv = {"sh", "-c", "command -v soffice"};
    if (!platform::run_program(which).ok() || !pdftest::have_tool("pdftotext"))
        GTEST_SKIP() << "LibreOffice's soffice or pdftotext is not installed";
    char tmpl[] = "/tmp/vxm_docx_lo_XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const auto bytes = pdfdocx::vxm_docx_package(b);
    ASSERT_TRUE(bytes);
    std::ofstream(dir / "export.docx", std::ios::binary) << *bytes;
    platform::RunOptions convert;
    convert.argv = {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + (dir / "profile").string(),
                    "--convert-to", "pdf", "--outdir", dir.string(), (dir / "export.docx").string()};
    convert.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + dir.string(), "LANG=C.UTF-8",
                                                   "SAL_USE_VCLPLUGIN=svp"};
    convert.time_limit = std::chrono::minutes(5);
    EXPECT_TRUE(platform::run_program(convert).ok());
    const std::string back = pdftest::read_file((dir / "export.pdf").string());
    EXPECT_EQ(words_of(pdftest::pdftotext(back)), words_of(pdftest::pdftotext(pdf)));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

namespace {

// A letter page with one text object per entry of `lines` ({x, y, text}),
// drawn in the order given, in 10-point Helvetica.
struct DocxLine {
    double x, y;
    std::string text;
};
std::string docx_layout_pdf(const std::vector<DocxLine>& lines, bool one_object = false)
{
    std::ostringstream content;
    if (one_object)
        content << "BT /F1 10 Tf ";
    for (const DocxLine& l : lines) {
        if (!one_object)
            content << "BT /F1 10 Tf ";
        content << "1 0 0 1 " << l.x << ' ' << l.y << " Tm (" << l.text << ") Tj ";
        if (!one_object)
            content << "ET\n";
    }
    if (one_object)
        content << "ET\n";
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        pdftest::stream_obj("", content.str()),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
}

// The export's paragraphs as plain texts.
std::vector<std::string> docx_paragraph_texts(const std::string& pdf)
{
    pdfm::Doc doc;
    EXPECT_TRUE(pdfm::Doc::open(doc, pdf, "").ok);
    pdfdocx::DocxBuilder b;
    pdfdocx::vxm_docx_add_page(b, doc, doc.page_order.at(0));
    std::vector<std::string> out;
    for (size_t at = b.body.find("<w:p>"); at != std::string::npos; at = b.body.find("<w:p>", at + 1)) {
        const size_t end = b.body.find("</w:p>", at);
        std::string text;
        for (size_t t = b.body.find("<w:t", at); t != std::string::npos && t < end; t = b.body.find("<w:t", t + 1)) {
            const size_t open = b.body.find('>', t) + 1;
            text += b.body.substr(open, b.body.find("</w:t>", open) - open);
        }
        out.push_back(text);
    }
    return out;
}

}  // namespace

// Pages laid out in columns read as a reader reads them, whatever order the
// content stream draws them in: two columns drawn line by line across the
// page read the left column, then the right; a side box beside the body
// reads after the body; a title over both columns and a footer under them
// stay first and last; a word hyphenated at a line's end is one word again
// (a hyphen before a capital or after a digit stays).
TEST(DocxExport, ColumnsSideBoxesAndHyphensReadInOrder)
{
    const struct {
        const char* what;
        std::vector<DocxLine> lines;
        bool one_object;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"two columns drawn across the page in one text object",
         {{72, 720, "A Title Over Both Columns Of The Page, Wide Enough To Span Them Both"},
          {72, 690, "Lorem ipsum dolor sit amet, con-"}, {320, 690, "Proin lacinia cursus congue, vo-"},
          {72, 678, "sectetur adipiscing elit sed do"}, {320, 678, "lutpat mauris ac nibh nec tortor"},
          {72, 666, "eiusmod tempor incididunt."}, {320, 666, "tempor posuere aliquam erat."},
          {72, 100, "Page footer"}},
         true,
         {"A Title Over Both Columns Of The Page, Wide Enough To Span Them Both", "Lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod tempor incididunt.",
          "Proin lacinia cursus congue, volutpat mauris ac nibh nec tortor tempor posuere aliquam erat.",
          "Page footer"}},
        {"a side box drawn between the body's lines",
         {{72, 700, "The body runs down the page in"}, {400, 700, "Note: a box"},
          {72, 688, "lines of its own, one under the"}, {400, 688, "in the margin."},
          {72, 676, "other, to its last line here."}},
         false,
         {"The body runs down the page in lines of its own, one under the other, to its last line here.",
          "Note: a box in the margin."}},
        {"hyphens that are not a word broken across lines",
         {{72, 700, "It is a well-known Anglo-"}, {72, 688, "Saxon place of 1914-"}, {72, 676, "18 fame."}},
         false,
         {"It is a well-known Anglo- Saxon place of 1914- 18 fame."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(docx_paragraph_texts(docx_layout_pdf(c.lines, c.one_object)), c.paragraphs);
    }
}

namespace {

// A filled form: labels in the page's content, each followed by a text field
// whose widget is object 6 + k of `widgets`; the form's default look is
// Helvetica 10 (object 5, in /DR), and it asks viewers for appearances when
// `need`. Object 4 is an empty appearance.
std::string filled_form_pdf(const std::vector<std::string>& labels, const std::vector<std::string>& widgets, bool need)
{
    std::ostringstream content;
    content << "BT /F1 10 Tf ";
    for (size_t k = 0; k < labels.size(); ++k)
        content << "1 0 0 1 72 " << 700 - 30 * double(k) << " Tm (" << labels[k] << ") Tj ";
    content << "ET\n";
    std::string fields;
    for (size_t k = 0; k < widgets.size(); ++k)
        fields += std::to_string(7 + k) + " 0 R ";
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 10 Tf 0 g) /DR << /Font "
        "<< /Helv 5 0 R >> >>" + (need ? " /NeedAppearances true" : "") + " >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> /Annots [" + fields + "] >>",
        pdftest::stream_obj("/BBox [0 0 180 16]", ""),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        pdftest::stream_obj("", content.str()),
    };
    for (size_t k = 0; k < widgets.size(); ++k) {
        const double y = 696 - 30 * double(k);
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(k) + ") /P 3 0 R /Rect [106 " +
                          std::to_string(y) + " 286 " + std::to_string(y + 16) + "] " + widgets[k] + " >>");
    }
    return pdftest::raw_pdf(objects);
}

std::vector<std::string> words_of_paragraphs(const std::vector<std::string>& paragraphs)
{
    std::vector<std::string> out;
    for (const std::string& p : paragraphs)
        for (const std::string& w : words_of(p))
            out.push_back(w);
    return out;
}

}  // namespace

// A filled form exports the values it shows where they stand, after their
// labels: a field the viewer is to draw (no appearance, or an empty one the
// form asks viewers to remake) reads its value; a field's own appearance
// reads as it is drawn, never its value beside it; hidden and NoView widgets
// and password fields show nothing and export nothing.
TEST(DocxExport, AFilledFormExportsTheValuesItShows)
{
    const struct {
        const char* what;
        std::vector<std::string> labels;
        std::vector<std::string> widgets;
        bool need;
        std::vector<std::string> words;
    } cases[] = {
        {"fields without appearances",
         {"Name:", "City:"},
         {"/V (Jane Doe)", "/V <FEFF004F00730061006B0061>"},
         false,
         {"Name:", "Jane", "Doe", "City:", "Osaka"}},
        {"empty appearances the form asks viewers to remake",
         {"Name:", "City:"},
         {"/V (Jane Doe) /AP << /N 4 0 R >>", "/V (Lyon) /AP << /N 4 0 R >>"},
         true,
         {"Name:", "Jane", "Doe", "City:", "Lyon"}},
        {"an empty appearance the form does not ask to remake",
         {"Name:"},
         {"/V (Jane Doe) /AP << /N 4 0 R >>"},
         false,
         {"Name:"}},
        {"hidden, not viewed and password fields",
         {"A:", "B:", "C:", "D:"},
         {"/V (Secret) /F 2", "/V (Unseen) /F 32", "/V (hunter2) /Ff 8192", "/V (Shown) /F 4"},
         true,
         {"A:", "B:", "C:", "D:", "Shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(words_of_paragraphs(docx_paragraph_texts(filled_form_pdf(c.labels, c.widgets, c.need))), c.words);
    }
}
