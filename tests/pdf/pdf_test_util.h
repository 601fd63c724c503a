#pragma once
// Small PDF files built in memory for tests (header only).
//
//   pdftest::raw_pdf(objects)      objects 1..n written as given, exact xref
//   pdftest::stream_obj(dict, data) a stream object body with its /Length
//   pdftest::make_pdf(options)     N pages with content, resources, boxes,
//                                  inherited attributes, optional encryption
//   pdftest::encrypt(pdf, ...)     re-write a file encrypted (R6, R4, R3)
//   pdftest::break_xref(pdf)       damage the cross-reference offsets
//   pdftest::cyclic_page_tree()    a page tree whose /Kids loop back
//   pdftest::deep_page_tree(n)     n nested /Pages nodes above one page

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace pdftest {

// A PDF whose objects are numbered 1..n in the given order, with the catalog
// at object `root` and an exact cross-reference table. `trailer_extra` is
// added inside the trailer dictionary.
inline std::string raw_pdf(const std::vector<std::string>& objects, int root = 1,
                           const std::string& trailer_extra = "")
{
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " +
           std::to_string(root) + " 0 R" + (trailer_extra.empty() ? "" : " " + trailer_extra) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Body of a stream object: the dictionary entries (without << >>) and data.
inline std::string stream_obj(const std::string& dict_entries, const std::string& data)
{
    return "<< " + dict_entries + (dict_entries.empty() ? "" : " ") + "/Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct Encryption {
    std::string user;
    std::string owner;
    // 6: AES-256; 4: AES-128; 3: RC4-128.
    int revision = 6;
    bool allow_print = true;
    bool allow_copy = true;
    // Streams written as the file stores them (not decoded and compressed
    // anew), so that damage in their data stays.
    bool streams_as_stored = false;
};

struct Options {
    int pages = 1;
    // Content of page i (0-based): `content` with "%d" replaced by i.
    std::string content = "q 1 0 0 RG 0 0 m 100 100 l S Q\nBT /F1 12 Tf 72 720 Td (Page %d) Tj ET";
    double width = 612;
    double height = 792;
    // /Rotate written on each page (0: omitted).
    int rotate = 0;
    // /CropBox written on each page (empty: none), e.g. "[10 10 600 780]".
    std::string crop;
    // Put /MediaBox, /Rotate and /Resources on the /Pages node instead of
    // on the pages (inherited attributes).
    bool inherit = false;
    // Extra resource entries of each page's /Resources (beside /Font /F1).
    std::string extra_resources;
    // Encrypt the result (empty owner and user: not encrypted).
    bool encrypted = false;
    Encryption encryption;
};

inline std::string replace_all(std::string s, const std::string& what, const std::string& with)
{
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
        s.replace(p, what.size(), with);
    return s;
}

inline std::string encrypt(const std::string& pdf, const Encryption& e);

inline std::string make_pdf(const Options& o = {})
{
    // 1 catalog, 2 pages, 3 font, then per page: page, content.
    std::vector<std::string> objs(3);
    objs[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objs[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    auto fmt = [](double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%g", v);
        return std::string(b);
    };
    std::string media = "[0 0 " + fmt(o.width) + " " + fmt(o.height) + "]";
    std::string resources = "<< /Font << /F1 3 0 R >>" +
                            (o.extra_resources.empty() ? "" : " " + o.extra_resources) + " >>";
    std::string kids;
    for (int i = 0; i < o.pages; ++i) {
        int page_num = 4 + 2 * i;
        kids += std::to_string(page_num) + " 0 R ";
        std::string page = "<< /Type /Page /Parent 2 0 R /Contents " +
                           std::to_string(page_num + 1) + " 0 R";
        if (!o.inherit) {
            page += " /MediaBox " + media + " /Resources " + resources;
            if (o.rotate)
                page += " /Rotate " + std::to_string(o.rotate);
        }
        if (!o.crop.empty())
            page += " /CropBox " + o.crop;
        page += " >>";
        objs.push_back(page);
        objs.push_back(stream_obj("", replace_all(o.content, "%d", std::to_string(i))));
    }
    std::string pages = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(o.pages);
    if (o.inherit) {
        pages += " /MediaBox " + media + " /Resources " + resources;
        if (o.rotate)
            pages += " /Rotate " + std::to_string(o.rotate);
    }
    objs[1] = pages + " >>";
    std::string pdf = raw_pdf(objs);
    return o.encrypted ? encrypt(pdf, o.encryption) : pdf;
}

// Re-writes a file through qpdf with encryption.
inline std::string encrypt(const std::string& pdf, const Encryption& e)
{
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("fixture", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStaticID(true);
    if (e.streams_as_stored)
        w.setDecodeLevel(qpdf_dl_none);
    qpdf_r3_print_e print = e.allow_print ? qpdf_r3p_full : qpdf_r3p_none;
    switch (e.revision) {
    case 3:
        w.setR3EncryptionParametersInsecure(e.user.c_str(), e.owner.c_str(), true, e.allow_copy,
                                            true, true, true, true, print);
        break;
    case 4:
        w.setR4EncryptionParametersInsecure(e.user.c_str(), e.owner.c_str(), true, e.allow_copy,
                                            true, true, true, true, print, true, true);
        break;
    default:
        w.setR6EncryptionParameters(e.user.c_str(), e.owner.c_str(), true, e.allow_copy, true,
                                    true, true, true, print, true);
        break;
    }
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// Damages the cross-reference data: the startxref offset points into the
// middle of the file and every xref entry offset is shifted, so the reader
// must reconstruct the table.
inline std::string break_xref(std::string pdf)
{
    size_t sx = pdf.rfind("startxref\n");
    if (sx != std::string::npos) {
        size_t num = sx + 10;
        size_t end = pdf.find('\n', num);
        pdf.replace(num, end - num, std::to_string(pdf.size() / 3));
    }
    size_t x = pdf.rfind("\nxref\n");
    if (x != std::string::npos) {
        for (size_t p = pdf.find(" 00000 n ", x); p != std::string::npos;
             p = pdf.find(" 00000 n ", p + 1))
            pdf[p - 1] = pdf[p - 1] == '9' ? '0' : static_cast<char>(pdf[p - 1] + 1);
    }
    return pdf;
}

// Three pages whose /Pages tree contains a cycle: node 3's /Kids lists node
// 2 (the root) again.
inline std::string cyclic_page_tree()
{
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 300 400] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
        "<< /Type /Page /Parent 3 0 R /Contents 7 0 R /Rotate 90 >>",
        stream_obj("", "0 0 m 10 10 l S"),
    };
    return raw_pdf(objs);
}

// One page under `depth` nested /Pages nodes.
inline std::string deep_page_tree(int depth)
{
    // 1 catalog, 2..depth+1 pages nodes, depth+2 page, depth+3 content.
    std::vector<std::string> objs;
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < depth; ++i) {
        int self = 2 + i;
        std::string parent = i == 0 ? "" : " /Parent " + std::to_string(self - 1) + " 0 R";
        objs.push_back("<< /Type /Pages" + parent + " /Kids [" + std::to_string(self + 1) +
                       " 0 R] /Count 1 >>");
    }
    int page = 2 + depth;
    objs.push_back("<< /Type /Page /Parent " + std::to_string(page - 1) + " 0 R /Contents " +
                   std::to_string(page + 1) + " 0 R /MediaBox [0 0 200 200] >>");
    objs.push_back(stream_obj("", "0 0 m 10 10 l S"));
    return raw_pdf(objs);
}

// Pages of text with a known reading, for the text layer (each a whole file
// of one page; `expected` is the page's text as a reader gives it).
struct TextFixture {
    std::string name;
    std::string pdf;
    std::string expected;
};

// One page: objects 1 catalog, 2 pages, 3 page, 4 content, then `extra` as
// 5, 6, ...; `resources` is the text inside the page's << >>.
inline std::string text_page(const std::string& content, const std::string& resources,
                             const std::vector<std::string>& extra = {}, const std::string& page_extra = "")
{
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " + resources +
            " >>" + (page_extra.empty() ? "" : " " + page_extra) + " >>",
        stream_obj("", content),
    };
    objs.insert(objs.end(), extra.begin(), extra.end());
    return raw_pdf(objs);
}

// A Type 0 font over Identity-H without a program (object 5, its CIDFont 6),
// with a ToUnicode map (object 7) mapping CIDs 1..5 to "Helo " and 6 to "W".
inline std::string identity_font_objects(bool with_to_unicode, std::vector<std::string>& extra)
{
    extra.push_back(std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                                "/DescendantFonts [6 0 R]") +
                    (with_to_unicode ? " /ToUnicode 7 0 R" : "") + " >>");
    extra.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /DW 600 /W [1 [722 556 222 556 278] 6 6 944] >>");
    extra.push_back(stream_obj("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                   "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                   "2 beginbfchar <0001> <0048> <0006> <0057> endbfchar\n"
                                   "1 beginbfrange <0002> <0005> [<0065> <006C> <006F> <0020>] endbfrange\n"
                                   "endcmap CMapName currentdict /CMap defineresource pop end end"));
    return "/Font << /F1 5 0 R >>";
}

inline std::vector<TextFixture> text_fixtures()
{
    std::vector<TextFixture> out;
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    out.push_back({"winansi",
                   text_page("BT /F1 12 Tf 72 720 Td (Caf\xe9 cr\xe8me \x80 5) Tj ET", "/Font << /F1 5 0 R >>",
                             {helvetica}),
                   "Caf\xc3\xa9 cr\xc3\xa8me \xe2\x82\xac 5"});
    out.push_back({"symbol",
                   text_page("BT /F1 14 Tf 72 720 Td (abg) Tj ET", "/Font << /F1 5 0 R >>",
                             {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}),
                   "\xce\xb1\xce\xb2\xce\xb3"});
    {
        std::vector<std::string> extra;
        const std::string res = identity_font_objects(true, extra);
        out.push_back({"identity-tounicode",
                       text_page("BT /F1 12 Tf 72 720 Td <00010002000300030004000500060004> Tj ET", res, extra),
                       "Hello Wo"});
    }
    {
        std::vector<std::string> extra;
        const std::string res = identity_font_objects(false, extra);
        out.push_back({"identity-no-tounicode",
                       text_page("BT /F1 12 Tf 72 720 Td <00010002000300030004> Tj ET", res, extra), ""});
    }
    {
        // A title, two columns of four lines and a footer, each line its own text object.
        std::string c = "BT /F1 16 Tf 72 740 Td (Annual report) Tj ET\n";
        const char* left[] = {"alpha one", "alpha two", "alpha three", "alpha four"};
        const char* right[] = {"beta one", "beta two", "beta three", "beta four"};
        for (int i = 0; i < 4; ++i) {
            const int y = 700 - 14 * i;
            c += "BT /F1 10 Tf 320 " + std::to_string(y) + " Td (" + right[i] + ") Tj ET\n";
            c += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (" + left[i] + ") Tj ET\n";
        }
        c += "BT /F1 8 Tf 72 60 Td (page footer) Tj ET\n";
        out.push_back({"two-columns", text_page(c, "/Font << /F1 5 0 R >>", {helvetica}),
                       "Annual report\nalpha one\nalpha two\nalpha three\nalpha four\nbeta one\nbeta two\n"
                       "beta three\nbeta four\npage footer"});
    }
    out.push_back({"form-twice",
                   text_page("q 1 0 0 1 72 700 cm /X1 Do Q q 1 0 0 1 72 600 cm /X1 Do Q",
                             "/Font << /F1 5 0 R >> /XObject << /X1 6 0 R >>",
                             {helvetica, stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 300 50] "
                                                    "/Resources << /Font << /F1 5 0 R >> >>",
                                                    "BT /F1 12 Tf 0 10 Td (Form text) Tj ET")}),
                   "Form text\nForm text"});
    out.push_back({"rotated-90",
                   text_page("BT /F1 12 Tf 72 500 Td (Turned page text) Tj ET", "/Font << /F1 5 0 R >>", {helvetica},
                             "/Rotate 90"),
                   "Turned page text"});
    return out;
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
    return raw_pdf(all);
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
            stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 16 16]", "0 g 0 0 16 16 re f"),
        },
        "[5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R]");
}

} // namespace pdftest
