// Signature revisions: the input stays the output's prefix, the revision reads
// back with qpdf (classic tables and cross-reference streams), fields new and
// existing, the AcroForm cases, the gap and the refusals.

#include <gtest/gtest.h>

#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/writer.h"

namespace {

// A signer answering fixed DER bytes and keeping what it was given.
struct FakeSigner {
    // SignatureSizes replaces this to fill the reserved space exactly or to overrun it by one
    // byte.
    std::string der = std::string("\x30\x03\x02\x01\x05", 5);
    std::string seen;
    int calls = 0;

    // The lambda captures this, so the FakeSigner has to outlive the sign call that uses it. Its
    // calls and seen can be read afterwards; calls still at 0 shows that a refusal came before the
    // signer was asked.
    pdfsig::Signer fn()
    {
        return [this](const std::string& bytes, std::string& out, std::string&) {
            ++calls;
            seen = bytes;
            out = der;
            return true;
        };
    }
};

// processMemoryFile keeps a pointer to the bytes instead of copying them, so the string passed in
// has to live as long as the returned QPDF.
std::unique_ptr<QPDF> open(const std::string& bytes)
{
    auto q = std::make_unique<QPDF>();
    q->setSuppressWarnings(true);
    q->processMemoryFile("signed", bytes.data(), bytes.size());
    return q;
}

// The file rewritten with object streams, so it ends in a cross-reference stream.
std::string writer_with_xref_stream(const std::string& pdf)
{
    QPDF q;
    q.processMemoryFile("in", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    // Objects inside object streams cannot be listed in a classic table, so generating them forces
    // qpdf to write a cross-reference stream.
    w.setObjectStreamMode(qpdf_o_generate);
    // A fixed /ID keeps the output the same from run to run.
    w.setStaticID(true);
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// Checks every promise of a finished revision: prefix, byte range over all
// but the gap, the DER then zero padding in /Contents, and qpdf's reading.
void expect_sound(const std::string& in, const pdfsig::SignResult& r, FakeSigner& s)
{
    // A failed ASSERT leaves this helper only, not the test that called it, so the caller still
    // goes on to its own checks.
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GT(r.bytes.size(), in.size());
    EXPECT_EQ(r.bytes.compare(0, in.size(), in), 0);
    const auto& br = r.byte_range;
    EXPECT_EQ(br[0], 0);
    EXPECT_EQ(br[2] + br[3], int64_t(r.bytes.size()));
    // The gap is the whole /Contents string with its angle brackets: two hex digits for each
    // reserved byte plus 2. With 512 reserved bytes that is 1026.
    EXPECT_EQ(br[2] - br[1], int64_t(2 * r.reserved_size + 2));
    EXPECT_EQ(r.bytes[size_t(br[1])], '<');
    EXPECT_EQ(r.bytes[size_t(br[2]) - 1], '>');
    // The signer must have been given the file with the gap cut out. Comparing with the finished
    // bytes shows that nothing outside the gap changed after signing, which would make the
    // signature invalid.
    EXPECT_EQ(s.seen, r.bytes.substr(0, size_t(br[1])) + r.bytes.substr(size_t(br[2])));
    EXPECT_EQ(s.calls, 1);

    auto q = open(r.bytes);
    auto sig = q->getObject(r.signature_object, 0);
    ASSERT_TRUE(sig.isDictionary());
    EXPECT_EQ(sig.getKey("/Contents").getStringValue().substr(0, s.der.size()), s.der);
    // qpdf has decoded the hex digits, so this size counts reserved bytes, padding included, and
    // not the length of the DER.
    EXPECT_EQ(sig.getKey("/Contents").getStringValue().size(), r.reserved_size);
    auto range = sig.getKey("/ByteRange");
    ASSERT_EQ(range.getArrayNItems(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(range.getArrayItem(i).getIntValue(), br[size_t(i)]);
    auto field = q->getObject(r.field_object, 0);
    // Ties the two objects together from the field's side: a reader reaches the signature through
    // the field's /V.
    EXPECT_EQ(field.getKey("/V").getObjectID(), r.signature_object);
    EXPECT_EQ(field.getKey("/T").getUTF8Value(), r.field_name);
    EXPECT_EQ(pdftest::qpdf_check(r.bytes), 0);
}

TEST(SignWriter, InvisibleSignatureOnClassicTable)
{
    const std::string in = pdftest::make_pdf();  // objects 1..5, classic table
    FakeSigner s;
    pdfsig::SignOptions o;
    o.reserved_size = 512;
    o.signer_name = "J\xC3\xB6rg";
    o.signing_time = "D:20261218101500+01'00'";
    auto r = pdfsig::sign(in, o, s.fn());
    expect_sound(in, r, s);
    // Objects 1 to 5 are taken, so new numbers start at 6: signature 6, widget 7, AcroForm 8. The
    // catalog is rewritten under its old number 1, which makes four written objects but only three
    // new numbers.
    EXPECT_EQ(r.signature_object, 6);
    EXPECT_EQ(r.field_object, 7);
    EXPECT_EQ(r.field_name, "Signature1");
    EXPECT_EQ(r.objects_appended, 4);  // signature, widget, AcroForm, catalog
    EXPECT_EQ(r.notes.size(), 3u);
    EXPECT_EQ(r.notes[0], "incremental update: the original " + std::to_string(in.size()) +
                              " bytes are untouched and remain the file's prefix");

    // The checks on tail pin the exact text of the revision, so a change to key order or spacing
    // in the writer fails here even when the file stays valid.
    const std::string tail = r.bytes.substr(in.size());
    // Text values are written as UTF-16BE hex strings with a leading FEFF mark: the two UTF-8
    // bytes C3 B6 in signer_name become 00F6.
    EXPECT_EQ(tail.rfind("6 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name "
                         "<FEFF004A00F600720067> /M (D:20261218101500+01'00') /ByteRange [0 ",
                         0),
              0u);
    // No page was asked for, so the widget has an empty /Rect and no /P, and no page object is
    // rewritten.
    EXPECT_NE(tail.find("7 0 obj\n<< /Type /Annot /Subtype /Widget /FT /Sig /T <FEFF005300690067006E006100740075007200650031>"
                        " /V 6 0 R /F 132 /Rect [ 0 0 0 0 ] >>"),
              std::string::npos);
    // /SigFlags 3 sets the PDF standard's two bits: 1 for signatures being present and 2 for
    // changes being allowed by appending only.
    EXPECT_NE(tail.find("8 0 obj\n<< /Fields [ 7 0 R ] /SigFlags 3 >>"), std::string::npos);
    EXPECT_NE(tail.find("1 0 obj\n<< /Pages 2 0 R /Type /Catalog /AcroForm 8 0 R >>"), std::string::npos);
    // Skips the 10 characters of "startxref\n" to reach the input's own offset. The new trailer
    // has to repeat it as /Prev, or readers could not get back to the objects that the revision
    // leaves alone.
    const size_t prev = in.rfind("startxref\n") + 10;
    EXPECT_NE(tail.find("trailer\n<< /Size 9 /Prev " + std::to_string(std::stoll(in.substr(prev))) +
                        " /Root 1 0 R >>\nstartxref\n"),
              std::string::npos);
    // The new table has separate runs: one entry from object 1 for the catalog, then three from
    // object 6. Objects 2 to 5 are not listed and are still found through /Prev.
    EXPECT_NE(tail.find("xref\n1 1\n"), std::string::npos);
    EXPECT_NE(tail.find("\n6 3\n"), std::string::npos);
    EXPECT_EQ(tail.substr(tail.size() - 7), "\n%%EOF\n");
}

TEST(SignWriter, LineBreakBeforeTheRevisionOnlyWhenMissing)
{
    const std::string base = pdftest::make_pdf();
    const std::string cut = base.substr(0, base.size() - 1);  // ends in "%%EOF"
    // Each pair is an input and the text expected right after it. A file ending in "%%EOF" gets
    // one "\n" so that the object number starts on a new line; a lone "\r" already counts as a
    // line break, so nothing is added.
    for (const auto& [in, after] : {std::pair{cut, std::string("\n6 0 obj")}, std::pair{cut + "\r", std::string("6 0 obj")},
                                    std::pair{base, std::string("6 0 obj")}}) {
        FakeSigner s;
        auto r = pdfsig::sign(in, {}, s.fn());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.bytes.compare(in.size(), after.size(), after), 0) << after;
    }
}

TEST(SignWriter, CrossReferenceStreamRevision)
{
    const std::string in = writer_with_xref_stream(pdftest::make_pdf());
    FakeSigner s;
    pdfsig::SignOptions o;
    // Placing the widget on page 0 changes that page's /Annots, so the page is rewritten as well.
    // The invisible signature leaves it alone.
    o.appearance.page_index = 0;
    auto r = pdfsig::sign(in, o, s.fn());
    expect_sound(in, r, s);
    const std::string tail = r.bytes.substr(in.size());
    // A file that ends in a cross-reference stream gets another stream, so the revision must hold
    // no classic table.
    EXPECT_EQ(tail.find("\nxref\n"), std::string::npos);
    auto q = open(r.bytes);
    QPDFObjectHandle xref = q->getTrailer();  // qpdf reads the newest stream's dictionary as the trailer
    EXPECT_TRUE(xref.getKey("/Type").isNameAndEquals("/XRef"));
    // Each entry takes 1 + 4 + 2 = 7 bytes, which the /Length check below relies on.
    EXPECT_EQ(xref.getKey("/W").unparse(), "[ 1 4 2 ]");
    // The stream takes the last of the new numbers, and /Size is one above the highest number in
    // use.
    const int32_t x = int32_t(xref.getKey("/Size").getIntValue()) - 1;
    // The written objects: signature, widget, page, AcroForm, catalog and the stream itself.
    EXPECT_EQ(r.objects_appended, 6);
    long long listed = 0;
    bool own = false;
    auto index = xref.getKey("/Index");
    // /Index holds pairs of a first object number and a count. The loop adds up the counts and
    // checks that one of the runs contains x, since the stream has to list itself too.
    for (int i = 0; i + 1 < index.getArrayNItems(); i += 2) {
        const auto first = index.getArrayItem(i).getIntValue(), count = index.getArrayItem(i + 1).getIntValue();
        listed += count;
        own = own || (first <= x && x < first + count);
    }
    EXPECT_TRUE(own);
    EXPECT_EQ(listed, r.objects_appended);
    // Holds only while the entries are stored unfiltered; compressing the stream would break this
    // equality.
    EXPECT_EQ(xref.getKey("/Length").getIntValue(), 7 * listed);
    EXPECT_FALSE(xref.getKey("/Prev").isNull());
    // The widget sits on the page and names it.
    auto page = q->getAllPages().at(0);
    auto annots = page.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    // The widget is appended at the end, after whatever annotations the page already had.
    EXPECT_EQ(annots.getArrayItem(annots.getArrayNItems() - 1).getObjectID(), r.field_object);
    EXPECT_EQ(q->getObject(r.field_object, 0).getKey("/P").getObjGen(), page.getObjGen());
}

// A file whose newest cross-reference stream is damaged in ways qpdf
// recovers from (an abbreviated filter name, a missing /Length): the revision
// chains onto that stream, and every reader must still find the signature.
// With bytes before the header as well, offsets would be counted from another
// start, and signing refuses.
TEST(SignWriter, RevisionOnARecoveredCrossReferenceStream)
{
    const std::string good = writer_with_xref_stream(pdftest::make_pdf());
    const size_t xref = good.find("/Type /XRef");
    ASSERT_NE(xref, std::string::npos);
    // Steps back to the start of the stream's dictionary. The edits search from here, so the same
    // keys in earlier objects stay as they are.
    const size_t dict = good.rfind("<<", xref);
    auto damaged = [dict](std::string out, const std::string& from, const std::string& to) {
        // The match has to lie before the "stream" keyword, otherwise the edit would hit stream
        // data instead of the dictionary.
        const size_t at = out.find(from, dict);
        EXPECT_LT(at, out.find("stream", dict)) << from;
        out.replace(at, from.size(), to);
        return out;
    };
    // The key is misspelt at the same length, so no byte moves and the missing /Length is the only
    // damage.
    const std::string no_length = damaged(good, "/Length", "/Lxngth");
    // This edit shortens the dictionary, but startxref points at the start of the stream object,
    // ahead of the change, so it still leads to the right place.
    const std::string short_filter = damaged(no_length, "/FlateDecode", "/Fl");
    for (const auto& [name, in] : {std::pair<const char*, std::string>{"no /Length", no_length},
                                   {"no /Length, abbreviated filter", short_filter}}) {
        SCOPED_TRACE(name);
        ASSERT_NE(pdftest::qpdf_check(in), 0);  // the input really is damaged
        FakeSigner s;
        pdfsig::SignOptions o;
        o.appearance.page_index = 0;
        const auto r = pdfsig::sign(in, o, s.fn());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.bytes.compare(0, in.size(), in), 0);
        // Reading back with the project's own reader must give the one signature just made, in the
        // same field, with its byte range reaching over the recovered file and the revision
        // together.
        const auto after = pdfsig::read(r.bytes);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].field_object, r.field_object);
        EXPECT_TRUE(after[0].covers_whole_file);

        pdftest::TempFile file(r.bytes);
        pdftest::TempFile listing("", ".txt");
        // The outside readers are consulted only where they are installed, so the test also passes
        // on a machine without them.
        if (pdftest::have_tool("pdfsig")) {
            pdftest::run({"pdfsig", file.path()}, listing.path());
            const std::string text = pdftest::read_file(listing.path());
            EXPECT_NE(text.find("Signature #1"), std::string::npos) << text;
            // pdfsig prints this when the byte range spans the file apart from the gap.
            EXPECT_NE(text.find("Total document signed"), std::string::npos) << text;
        }
        if (pdftest::have_tool("mutool")) {
            EXPECT_EQ(pdftest::run({"mutool", "show", file.path(), "Root/AcroForm/Fields"}, listing.path()), 0);
            EXPECT_NE(pdftest::read_file(listing.path()).find(std::to_string(r.field_object) + " 0 R"),
                      std::string::npos);
        }
    }

    FakeSigner s;
    // The five added bytes shift everything after them, so an offset of 100 in the table now
    // belongs to byte 105. The refusal has to come before the signer is called.
    const auto r = pdfsig::sign("%PDF-" + short_filter, {}, s.fn());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(s.calls, 0);
}

TEST(SignWriter, VisibleSignatureObjects)
{
    const std::string in = pdftest::make_pdf();
    FakeSigner s;
    pdfsig::SignOptions o;
    o.appearance = {0, 300, 150, 100, 100, {}, "Signed", "today", 0};  // reversed corners are normalised
    // An image of 2 x 1 pixels needs 2 * 3 = 6 colour bytes and 2 alpha bytes. The alpha goes into
    // a separate /SMask image, which is why the object numbers below include a mask.
    o.appearance.picture.width = 2;
    o.appearance.picture.height = 1;
    o.appearance.picture.rgb = std::string(6, '\0');
    o.appearance.picture.alpha = "\xFF\x80";
    auto r = pdfsig::sign(in, o, s.fn());
    expect_sound(in, r, s);
    EXPECT_EQ(r.notes.size(), 2u);
    auto q = open(r.bytes);
    auto widget = q->getObject(r.field_object, 0);
    EXPECT_EQ(widget.getKey("/Rect").unparse(), "[ 100 100 300 150 ]");
    auto form_stream = widget.getKey("/AP").getKey("/N");
    auto form = form_stream.getDict();
    // The form is drawn from its own origin, so the box holds only the size of the sorted
    // rectangle: 300 - 100 = 200 wide and 150 - 100 = 50 high.
    EXPECT_EQ(form.getKey("/BBox").unparse(), "[ 0 0 200 50 ]");
    auto image_stream = form.getKey("/Resources").getKey("/XObject").getKey("/SigIm");
    auto image = image_stream.getDict();
    EXPECT_EQ(image.getKey("/Width").getIntValue(), 2);
    EXPECT_EQ(image.getKey("/SMask").getDict().getKey("/ColorSpace").unparse(), "/DeviceGray");
    EXPECT_EQ(form.getKey("/Resources").getKey("/Font").getKey("/SigHv").getKey("/BaseFont").unparse(), "/Helvetica");
    EXPECT_EQ(form.getKey("/Resources").getKey("/ProcSet").unparse(), "[ /PDF /ImageC /Text ]");
    // Decodes the stream before comparing, so the checks hold whether or not the writer compresses
    // the content.
    auto data = form_stream.getStreamData(qpdf_dl_all);
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_EQ(content.rfind("q\n", 0), 0u);
    EXPECT_NE(content.find("(Signed) Tj"), std::string::npos);
    // Numbers: signature 6, widget 7, form 8, image 9, mask 10, font 11.
    EXPECT_EQ(form_stream.getObjectID(), 8);
    EXPECT_EQ(image_stream.getObjectID(), 9);
}

TEST(SignWriter, ExistingFieldsAndAcroFormVariants)
{
    // 1 catalog, 2 pages, 3 page, 4 the field, 5 AcroForm (indirect), 6 its /Fields array (indirect).
    auto doc = [](const std::string& field, const std::string& form, const std::string& catalog_extra = "") {
        // Objects are numbered by their place in this list, so a new string in the middle would
        // shift the references written out in the others.
        return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R" + catalog_extra + " >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>", field, form,
                                 "[4 0 R]"});
    };
    const std::string empty_field =
        "<< /FT /Sig /T (Approval) /Rect [300 100 100 50] /Type /Annot /Subtype /Widget /P 3 0 R >>";
    {
        const std::string in = doc(empty_field, "<< /Fields 6 0 R /SigFlags 4 >>", " /AcroForm 5 0 R");
        FakeSigner s;
        pdfsig::SignOptions o;
        // Naming a field signs it in place: it keeps its object number and its /T, and only the
        // signature and what belongs to its appearance are new.
        o.field_object = 4;
        o.appearance.line1 = "Approved";
        auto r = pdfsig::sign(in, o, s.fn());
        expect_sound(in, r, s);
        EXPECT_EQ(r.field_object, 4);
        EXPECT_EQ(r.field_name, "Approval");
        auto q = open(r.bytes);
        auto field = q->getObject(4, 0);
        // The field's corners are stored in reverse order, yet the box comes out positive: 300 -
        // 100 = 200 and 100 - 50 = 50.
        EXPECT_EQ(field.getKey("/AP").getKey("/N").getDict().getKey("/BBox").unparse(), "[ 0 0 200 50 ]");
        EXPECT_EQ(field.getKey("/Rect").unparse(), "[ 300 100 100 50 ]");  // kept as it was
        // The new bits are added to those already there: 4 | 3 = 7. Overwriting with 3 would lose
        // the existing bit.
        EXPECT_EQ(q->getObject(5, 0).getKey("/SigFlags").getIntValue(), 7);
        EXPECT_EQ(q->getObject(6, 0).getArrayNItems(), 1);  // an existing field is not listed again
    }
    // Signs with default options, which adds a new field. sig_flags is the old value | 3, a
    // missing one counting as 0, so 1 gives 3 and 4 gives 7. fields is 2 where field 4 was already
    // listed; without an AcroForm it is 1, because field 4 on the page is not adopted into the new
    // list.
    struct Case {
        const char* name;
        std::string in;
        int sig_flags;
        int fields;
    } cases[] = {
        {"indirect AcroForm, indirect /Fields, /SigFlags 1", doc(empty_field, "<< /Fields 6 0 R /SigFlags 1 >>", " /AcroForm 5 0 R"), 3, 2},
        {"indirect AcroForm, direct /Fields", doc(empty_field, "<< /Fields [4 0 R] >>", " /AcroForm 5 0 R"), 3, 2},
        {"direct AcroForm, indirect /Fields inlined", doc(empty_field, "null", " /AcroForm << /Fields 6 0 R /SigFlags 4 >>"), 7, 2},
        {"no AcroForm", doc(empty_field, "null"), 3, 1},
    };
    for (const auto& c : cases) {
        FakeSigner s;
        auto r = pdfsig::sign(c.in, {}, s.fn());
        SCOPED_TRACE(c.name);
        expect_sound(c.in, r, s);
        auto q = open(r.bytes);
        auto form = q->getRoot().getKey("/AcroForm");
        EXPECT_EQ(form.getKey("/SigFlags").getIntValue(), c.sig_flags);
        auto fields = form.getKey("/Fields");
        ASSERT_EQ(fields.getArrayNItems(), c.fields);
        // The new field goes to the end of /Fields, so the order of the existing ones is kept.
        EXPECT_EQ(fields.getArrayItem(c.fields - 1).getObjectID(), r.field_object);
        EXPECT_EQ(r.field_name, "Signature1");
    }
    // The field list's names are avoided.
    {
        const std::string in = doc("<< /FT /Sig /T (Signature1) >>", "<< /Fields 6 0 R >>", " /AcroForm 5 0 R");
        FakeSigner s;
        // Field 4 already holds Signature1, so the numbering moves on to 2. Two top-level fields
        // with one name would count as the same field.
        EXPECT_EQ(pdfsig::sign(in, {}, s.fn()).field_name, "Signature2");
    }
    // The AcroForm's /Fields is the page's /Annots: the array would be written twice.
    {
        const std::string in = pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
                                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 5 0 R >>",
                                                 "<< /Fields 5 0 R >>", "[]"});
        FakeSigner s;
        pdfsig::SignOptions o;
        // The page index is what brings /Annots in. The new widget then has to be added to both
        // lists, and object 5 cannot be given two new versions in one revision.
        o.appearance.page_index = 0;
        auto r = pdfsig::sign(in, o, s.fn());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "object 5 would be written twice — nothing was written");
        EXPECT_EQ(s.calls, 0);
    }
}

