// Small generated PDF files for the page, security, import and corpus tests.
#pragma once

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>
#include <vector>

namespace p3test {

// The defaults give three upright Letter-size pages without encryption; sizes are in points. The
// revision and the allow_ flags take effect only when at least one password is set.
struct PdfSpec {
    int pages = 3;
    double width = 612, height = 792;
    std::vector<int> rotate;        // per page /Rotate (missing entries: none)
    bool crop = false;              // a /CropBox inset by 10 pt on every page
    bool link_annots = false;       // one link annotation per page, pointing at the next page
    bool widget = false;            // one text-field widget on page 1, registered in /AcroForm
    bool shared_image = false;      // one image XObject used by every page
    std::string text = "Page";      // shown on each page with its number
    // Encryption (none when both passwords are empty).
    std::string user_password, owner_password;
    int revision = 6;               // 6 AES-256, 4 AES-128, 3 RC4
    bool allow_print = true, allow_copy = true, allow_assemble = true,
         allow_annotate = true, allow_forms = true;
};

inline PdfSpec pages(int n) {
    PdfSpec s;
    s.pages = n;
    return s;
}

// A qpdf stream is always an indirect object of its file, so callers can put the handle into
// several dictionaries and share one object without calling makeIndirectObject.
inline QPDFObjectHandle make_stream(QPDF& q, const std::string& data) {
    return QPDFObjectHandle::newStream(&q, data);
}

// Builds the pages first, then the links, then the widget, and writes the file to memory. The
// order matters: links need all pages to exist, and they replace /Annots, which would drop a
// widget added earlier.
inline std::string make_pdf(const PdfSpec& s = {}) {
    QPDF q;
    q.emptyPDF();
    // This local hides the function pages() for the rest of the body.
    QPDFPageDocumentHelper pages(q);
    QPDFObjectHandle font = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFObjectHandle image;
    if (s.shared_image) {
        // 4 by 4 pixels with three 8-bit components make 48 bytes, which must agree with the
        // dictionary set below.
        image = make_stream(q, std::string(4 * 4 * 3, '\x7f'));
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
            "/BitsPerComponent 8 >>"));
    }
    std::vector<QPDFObjectHandle> made;
    for (int i = 0; i < s.pages; ++i) {
        // The text goes into a PDF string literal unescaped, so it should hold no parentheses or
        // backslashes; page_texts also ends at the first closing one. With the defaults the first
        // page shows (Page 1).
        std::string content = "BT /F1 24 Tf 72 700 Td (" + s.text + " " + std::to_string(i + 1) +
                              ") Tj ET\n";
        if (s.shared_image) content += "q 100 0 0 100 72 72 cm /Im1 Do Q\n";
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(s.width) + " " +
            std::to_string(s.height) + "] >>");
        QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        res.replaceKey("/Font", fonts);
        if (s.shared_image) {
            QPDFObjectHandle xo = QPDFObjectHandle::newDictionary();
            xo.replaceKey("/Im1", image);
            res.replaceKey("/XObject", xo);
        }
        page.replaceKey("/Resources", res);
        page.replaceKey("/Contents", make_stream(q, content));
        // The list may be shorter than the page count; pages beyond its end, and entries of 0, get
        // no /Rotate.
        if (i < static_cast<int>(s.rotate.size()) && s.rotate[i] != 0)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(s.rotate[i]));
        if (s.crop)
            page.replaceKey("/CropBox", QPDFObjectHandle::parse(
                "[10 10 " + std::to_string(s.width - 10) + " " + std::to_string(s.height - 10) + "]"));
        // Made indirect before it is added, so that the handle kept in made refers to the very
        // page in the tree. The link and widget steps below edit the pages through it.
        page = q.makeIndirectObject(page);
        pages.addPage(QPDFPageObjectHelper(page), false);
        made.push_back(page);
    }
    if (s.link_annots) {
        for (size_t i = 0; i < made.size(); ++i) {
            QPDFObjectHandle annot = QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Link /Rect [72 72 200 100] /Border [0 0 0] >>");
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            // The last page wraps round to the first, and in a one-page file the link points at
            // its own page.
            dest.appendItem(made[(i + 1) % made.size()]);
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            annot.replaceKey("/Dest", dest);
            annot.replaceKey("/P", made[i]);
            QPDFObjectHandle annots = QPDFObjectHandle::newArray();
            annots.appendItem(q.makeIndirectObject(annot));
            made[i].replaceKey("/Annots", annots);
        }
    }
    if (s.widget && !made.empty()) {
        QPDFObjectHandle ap = make_stream(q, "0 0 1 rg 0 0 100 20 re f\n");
        ap.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] >>"));
        QPDFObjectHandle w = QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [72 400 172 420] >>");
        QPDFObjectHandle apd = QPDFObjectHandle::newDictionary();
        apd.replaceKey("/N", ap);
        w.replaceKey("/AP", apd);
        w.replaceKey("/P", made[0]);
        // Indirect, so that the page's /Annots and the form's /Fields refer to one and the same
        // widget.
        w = q.makeIndirectObject(w);
        // The handle shares the array held by the page, so appending to it below changes the page,
        // whether the array came from the link step or is new.
        QPDFObjectHandle annots = made[0].getKey("/Annots");
        if (!annots.isArray()) {
            annots = QPDFObjectHandle::newArray();
            made[0].replaceKey("/Annots", annots);
        }
        annots.appendItem(w);
        QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fields = QPDFObjectHandle::newArray();
        fields.appendItem(w);
        form.replaceKey("/Fields", fields);
        q.getRoot().replaceKey("/AcroForm", q.makeIndirectObject(form));
    }
    QPDFWriter w(q);
    w.setOutputMemory();
    // A fixed /ID keeps the output of an unencrypted spec the same from run to run.
    w.setStaticID(true);
    // Without object streams the dictionaries stay readable in the file and a classic
    // cross-reference table is written, whose offsets damage_xref can put out of step.
    w.setObjectStreamMode(qpdf_o_disable);
    // One password is enough to switch encryption on; the other may stay empty.
    if (!s.user_password.empty() || !s.owner_password.empty()) {
        qpdf_r3_print_e print = s.allow_print ? qpdf_r3p_full : qpdf_r3p_none;
        // Anything below 6 other than 4 falls through to revision 3. In all three calls
        // allow_assemble is passed twice, for assembling and for other modifications, and access
        // for accessibility stays granted.
        if (s.revision >= 6)
            w.setR6EncryptionParameters(s.user_password.c_str(), s.owner_password.c_str(), true,
                                        s.allow_copy, s.allow_assemble, s.allow_annotate,
                                        s.allow_forms, s.allow_assemble, print, true);
        else if (s.revision == 4)
            w.setR4EncryptionParametersInsecure(s.user_password.c_str(), s.owner_password.c_str(),
                                                true, s.allow_copy, s.allow_assemble,
                                                s.allow_annotate, s.allow_forms, s.allow_assemble,
                                                print, true, true);
        else
            w.setR3EncryptionParametersInsecure(s.user_password.c_str(), s.owner_password.c_str(),
                                                true, s.allow_copy, s.allow_assemble,
                                                s.allow_annotate, s.allow_forms, s.allow_assemble,
                                                print);
    }
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// The same file with every cross-reference offset wrong (a comment pushed in
// after the header line), so that qpdf has to rebuild the table to read it.
inline std::string damage_xref(std::string pdf) {
    // The inserted line is 25 bytes long, so every object after the header sits 25 bytes further
    // on than the table says. Input without a line break comes back unchanged.
    auto eol = pdf.find('\n');
    if (eol != std::string::npos) pdf.insert(eol + 1, "%shifted by this comment\n");
    return pdf;
}

