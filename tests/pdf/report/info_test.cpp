// The document information report and its resource inventory, read from
// small documents built in code.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"
#include "pdf/report/info.h"

namespace {

// Objects: 1 catalog (with `catalog` inside), 2 page tree (with `tree`
// inside), `extra` from 3, then one page per entry of `pages` (each entry
// inside the page dictionary).
std::string info_pdf(const std::vector<std::string>& pages, const std::vector<std::string>& extra = {},
                     const std::string& catalog = "", const std::string& trailer = "", const std::string& tree = "")
{
    // Object 2 starts as an empty placeholder so that it keeps its number: its /Kids list needs
    // the page numbers, and those depend on how many extras come before the pages.
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>", ""};
    objs.insert(objs.end(), extra.begin(), extra.end());
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Objects are numbered from 1 in vector order, so the size plus one, taken before the
        // push, is the number this page gets. With two extras the vector holds four objects and
        // the first page is 5 0 R.
        kids += std::to_string(objs.size() + 1) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R " + pages[i] + " >>");
    }
    // Text in `tree` lands in the root node of the page tree, from which pages inherit attributes
    // such as /MediaBox.
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " + tree + " >>";
    return pdftest::raw_pdf(objs, 1, trailer);
}

// Going through the JSON text and back lets the tests compare single members and ignore member
// order, and text that is not valid JSON throws and fails the test. A failed open is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value.
nlohmann::json info_of(const std::string& bytes, const std::string& password = "")
{
    pdfm::Doc doc;
    EXPECT_TRUE(pdfm::Doc::open(doc, bytes, password).ok);
    return nlohmann::json::parse(pdfd::info_json(pdfd::read_info(doc)));
}

// Built into nearly every page here, so that page size stays out of the way of what a test is
// about.
const std::string kInfoLetter = "/MediaBox [0 0 612 792]";

}  // namespace