TEST(SignWriter, SigningASignedFileAddsASecondRevision)
{
    const std::string in = pdftest::make_pdf();
    FakeSigner s1, s2;
    auto first = pdfsig::sign(in, {}, s1.fn());
    ASSERT_TRUE(first.ok);
    // The input is now the first revision's output, so expect_sound also proves that the first
    // signature's bytes are an untouched prefix of the new file.
    auto second = pdfsig::sign(first.bytes, {}, s2.fn());
    expect_sound(first.bytes, second, s2);
    EXPECT_EQ(second.field_name, "Signature2");
    // The first revision used 6, 7 and 8, so the next free number is 9.
    EXPECT_EQ(second.signature_object, 9);
    auto q = open(second.bytes);
    EXPECT_EQ(q->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 2);
    // The older signature has to keep its own /ByteRange, which still ends where the first
    // revision ended. Were it altered, the first signature would no longer verify.
    EXPECT_EQ(q->getObject(first.signature_object, 0).getKey("/ByteRange").unparse(),
              open(first.bytes)->getObject(first.signature_object, 0).getKey("/ByteRange").unparse());
}

TEST(SignWriter, SignatureSizes)
{
    const std::string in = pdftest::make_pdf();
    pdfsig::SignOptions o;
    // The limit is tested from both sides: 600 bytes fill the space exactly, 601 are one too many.
    o.reserved_size = 600;
    FakeSigner exact;
    exact.der = std::string(600, '\xAB');
    auto r = pdfsig::sign(in, o, exact.fn());
    expect_sound(in, r, exact);
    // With no room left there is no padding, so the gap is 2 * 600 + 2 = 1202 characters of
    // brackets and digits.
    EXPECT_EQ(r.bytes.substr(size_t(r.byte_range[1]), 1202), "<" + pdfsig::hex_upper(exact.der) + ">");

    FakeSigner over;
    over.der = std::string(601, '\xAB');
    // The length is known only once the signer has answered, so this failure comes late. The empty
    // bytes keep a half-finished file from reaching the caller.
    r = pdfsig::sign(in, o, over.fn());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.error, "the signature is larger than the space reserved for it (601 > 600 bytes) — the document was not touched");

    // When the signer reports failure its own text is passed on, and an empty text is replaced by
    // a general one. A signer that reports success but delivers no DER is treated as a failure
    // too.
    struct Case {
        bool ok;
        std::string der, error, expected;
    } cases[] = {
        {false, "", "the key is locked", "the key is locked"},
        {false, "", "", "the document could not be signed"},
        {true, "", "", "the signer produced no signature — nothing was written"},
    };
    for (const auto& c : cases) {
        auto signer = [&](const std::string&, std::string& der, std::string& error) {
            der = c.der;
            error = c.error;
            return c.ok;
        };
        r = pdfsig::sign(in, {}, signer);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.expected);
        EXPECT_TRUE(r.bytes.empty());
    }
}