// Opens bytes with qpdf for checks in tests (throws on failure); the bytes
// live as long as the returned object.
inline std::shared_ptr<QPDF> reopen(const std::string& bytes, const std::string& password = "") {
    // processMemoryFile does not copy the bytes, and qpdf reads objects from them later on demand.
    // Keeping both in one allocation ties their lifetimes together, and since members are
    // destroyed in reverse order, the QPDF goes before the string it reads.
    auto holder = std::make_shared<std::pair<std::string, QPDF>>();
    holder->first = bytes;
    QPDF& q = holder->second;
    q.setSuppressWarnings(true);
    q.processMemoryFile("test", holder->first.data(), holder->first.size(), password.c_str());
    // The aliasing constructor hands out a pointer to the QPDF while it owns the whole pair.
    return std::shared_ptr<QPDF>(holder, &q);
}

// The text drawn on each page of a file (the "(...) Tj" operand), in order.
inline std::vector<std::string> page_texts(QPDF& q) {
    std::vector<std::string> out;
    for (QPDFObjectHandle p : q.getAllPages()) {
        std::string all;
        QPDFObjectHandle c = p.getKey("/Contents");
        if (c.isStream()) {
            auto b = c.getStreamData();
            all.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
        } else if (c.isArray()) {
            // A page's content may be split over several streams; they are joined in order, and
            // items that are not streams are skipped.
            for (auto& item : c.aitems()) {
                if (!item.isStream()) continue;
                auto b = item.getStreamData();
                all.append(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
            }
        }
        // Takes what lies between the first opening parenthesis and the next closing one: "72 700
        // Td (Page 1) Tj" gives "Page 1". A page without such a pair adds an empty string, so the
        // result keeps one entry per page and its indexes match the page order.
        auto open = all.find('(');
        auto close = all.find(')', open == std::string::npos ? 0 : open);
        out.push_back(open == std::string::npos || close == std::string::npos
                          ? std::string()
                          : all.substr(open + 1, close - open - 1));
    }
    return out;
}

}  // namespace p3test