TEST(DocumentInfoReport, EmptyDocumentAndExactForm)
{
    // A document that was never opened gives an empty object, not a report full of zeros.
    pdfm::Doc closed;
    EXPECT_EQ(pdfd::info_json(pdfd::read_info(closed)), "{}");

    // One unrotated letter page with one non-embedded standard font: the
    // whole answer, compact and in member order.
    const std::string bytes = info_pdf(
        {kInfoLetter + " /Resources << /Font << /F1 3 0 R >> >>"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    // The four objects counted below are the catalog, the page tree, the font (3) and the page
    // (4).
    pdfm::Doc doc;
    ASSERT_TRUE(pdfm::Doc::open(doc, bytes, "").ok);
    // Compared as text, not parsed, because parsing would hide a change in member order or
    // spacing. The file size is taken from the bytes, so a change in how the test helper lays out
    // a file does not break the expectation.
    EXPECT_EQ(pdfd::info_json(pdfd::read_info(doc)),
              R"({"ok":true,"version":"1.7","headerVersion":"1.7","fileSize":)" + std::to_string(bytes.size()) +
                  R"(,"objects":4,"pageCount":1,"scannedPages":1,"croppedPages":0,"linearized":false,"xmp":false,)"
                  R"("outline":false,"acroForm":false,"attachments":false,"contentSpacesScanned":false,)"
                  R"("sizes":[{"w":612,"h":792,"rotate":0,"count":1,"firstPage":1}],)"
                  R"("fontsEmbedded":0,"fontsNotEmbedded":1,"fonts":[{"name":"Helvetica","family":"Helvetica",)"
                  R"("subset":false,"subtype":"/Type1","encoding":"WinAnsiEncoding","embedded":false,)"
                  R"("type3":false,"unreadable":false,"inForm":false,"pages":1}],"colorSpaces":[],)"
                  R"("images":{"count":0,"withAlpha":0,"stencilMasks":0,"maxPixels":0,"bpc":[],"filters":[],)"
                  R"("spaces":[]},"transparency":{"any":false,"pageGroups":0,"softMasks":0,"constantAlpha":0,)"
                  R"("blendModes":[]},"notes":[]})");
}

TEST(DocumentInfoReport, VersionsAndCatalogFeatures)
{
    // A null `catalogVersion` means the member must be missing from the report, not empty.
    struct Case {
        const char* header;
        const char* catalog;
        const char* version;
        const char* catalogVersion;
    };
    // The version reported is the later of the header's and the catalog's: 1.4 with /1.7 gives
    // 1.7, and 1.7 with /1.3 stays 1.7 while the catalog's own 1.3 is still shown. A /Version
    // written as a string instead of a name does not count, so the third case stays at 1.4.
    const Case cases[] = {
        {"%PDF-1.4", "/Version /1.7", "1.7", "1.7"},
        {"%PDF-1.7", "/Version /1.3", "1.7", "1.3"},
        {"%PDF-1.4", "/Version (1.7)", "1.4", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        std::string bytes = info_pdf({kInfoLetter}, {}, c.catalog);
        // The header is eight characters in both forms, so replacing it in place leaves the byte
        // offset of each object in the cross-reference table right.
        bytes.replace(0, 8, c.header);
        const nlohmann::json j = info_of(bytes);
        EXPECT_EQ(j["version"], c.version);
        // Dropping the five characters of "%PDF-" leaves the bare number, such as 1.4.
        EXPECT_EQ(j["headerVersion"], std::string(c.header).substr(5));
        EXPECT_EQ(j.contains("catalogVersion"), c.catalogVersion != nullptr);
        // The guard matters twice: `c.catalogVersion` may be null, and `j` is const, where reading
        // a key that is not there is not allowed.
        if (c.catalogVersion) {
            EXPECT_EQ(j["catalogVersion"], c.catalogVersion);
        }
    }

    // Features present, then absent or empty.
    const nlohmann::json with = info_of(info_pdf(
        {kInfoLetter},
        {"<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>", "<< /Title (A) /Parent 3 0 R >>",
         "<< /FT /Tx /T (f) >>", "<< /Names [] >>"},
        "/MarkInfo << /Marked true >> /Outlines 3 0 R /AcroForm << /Fields [5 0 R] >> "
        "/Names << /EmbeddedFiles 6 0 R >>"));
    // Objects here are 3 the outline root, 4 its one item, 5 a text field, 6 the embedded files
    // name tree and 7 the page.
    EXPECT_EQ(with["tagged"], true);
    EXPECT_EQ(with["outline"], true);
    EXPECT_EQ(with["acroForm"], true);
    // The name tree in object 6 has an empty /Names array, so it is the presence of /EmbeddedFiles
    // that counts, not the number of files in it.
    EXPECT_EQ(with["attachments"], true);
    // Each feature is present in a form that must not count: an outline root without /First,
    // /Marked as a name instead of a boolean, a form with no fields, and /Names without
    // /EmbeddedFiles.
    const nlohmann::json without = info_of(info_pdf(
        {kInfoLetter}, {"<< /Type /Outlines /Count 0 >>"},
        "/MarkInfo << /Marked /Yes >> /Outlines 3 0 R /AcroForm << /Fields [] >> /Names << >>"));
    // `tagged` is left out when it does not hold, while outline, acroForm and attachments are
    // written as false. A reader of the JSON has to treat the two kinds differently.
    EXPECT_FALSE(without.contains("tagged"));
    EXPECT_EQ(without["outline"], false);
    EXPECT_EQ(without["acroForm"], false);
    EXPECT_EQ(without["attachments"], false);
    // A document without signature fields has no `signatures` member at all.
    EXPECT_FALSE(without.contains("signatures"));
}

TEST(DocumentInfoReport, XmpClaimAndOutputIntents)
{
    // Each case puts one metadata stream in the catalog and gives the claim and the note expected
    // from it.
    struct Case {
        const char* name;
        std::string stream;
        const char* pdfa;  // null: no member
        bool note;
    };
    // The claim is the part followed by the conformance letter. Both XML forms are read, with
    // either quote character, and space around the letter is dropped, so " B" after part 1 gives
    // "1B". A part alone is a claim, but a conformance letter without a part is none.
    const Case cases[] = {
        {"attribute form",
         pdftest::stream_obj("/Type /Metadata /Subtype /XML",
                             "<rdf:Description pdfaid:part=\"2\" pdfaid:conformance='U'/>"),
         "2U", false},
        {"element form",
         pdftest::stream_obj("/Type /Metadata /Subtype /XML",
                             "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance> B</pdfaid:conformance>"),
         "1B", false},
        {"part alone", pdftest::stream_obj("", "<x pdfaid:part=\"3\"/>"), "3", false},
        {"no claim", pdftest::stream_obj("", "<x pdfaid:conformance=\"B\"/>"), nullptr, false},
        {"undecodable", pdftest::stream_obj("/Filter /FlateDecode", "not deflate data"), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is the first extra, hence object 3.
        const nlohmann::json j = info_of(info_pdf({kInfoLetter}, {c.stream}, "/Metadata 3 0 R"));
        // `xmp` says only that a metadata stream is there, so it is true even for the stream that
        // cannot be decoded.
        EXPECT_EQ(j["xmp"], true);
        EXPECT_EQ(j.contains("pdfa"), c.pdfa != nullptr);
        if (c.pdfa) {
            EXPECT_EQ(j["pdfa"], c.pdfa);
        }
        // The whole list is compared, so a stray note in a good case fails as well as a missing
        // one in the bad case.
        EXPECT_EQ(j["notes"], c.note ? nlohmann::json::array({"the XMP metadata stream could not be decoded"})
                                     : nlohmann::json::array());
    }

    // 20 intents: the first 16 are examined; lines of S and identifier.
    std::string intents = "/OutputIntents [<< /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >> "
                          "<< /S /GTS_PDFX /OutputConditionIdentifier () /OutputCondition (Coated) >> "
                          "<< /OutputConditionIdentifier (FOGRA39) >> << /S /GTS_PDFA1 >> << >> 7 ";
    // Six items stand before these, so the number in each name runs one behind its place in the
    // array: /I6 is the seventh item and /I15 the sixteenth.
    for (int i = 6; i <= 20; ++i)
        intents += "<< /S /I" + std::to_string(i) + " >> ";
    const nlohmann::json j = info_of(info_pdf({kInfoLetter}, {}, intents + "]"));
    const auto& lines = j["outputIntents"];
    // The fifth and sixth items, an empty dictionary and a plain number, give no line yet still
    // use up two of the sixteen places examined. That leaves four lines from the first six items
    // and ten from the loop. ASSERT is needed because the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u + 10u) << lines;  // items 7 to 16 are /I6 ... /I15
    // The three escaped bytes are an em dash in UTF-8, the separator between the two halves of a
    // line.
    EXPECT_EQ(lines[0], "GTS_PDFA1 \xe2\x80\x94 sRGB");
    // An empty identifier falls back to /OutputCondition, here (Coated).
    EXPECT_EQ(lines[1], "GTS_PDFX \xe2\x80\x94 Coated");
    // With only one half present the line is that half alone, without the dash.
    EXPECT_EQ(lines[2], "FOGRA39");
    EXPECT_EQ(lines[3], "GTS_PDFA1");
    EXPECT_EQ(lines.back(), "I15");
}

TEST(DocumentInfoReport, InfoEntriesInOrder)
{
    // The keys are deliberately out of order, and the values mix strings, a name, a number, a
    // blank title and a key with a byte that is not valid UTF-8.
    const nlohmann::json j = info_of(info_pdf(
        {kInfoLetter}, {"<< /Company (ACME) /Title (   ) /ModDate (D:20240315103000Z) /Author (Jane) "
                        "/CreationDate (D:2024) /Trapped /True /Pages 7 /Abc (x) /Caf\xe9 (bad key) >>"},
        "", "/Info 3 0 R"));
    // Well-known keys come first in a fixed order, then the others by byte value: Abc, Caf,
    // Company. The blank /Title and the number under /Pages give no row, the name /True loses its
    // slash, and the bad byte in a key becomes U+FFFD. The raw string leaves that escape for the
    // JSON parser to read.
    const nlohmann::json expected = nlohmann::json::parse(
        R"([{"key":"Author","value":"Jane"},{"key":"CreationDate","value":"2024"},)"
        R"({"key":"ModDate","value":"2024-03-15 10:30:00 UTC"},{"key":"Trapped","value":"True"},)"
        R"({"key":"Abc","value":"x"},{"key":"Caf\ufffd","value":"bad key"},{"key":"Company","value":"ACME"}])");
    EXPECT_EQ(j["meta"], expected) << j["meta"];
}

TEST(DocumentInfoReport, PageSizesAndCrops)
{
    // Seven pages, each differing from the letter page in one respect, so that grouping,
    // inheritance, rotation and cropping show up as separate rows.
    const nlohmann::json j = info_of(info_pdf(
        {
            kInfoLetter,
            "",  // inherits the tree's letter box
            "/MediaBox [0 0 792 612]",
            "/MediaBox [0 0 612 792] /Rotate 90",
            "/MediaBox [0 0 612 792] /CropBox [0.005 0 612 792.004]",  // not cropped
            "/MediaBox [0 0 612 792] /CropBox [10 20 600 780] /Rotate 270",
            "/MediaBox [0 0 612 792] /CropBox [0 0 0 0] /Group << /S /Transparency >>",  // degenerate crop
        },
        {}, "", "", "/MediaBox [0 0 612 792]"));
    EXPECT_EQ(j["pageCount"], 7);
    EXPECT_EQ(j["scannedPages"], 7);
    // Only page 6 counts. On page 5 the crop box differs from the media box by at most 0.005,
    // which is within the tolerance, and on page 7 it has no area and is ignored.
    EXPECT_EQ(j["croppedPages"], 1);
    // Pages with the same size, crop and rotation share a row, placed by their first page; the
    // first row holds pages 1, 2, 5 and 7. Sizes are given as shown after turning, so page 4 reads
    // 792 by 612, yet it stays apart from page 3 because its rotation differs. Page 6 has a crop
    // of 590 by 760, which reads 760 by 590 once turned.
    EXPECT_EQ(j["sizes"], nlohmann::json::parse(
                              R"([{"w":612,"h":792,"rotate":0,"count":4,"firstPage":1},)"
                              R"({"w":792,"h":612,"rotate":0,"count":1,"firstPage":3},)"
                              R"({"w":792,"h":612,"rotate":90,"count":1,"firstPage":4},)"
                              R"({"w":792,"h":612,"cropW":760,"cropH":590,"rotate":270,"count":1,"firstPage":6}])"))
        << j["sizes"];
    // The one group is on page 7, and a page group alone is enough to set `any`.
    EXPECT_EQ(j["transparency"]["pageGroups"], 1);
    EXPECT_EQ(j["transparency"]["any"], true);
}

TEST(DocumentInfoReport, EncryptionParameters)
{
    struct Case {
        int revision;
        int V;
        const char* method;
    };
    // The three cases cover the three methods the report can name here. Streams and strings are
    // expected to use the same one.
    const Case cases[] = {{6, 5, "AES-256"}, {4, 4, "AES-128"}, {3, 2, "RC4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        pdftest::Encryption e;
        e.user = "u";
        e.owner = "o";
        e.revision = c.revision;
        // Refusing to print must clear both print permissions and leave extraction and
        // modification allowed, which the last four checks of the loop confirm.
        e.allow_print = false;
        // The file is opened with the user password, as a reader bound by the permissions would
        // open it.
        const nlohmann::json j = info_of(pdftest::encrypt(info_pdf({kInfoLetter}), e), "u");
        const nlohmann::json& enc = j["encryption"];
        EXPECT_EQ(enc["R"], c.revision);
        EXPECT_EQ(enc["V"], c.V);
        // /P is reported as a signed 32-bit number, so its set top bit makes it negative.
        EXPECT_LT(enc["P"].get<int>(), 0) << "the high bits of P are set";
        EXPECT_EQ(enc["streamMethod"], c.method);
        EXPECT_EQ(enc["stringMethod"], c.method);
        EXPECT_EQ(enc["print"], false);
        EXPECT_EQ(enc["printHighRes"], false);
        EXPECT_EQ(enc["extract"], true);
        EXPECT_EQ(enc["modify"], true);
    }
    // A crypt filter method qpdf does not know: no methods, the numbers stay.
    pdftest::Encryption e{"u", "o", 4};
    std::string odd = pdftest::encrypt(info_pdf({kInfoLetter}), e);
    // Without this check a change in the encryption helper could turn the replacement below into
    // nothing, and the test would then look at an ordinary AES file.
    ASSERT_NE(odd.find("/AESV2"), std::string::npos);
    // The new name has as many characters as the old one, so the offsets in the file stay valid.
    odd = pdftest::replace_all(odd, "/AESV2", "/XYZV2");
    // The file must still open and report its numbers; only the method names, which cannot be
    // told, are missing.
    const nlohmann::json unknown = info_of(odd, "u")["encryption"];
    EXPECT_EQ(unknown["R"], 4);
    EXPECT_EQ(unknown["V"], 4);
    EXPECT_FALSE(unknown.contains("streamMethod")) << unknown;
    EXPECT_FALSE(unknown.contains("stringMethod")) << unknown;
    // A plain file has no `encryption` member at all.
    EXPECT_FALSE(info_of(info_pdf({kInfoLetter})).contains("encryption"));
}

TEST(ResourceInventory, FontRows)
{
    // 3 Helvetica subset, 4 lower-case tag, 5 five-letter tag, 6 Type 0 with
    // 7 its CIDFontType2 descendant, 8 a form using 3 and 9, 9 a font used
    // only in forms, 10 a /FontFile3 /Type1C program, 11 /FontFile3 without
    // subtype, 12 /OpenType, 13 descriptor of 10, 14 of 11, 15 of 12,
    // 16 an encoding with only differences.
    const std::string type1c = pdftest::stream_obj("/Subtype /Type1C", "x");
    // The position in this list fixes the object number, the first entry being 3. Inserting an
    // entry anywhere but at the end shifts every reference after it.
    const std::vector<std::string> extra = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica "
        "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space] >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /abcdef+Helvetica /Encoding 16 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDE+Helvetica >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Uni /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Uni "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 0 >> >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                            "/Resources << /Font << /A 3 0 R /B 9 0 R >> >>",
                            ""),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /CffOne /FontDescriptor 13 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /CffTwo /FontDescriptor 14 0 R >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Open /FontDescriptor 15 0 R >>",
        "<< /Type /FontDescriptor /FontName /CffOne /FontFile3 17 0 R >>",
        "<< /Type /FontDescriptor /FontName /CffTwo /FontFile3 18 0 R >>",
        "<< /Type /FontDescriptor /FontName /Open /FontFile3 19 0 R >>",
        "<< /Differences [65 /A] >>",
        type1c,
        pdftest::stream_obj("", "x"),
        pdftest::stream_obj("/Subtype /OpenType", "x"),
    };
    // /F8 is a string where a font dictionary belongs, to see that a broken entry gets its own row
    // instead of stopping the scan.
    const std::string page1 =
        kInfoLetter + " /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R /F4 6 0 R /F5 10 0 R /F6 11 0 R "
                      "/F7 12 0 R /F8 (not a font) >> >>";
    // This page names no font itself; its fonts are reached only through the form, object 8.
    const std::string page2 = kInfoLetter + " /Resources << /XObject << /X 8 0 R >> >>";
    const std::string page3 = kInfoLetter + " /Resources << /Font << /F1 3 0 R >> >>";
    const nlohmann::json j = info_of(info_pdf({page1, page2, page3}, extra));
    // Keyed by name because the order of the rows is not under test here.
    std::map<std::string, nlohmann::json> rows;
    for (const auto& row : j["fonts"])
        rows[row["name"]] = row;
    // The nine are the eight fonts 3, 4, 5, 6, 9, 10, 11 and 12, and the broken entry /F8. The
    // descendant font 7 is described in the row of its Type 0 parent and gets none of its own.
    ASSERT_EQ(rows.size(), 9u) << j["fonts"];

    // A subset tag is exactly six capital letters and a plus sign. Lower-case letters, or five of
    // them, leave the whole name as the family.
    const nlohmann::json& subset = rows["ABCDEF+Helvetica"];
    EXPECT_EQ(subset["family"], "Helvetica");
    EXPECT_EQ(subset["subset"], true);
    EXPECT_EQ(subset["encoding"], "WinAnsiEncoding + Differences");
    EXPECT_EQ(subset["pages"], 3) << "pages 1 and 3 directly, page 2 in a form";
    // `inForm` marks a font found only in forms. This one is also named directly by pages 1 and 3,
    // unlike Courier below.
    EXPECT_EQ(subset["inForm"], false);
    for (const char* whole : {"abcdef+Helvetica", "ABCDE+Helvetica"}) {
        EXPECT_EQ(rows[whole]["family"], whole);
        EXPECT_EQ(rows[whole]["subset"], false);
    }
    // With /Differences but no /BaseEncoding there is no base name to show; with no /Encoding at
    // all the member is left out.
    EXPECT_EQ(rows["abcdef+Helvetica"]["encoding"], "Custom (Differences)");
    EXPECT_FALSE(rows["ABCDE+Helvetica"].contains("encoding"));

    // The subtype and encoding come from the Type 0 font, the CID subtype and the ordering from
    // its descendant.
    const nlohmann::json& cid = rows["Uni"];
    EXPECT_EQ(cid["subtype"], "/Type0");
    EXPECT_EQ(cid["cidSubtype"], "/CIDFontType2");
    EXPECT_EQ(cid["ordering"], "Japan1");
    EXPECT_EQ(cid["encoding"], "Identity-H");

    EXPECT_EQ(rows["Courier"]["inForm"], true);
    EXPECT_EQ(rows["Courier"]["pages"], 1);

    // All three programs sit under /FontFile3, so only the /Subtype of the stream tells them
    // apart; a stream without one is reported as plain CFF.
    const std::pair<const char*, const char*> kinds[] = {
        {"CffOne", "CFF (Type1C)"}, {"CffTwo", "CFF"}, {"Open", "OpenType"}};
    for (const auto& [name, kind] : kinds) {
        EXPECT_EQ(rows[name]["embedded"], true) << name;
        EXPECT_EQ(rows[name]["program"], "/FontFile3") << name;
        EXPECT_EQ(rows[name]["programKind"], kind) << name;
    }
    // With no font name to read, the row takes the resource name, slash included.
    EXPECT_EQ(rows["/F8"]["unreadable"], true);
    EXPECT_EQ(j["fontsEmbedded"], 3);
    // The unreadable entry counts as not embedded, so the two totals add up to the nine rows.
    EXPECT_EQ(j["fontsNotEmbedded"], 6);
}

TEST(ResourceInventory, ColourSpacesImagesAndTransparency)
{
    // 3 an ICC RGB profile, 4 an image in it (on 30 pages), 5 a stencil mask
    // with a soft mask 6, 7 and 9 graphics states, 8 the pages' resources
    // (direct states in it are examined on every page).
    const std::vector<std::string> extra = {
        pdftest::stream_obj("/N 3 /Alternate /DeviceRGB", "icc"),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 "
                            "/ColorSpace [/ICCBased 3 0 R] /Filter [/FlateDecode /DCTDecode]",
                            "x"),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 100 /Height 50 /ImageMask true "
                            "/BitsPerComponent 1 /Filter /CCITTFaxDecode /SMask 6 0 R",
                            "x"),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 16 "
                            "/ColorSpace /DeviceGray",
                            "x"),
        "<< /Type /ExtGState /CA 0.5 /ca 0.25 /BM [/Multiply /Normal] /SMask /None >>",
        "<< /ColorSpace << /Icc [/ICCBased 3 0 R] /Ten [/DeviceN [/A /B /C /D /E /F /G /H /I /J] /DeviceCMYK 0] "
        "/Sep [/Separation /Gold /DeviceCMYK 0] /Idx [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Bad [/Nonsense] >> "
        "/XObject << /Im 4 0 R /M 5 0 R >> "
        "/ExtGState << /G 7 0 R /N << /BM /Normal /SMask /None /CA 1 >> /S 9 0 R >> >>",
        "<< /SMask << /S /Luminosity >> /BM /Screen >>",
    };
    // All thirty pages share the one resource dictionary, object 8, which shows what is counted
    // once for each page and what once for each object.
    std::vector<std::string> pages(30, kInfoLetter + " /Resources 8 0 R");
    const nlohmann::json j = info_of(info_pdf(pages, extra));

    // Resource names in byte order (Bad, Icc, Idx, Sep, Ten), then the image's
    // space, counted on the one page where the image is first counted.
    EXPECT_EQ(j["colorSpaces"],
              nlohmann::json::parse(
                  R"([{"family":"Unknown","components":0,"pages":30,"fromImage":false},)"
                  R"({"family":"ICCBased","components":3,"detail":"alt DeviceRGB","pages":30,"fromImage":false},)"
                  R"({"family":"Indexed","components":1,"detail":"base DeviceRGB","pages":30,"fromImage":false},)"
                  R"({"family":"Separation","components":1,"detail":"Gold","pages":30,"fromImage":false},)"
                  R"({"family":"DeviceN","components":10,"detail":"A, B, C, D, E, F, G, H","pages":30,)"
                  R"("fromImage":false},)"
                  R"({"family":"ICCBased","components":3,"detail":"alt DeviceRGB","pages":1,"fromImage":true}])"))
        << j["colorSpaces"];

    // Each image counts once, however many pages draw it. The soft mask, object 6, is not an image
    // of its own here: its 16 bits and /DeviceGray are missing from the lists. The largest is the
    // stencil, 100 by 50, or 5000 pixels, and it is also the one with alpha. Filters in an array
    // are listed singly and sorted.
    EXPECT_EQ(j["images"], nlohmann::json::parse(R"({"count":2,"withAlpha":1,"stencilMasks":1,"maxPixels":5000,)"
                                                 R"("bpc":[1,8],"filters":["CCITTFaxDecode","DCTDecode",)"
                                                 R"("FlateDecode"],"spaces":["ICCBased"]})"))
        << j["images"];
    // The two constant alphas are /CA 0.5 and /ca 0.25 of object 7. An opaque /CA 1, /SMask /None
    // and the Normal blend mode add nothing, even in the direct state /N that is examined on every
    // page. The one soft mask is the dictionary in object 9.
    EXPECT_EQ(j["transparency"], nlohmann::json::parse(R"({"any":true,"pageGroups":0,"softMasks":1,)"
                                                       R"("constantAlpha":2,"blendModes":["Multiply","Screen"]})"))
        << j["transparency"];
}