TEST(SignWriter, Refusals)
{
    const std::string good = pdftest::make_pdf();
    pdftest::Options enc;
    enc.encrypted = true;
    // An empty user password lets the file open without being asked for one, so the refusal is
    // about the encryption itself and not about a failed login.
    enc.encryption.user = "";
    enc.encryption.owner = "owner";
    auto field_doc = [](const std::string& field) {
        // The field is object 4 and no AcroForm lists it, so sign reaches it by its number alone.
        return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", field});
    };
    // Object 5 is the signature field, but /Fields names only its parent, object 4.
    const std::string kid_doc = pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /T (form) /Kids [5 0 R] >>", "<< /FT /Sig /T (sig) /Parent 4 0 R >>"});
    const std::string no_startxref = good.substr(0, good.rfind("startxref"));
    std::string past_end = good;
    // Replacing zero characters inserts the digits in front of the real offset. The result does
    // not fit in 64 bits, so it has to be caught while parsing and gives the same error as a
    // missing startxref.
    past_end.replace(good.rfind("startxref") + 10, 0, "99999999999999999999");
    // Rows with page -1 and field 0 expect errors that concern neither, so these values must pass
    // as asking for no page and no existing field. The size rows use 511, one below the 512
    // accepted in the first test, and 4194305, one above 4 MiB. The errors are compared word for
    // word, so a changed message has to be changed here as well.
    struct Case {
        const char* name;
        std::string in;
        int page;
        int field;
        uint64_t reserved;
        bool with_signer;
        std::string error;
    } cases[] = {
        {"empty", "", -1, 0, 16384, true, "no document bytes to sign"},
        {"no signer", good, -1, 0, 16384, false, "no signer was supplied"},
        {"reserve too small", good, -1, 0, 511, true, "the reserved /Contents size is out of range"},
        {"reserve too large", good, -1, 0, 4194305, true, "the reserved /Contents size is out of range"},
        {"no startxref", no_startxref, -1, 0, 16384, true,
         "no parseable startxref in the document's tail — it cannot be appended to, and signing must never rewrite what it signs"},
        {"startxref past the end", past_end, -1, 0, 16384, true,
         "no parseable startxref in the document's tail — it cannot be appended to, and signing must never rewrite what it signs"},
        {"encrypted", pdftest::make_pdf(enc), -1, 0, 16384, true,
         "this document is encrypted: appending a signature would require encrypting the appended objects with the "
         "file's own keys, which is not implemented — the document was not touched"},
        {"no catalog", pdftest::raw_pdf({"<< /Type /Pages /Kids [] /Count 0 >>", "[1 2]"}, 2), -1, 0, 16384, true,
         "the document has no usable catalog"},
        {"damaged cross-reference table", pdftest::break_xref(good), -1, 0, 16384, true,
         "the document's cross-reference table is damaged: a signature appended to it would not read back as signed "
         "— the document was not touched"},
        {"bytes before the header", "sr" + good, -1, 0, 16384, true,
         "the document has bytes before its PDF header: a signature revision appended to it would not read back as "
         "signed — the document was not touched"},
        // Readers take the first "%PDF-" followed by a version as the header,
        // so these files count their offsets from byte 5.
        {"a header after a first \"%PDF-\"", "%PDF-" + good, -1, 0, 16384, true,
         "the document has bytes before its PDF header: a signature revision appended to it would not read back as "
         "signed — the document was not touched"},
        {"a header after a first \"%PDF-1.\"", "%PDF-1." + good, -1, 0, 16384, true,
         "the document has bytes before its PDF header: a signature revision appended to it would not read back as "
         "signed — the document was not touched"},
        // A signature field that is a kid of another field: the readers list
        // the AcroForm's top-level fields only, so its signature would be
        // found by none of them.
        {"a field no reader lists", kid_doc, -1, 5, 16384, true,
         "the signature would not be found where readers look for it when the signed file is read back — the "
         "document was not touched"},
        {"page out of range", good, 1, 0, 16384, true, "the signature was asked for on a page the document does not have"},
        {"field that is no object", field_doc("<< /FT /Sig >>"), -1, 40, 16384, true,
         "the signature field this document declares could not be read"},
        {"text field", field_doc("<< /FT /Tx >>"), -1, 4, 16384, true,
         "the field asked for is not a signature field (/FT is not /Sig)"},
        {"signed field", field_doc("<< /FT /Sig /V << /Type /Sig >> >>"), -1, 4, 16384, true,
         "that signature field is already signed — signing it again would overwrite somebody else's signature"},
    };
    for (const auto& c : cases) {
        FakeSigner s;
        pdfsig::SignOptions o;
        o.appearance.page_index = c.page;
        o.field_object = c.field;
        o.reserved_size = c.reserved;
        // A default-constructed Signer holds no function; calling it would throw, so sign has to
        // notice it beforehand.
        auto r = pdfsig::sign(c.in, o, c.with_signer ? s.fn() : pdfsig::Signer{});
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_TRUE(r.bytes.empty()) << c.name;
        // Each refusal has to come before the signer is asked, so that no key is used for a
        // document that is then turned down. This includes the row for a field no reader lists,
        // which must be settled without a real signature.
        EXPECT_EQ(s.calls, 0) << c.name;
    }
}

}  // namespace
