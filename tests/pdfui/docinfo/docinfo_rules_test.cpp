// The Document Info palette's rules without a window: the strict decoding
// of the five snapshots (missing keys, other types, null, extra keys), the
// texts of the rows, the signature rows and the footer, and when the
// permissions sheet may apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "pdfui/docinfo/docinfo_records.h"
#include "pdfui/docinfo/docinfo_texts.h"
#include "pdfui/docinfo/permissions_model.h"

namespace {

using nlohmann::json;
using vxm::pdfui::decodeDocInfo;
using vxm::pdfui::decodeSubstCensus;
using vxm::pdfui::decodeInks;
using vxm::pdfui::decodeSecurity;
using vxm::pdfui::decodeForms;
using vxm::pdfui::VXMDocInfoDTO;
using vxm::pdfui::VXMDocInfoFormsDTO;
using vxm::pdfui::VXMDocInfoRow;
using vxm::pdfui::VXMDocInfoFontRow;
using vxm::pdfui::VXMDocInfoColorRow;
using vxm::pdfui::VXMDocInfoMetaDTO;
using vxm::pdfui::VXMDocInfoSecurity;
using vxm::pdfui::VXMDocInfoSecurityRequest;
using vxm::pdfui::VXMPermissionsSheetState;
using vxm::pdfui::makeDocumentRows;
using vxm::pdfui::makeMetaRows;
using vxm::pdfui::makeFontRows;
using vxm::pdfui::makeColorRows;
using vxm::pdfui::makeMediaRows;
using vxm::pdfui::makeFooter;
using vxm::pdfui::pointText;
using vxm::pdfui::byteSizeText;
using vxm::pdfui::pageSizeText;
using vxm::pdfui::fontSubtypeName;
using vxm::pdfui::cidSubtypeName;
using vxm::pdfui::fontDetailText;
using vxm::pdfui::fontHelpText;
using vxm::pdfui::colorDetailText;
using vxm::pdfui::colorHelpText;

// A document information snapshot with every required key, as the model writes one.
json docinfo_rules_snapshot() {
  // The baseline the tests below change one piece at a time. It leaves out the optional keys, such
  // as tagged, pdfa, meta, encryption and signatures, so a test that needs one adds it. Later
  // expectations lean on its numbers: 5000 bytes is the file size the signature rows compare
  // against, and the single size group gives an unnumbered Page Size row.
  return json::parse(R"({
    "ok": true, "version": "1.7", "headerVersion": "1.7", "fileSize": 5000, "objects": 12, "pageCount": 3,
    "scannedPages": 3, "croppedPages": 0, "linearized": false, "xmp": false, "outline": false,
    "acroForm": false, "attachments": false, "contentSpacesScanned": false,
    "sizes": [{"w": 612, "h": 792, "rotate": 0, "count": 3, "firstPage": 1}],
    "fontsEmbedded": 0, "fontsNotEmbedded": 1,
    "fonts": [{"name": "Helvetica", "subset": false, "subtype": "/Type1", "embedded": false, "type3": false,
               "unreadable": false, "inForm": false, "pages": 3}],
    "colorSpaces": [],
    "images": {"count": 0, "withAlpha": 0, "stencilMasks": 0, "maxPixels": 0, "bpc": [], "filters": [], "spaces": []},
    "transparency": {"any": false, "pageGroups": 0, "softMasks": 0, "constantAlpha": 0, "blendModes": []},
    "notes": []})");
}

// The unchanged baseline must decode first; otherwise the cases that expect a refusal would pass
// for the wrong reason. Each case then makes one change and states only whether the whole snapshot
// still decodes.
TEST(DocInfoRecords, TheInformationSnapshotDecodesStrictly) {
  const std::optional<VXMDocInfoDTO> plain = decodeDocInfo(docinfo_rules_snapshot().dump());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->pageCount, 3);
  EXPECT_EQ(plain->fonts.at(0).name, "Helvetica");
  // This asks whether a value is present, not whether it is true: an absent tagged stays unset,
  // which the document rows show differently from a stated false.
  EXPECT_FALSE(plain->tagged);
  EXPECT_FALSE(plain->encryption);

  struct Case {
    const char* name;
    std::function<void(json&)> change;
    bool decodes;
  };
  // Inside the information snapshot the permissions have short names such as print and fillForms;
  // the decoder puts them into allowPrint and allowFillForms.
  const json encryption = json::parse(R"({"R": 6, "P": -4, "V": 5, "streamMethod": "AESv3", "print": true,
      "printHighRes": false, "extract": false, "accessibility": true, "modify": false, "annotate": false,
      "fillForms": true, "assemble": false})");
  // The table fixes three rules. A null equals a missing key, so it is fatal for objects but
  // harmless for tagged. A number must have a whole value but may be written with a fraction: 12.0
  // passes and 12.5 fails. Unknown keys are ignored, at the top level and in nested records.
  const Case cases[] = {
      {"no notes", [](json& j) { j.erase("notes"); }, false},
      {"the file size as text", [](json& j) { j["fileSize"] = "5000"; }, false},
      {"a null required key", [](json& j) { j["objects"] = nullptr; }, false},
      {"ok as a number", [](json& j) { j["ok"] = 1; }, false},
      {"a whole number with a fraction part", [](json& j) { j["objects"] = 12.0; }, true},
      {"a fraction where a whole number goes", [](json& j) { j["objects"] = 12.5; }, false},
      {"null optional keys", [](json& j) { j["pdfa"] = nullptr; j["tagged"] = nullptr; j["meta"] = nullptr; }, true},
      {"an optional key of another type", [](json& j) { j["tagged"] = "yes"; }, false},
      {"extra keys", [](json& j) { j["future"] = {1, 2}; j["sizes"][0]["extra"] = true; }, true},
      {"a size without its rotation", [](json& j) { j["sizes"][0].erase("rotate"); }, false},
      {"a font flag as a number", [](json& j) { j["fonts"][0]["subset"] = 0; }, false},
      {"no images record", [](json& j) { j.erase("images"); }, false},
      {"an image depth as text", [](json& j) { j["images"]["bpc"] = {"8"}; }, false},
      {"the encryption record", [&](json& j) { j["encryption"] = encryption; }, true},
      {"the encryption record's names as fields", [&](json& j) {
         // Swaps the key print for the name of the field it fills. The unknown allowPrint is
         // ignored and the required print is missing, so the snapshot must be refused.
         json e = encryption;
         e.erase("print");
         e["allowPrint"] = true;
         j["encryption"] = e;
       }, false},
      {"a signature summary", [](json& j) { j["signatures"] = {{"count", 0}, {"emptyFields", 1}, {"documentLevel", false}}; }, true},
      {"a signature summary without emptyFields", [](json& j) { j["signatures"] = {{"count", 1}, {"documentLevel", true}}; }, false},
      {"a signature field of another type", [](json& j) {
         // The innermost braces make a key and value pair, the next an object and the outer ones
         // an array, so fields becomes a list of one object whose page is the text 2. One bad
         // field refuses the whole snapshot.
         j["signatures"] = {{"count", 1}, {"emptyFields", 0}, {"documentLevel", true}, {"fields", {{{"page", "2"}}}}};
       }, false},
      {"not an object", [](json& j) { j = json::array(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh baseline for each case keeps one change from leaking into the next.
    json j = docinfo_rules_snapshot();
    c.change(j);
    EXPECT_EQ(decodeDocInfo(j.dump()).has_value(), c.decodes);
  }
  // The table only shows that the encryption record is accepted. This part checks that its values
  // land in the right fields, and that P keeps its sign.
  json withEncryption = docinfo_rules_snapshot();
  withEncryption["encryption"] = encryption;
  const std::optional<VXMDocInfoDTO> encrypted = decodeDocInfo(withEncryption.dump());
  ASSERT_TRUE(encrypted && encrypted->encryption);
  EXPECT_TRUE(encrypted->encryption->allowPrint);
  EXPECT_TRUE(encrypted->encryption->allowFillForms);
  EXPECT_EQ(encrypted->encryption->P, -4);
  EXPECT_FALSE(decodeDocInfo(""));
  // Valid JSON, but none of the required keys is there.
  EXPECT_FALSE(decodeDocInfo("{}"));
}

TEST(DocInfoRecords, TheOtherFourSnapshots) {
  // The second font has no resolved name, which is allowed and leaves the field unset. Its type3
  // key does not stop the decoding.
  const auto census = decodeSubstCensus(R"({"count":2,"fonts":[{"requested":"Arial","resolved":"Liberation Sans","pages":1},
      {"requested":"Odd","pages":2,"type3":true}]})");
  ASSERT_TRUE(census);
  EXPECT_EQ(census->fonts.size(), 2u);
  EXPECT_EQ(census->fonts[0].resolved, "Liberation Sans");
  EXPECT_FALSE(census->fonts[1].resolved);
  // A font without its page count is refused, and so is a census without its own count, even when
  // its font list is empty.
  EXPECT_FALSE(decodeSubstCensus(R"({"count":1,"fonts":[{"requested":"Arial"}]})"));
  EXPECT_FALSE(decodeSubstCensus(R"({"fonts":[]})"));

  // The inks come as a bare array, so a single ink object is refused below even though its keys
  // are right. The extra key x is ignored.
  const auto inks = decodeInks(R"([{"name":"Cyan","process":true},{"name":"PANTONE 185 C","process":false,"x":1}])");
  ASSERT_TRUE(inks);
  EXPECT_EQ(inks->size(), 2u);
  EXPECT_FALSE(decodeInks(R"({"name":"Cyan","process":true})"));
  EXPECT_FALSE(decodeInks(R"([{"name":"Cyan"}])"));
  // An empty list is a valid answer. The check is on the optional, which holds a vector with
  // nothing in it.
  EXPECT_TRUE(decodeInks("[]"));

  // This snapshot spells its permissions allowPrint, allowCopy and so on, unlike the encryption
  // record of the information snapshot, so the two need separate key names in the decoder.
  const std::string security = R"({"encrypted":true,"authored":false,"R":6,"V":5,"method":"AESv3",
      "requiresOpenPassword":true,"allowPrint":true,"allowCopy":false,"allowAssemble":false,"allowAnnotate":true,
      "allowForms":true})";
  const auto decoded = decodeSecurity(security);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->method, "AESv3");
  EXPECT_FALSE(decoded->allowCopy);
  // Takes one key out of a text that has just decoded, so a refusal can only come from the missing
  // authored.
  json noAuthored = json::parse(security);
  noAuthored.erase("authored");
  EXPECT_FALSE(decodeSecurity(noAuthored.dump()));
  EXPECT_FALSE(decodeSecurity("{}"));

  // A document without a form needs to say no more than that; the fields and notes may be left
  // out.
  const auto none = decodeForms(R"({"acroForm":false})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->acroForm);
  const auto forms = decodeForms(R"({"acroForm":true,"xfa":false,"fields":[{"name":"a","kind":"text","value":"",
      "fillable":true,"refuse":"","page":0}],"notes":[],"std14":["Helv → Helvetica"]})");
  ASSERT_TRUE(forms && forms->fields);
  EXPECT_EQ(forms->fields->size(), 1u);
  // The field here lacks the refuse key that the accepted one above carries.
  EXPECT_FALSE(decodeForms(R"({"acroForm":true,"fields":[{"name":"a","kind":"text","value":"","fillable":true,"page":0}]})"));
}

TEST(DocInfoTexts, NumbersAndSizes) {
  // Whole values print without decimals and others with two, so 841.9 becomes 841.90. A value very
  // near a whole number counts as whole: 0.004 prints as 0, not 0.00.
  for (const auto& [points, text] : std::vector<std::pair<double, const char*>>{
           {612.0, "612"}, {595.2756, "595.28"}, {841.9, "841.90"}, {0.004, "0"}, {-12.5, "-12.50"}})
    EXPECT_EQ(pointText(points), text) << points;
  // The pairs sit on the unit borders. The unit is chosen from the byte count before rounding:
  // 1048575 is still below a megabyte, and 1023.999 KB then rounds to 1024 KB. One byte more gives
  // 1.0 MB.
  for (const auto& [bytes, text] : std::vector<std::pair<int64_t, const char*>>{
           {0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}})
    EXPECT_EQ(byteSizeText(bytes), text) << bytes;
  // The members are media width and height, crop width and height, rotation, page count and first
  // page. Millimetres are points times 25.4 / 72, so 612 gives 215.9. The rotation is only named;
  // width and height are not swapped for it.
  EXPECT_EQ(pageSizeText({612, 792, std::nullopt, std::nullopt, 90, 1, 1}),
            "612 \u00d7 792 pt  (215.9 \u00d7 279.4 mm), rotated 90\u00b0");
  // With a crop box the text gives the crop size and not the media size: 500 points is 176.4 mm.
  EXPECT_EQ(pageSizeText({612, 792, 500, 700, 0, 1, 1}), "500 \u00d7 700 pt  (176.4 \u00d7 246.9 mm)");
  EXPECT_EQ(fontSubtypeName(std::string("/Type0")), "Type 0 (composite)");
  // A subtype without a longer description is shown as its own name, less the slash.
  EXPECT_EQ(fontSubtypeName(std::string("/OpenType")), "OpenType");
  EXPECT_EQ(fontSubtypeName(std::nullopt), "");
  EXPECT_EQ(cidSubtypeName(std::string("/CIDFontType2")), "CIDFontType2 (TrueType)");
}

// The rows of a decoded snapshot by label, in order.
std::vector<std::pair<std::string, std::string>> docinfo_rules_rows(const std::vector<VXMDocInfoRow>& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The ids must be the positions 0, 1, 2 and so on, and this helper checks that for each list
    // passed through it. It uses EXPECT because an ASSERT cannot stand in a function that returns
    // a value.
    EXPECT_EQ(rows[i].id, int64_t(i));
    out.emplace_back(rows[i].label, rows[i].value);
  }
  return out;
}

// Gives the first row with that label, or null when there is none. The pointer leads into the
// caller's vector, so that vector must outlive it and must not be reassigned while the pointer is
// in use.
const VXMDocInfoRow* docinfo_rules_row(const std::vector<VXMDocInfoRow>& rows, const std::string& label) {
  for (const VXMDocInfoRow& r : rows)
    if (r.label == label) return &r;
  return nullptr;
}

TEST(DocInfoTexts, DocumentRows) {
  VXMDocInfoDTO info = *decodeDocInfo(docinfo_rules_snapshot().dump());
  using Rows = std::vector<std::pair<std::string, std::string>>;
  // Comparing the complete list fixes the order of the rows as well as their texts. The 5000 bytes
  // are 4.88 KB, shown rounded as 5 KB.
  EXPECT_EQ(docinfo_rules_rows(makeDocumentRows(info, std::nullopt)),
            (Rows{{"Version", "PDF 1.7"}, {"Pages", "3"}, {"Page Size", "612 \u00d7 792 pt  (215.9 \u00d7 279.4 mm)"},
                  {"File Size", "5 KB"}, {"Objects", "12"}, {"Fast Web View", "No"}, {"Tagged PDF", ""},
                  {"PDF/A", ""}, {"XMP Metadata", "None"}, {"Bookmarks", "None"}, {"Form Fields", "None"},
                  {"Attachments", "None"}}));
  std::vector<VXMDocInfoRow> rows = makeDocumentRows(info, std::nullopt);
  // With no statement in the file, the help says what is missing; once a value is stated the help
  // changes or goes away, as the second half of the test shows.
  EXPECT_EQ(docinfo_rules_row(rows, "Tagged PDF")->help, "The file states no /MarkInfo /Marked.");
  EXPECT_EQ(docinfo_rules_row(rows, "Page Size")->help, "");
  EXPECT_EQ(docinfo_rules_row(rows, "PDF/A")->help, "The file's XMP claims no PDF/A conformance.");

  // Versions that differ, three size groups (one cropped), tagged false, PDF/A, intents.
  info.catalogVersion = "2.0";
  info.headerVersion = "1.4";
  info.tagged = false;
  info.pdfa = "2B";
  info.outline = true;
  info.croppedPages = 1;
  info.outputIntents = std::vector<std::string>{"sRGB IEC61966-2.1", "FOGRA39"};
  // Three groups: one page from page 1, two from page 2 and one from page 4, the last with a crop
  // box. With more than one group the plain Page Size label disappears, the labels are numbered
  // from 1, and each value also tells its page count and first page.
  info.sizes = {{612, 792, std::nullopt, std::nullopt, 0, 1, 1},
                {595.2756, 841.9, std::nullopt, std::nullopt, 0, 2, 2},
                {612, 792, 300, 400, 0, 1, 4}};
  rows = makeDocumentRows(info, std::nullopt);
  EXPECT_EQ(docinfo_rules_row(rows, "Version")->help, "The %PDF header says 1.4; the catalog's /Version raises it to 2.0.");
  EXPECT_FALSE(docinfo_rules_row(rows, "Page Size"));
  EXPECT_EQ(docinfo_rules_row(rows, "Page Size 2")->value,
            "595.28 \u00d7 841.90 pt  (210.0 \u00d7 297.0 mm)  \u2014 2 pages, from page 2");
  EXPECT_EQ(docinfo_rules_row(rows, "Page Size 1")->value,
            "612 \u00d7 792 pt  (215.9 \u00d7 279.4 mm)  \u2014 1 page, from page 1");
  // The crop box is explained in the help, with both sizes, so a reader can tell a cropped page
  // from a small one.
  EXPECT_EQ(docinfo_rules_row(rows, "Page Size 3")->help, "Crop box 300 \u00d7 400 pt on a media box of 612 \u00d7 792 pt.");
  EXPECT_EQ(docinfo_rules_row(rows, "Cropped Pages")->value, "1");
  // A stated false reads No, while the unset value above left the row without one.
  EXPECT_EQ(docinfo_rules_row(rows, "Tagged PDF")->value, "No");
  EXPECT_EQ(docinfo_rules_row(rows, "Tagged PDF")->help, "");
  EXPECT_EQ(docinfo_rules_row(rows, "PDF/A")->value, "Part 2B");
  EXPECT_EQ(docinfo_rules_row(rows, "PDF/A")->help, "As claimed by the file's own XMP (pdfaid).");
  EXPECT_EQ(docinfo_rules_row(rows, "Output Intent")->value, "sRGB IEC61966-2.1, FOGRA39");
  EXPECT_EQ(docinfo_rules_row(rows, "Bookmarks")->help, "See the Bookmarks palette.");
}

TEST(DocInfoTexts, TheFormFieldsRow) {
  VXMDocInfoDTO info = *decodeDocInfo(docinfo_rules_snapshot().dump());
  // The baseline says there is no form, which would give None whatever the forms record holds.
  info.acroForm = true;
  const std::string clickHelp =
      "Click a field on the page to fill it. Text fields and check boxes can be filled; radio groups, drop-downs, "
      "list boxes, buttons and signature fields cannot yet.";
  // The members are name, kind, value, fillable, refuse and page, in the order of the snapshot's
  // keys. Only fillable matters to these cases.
  const auto field = [](bool fillable) { return VXMDocInfoFormsDTO::Field{"f", "text", "", fillable, "", 0}; };
  struct Case {
    const char* name;
    std::optional<VXMDocInfoFormsDTO> forms;
    const char* value;
    std::string help;
  };
  // The other records are copies of this one, so each states only what differs from a form with an
  // empty field list.
  VXMDocInfoFormsDTO empty;
  empty.acroForm = true;
  empty.fields = std::vector<VXMDocInfoFormsDTO::Field>{};
  VXMDocInfoFormsDTO three = empty;
  three.fields = {field(true), field(true), field(true)};
  VXMDocInfoFormsDTO one = empty;
  one.fields = {field(true)};
  VXMDocInfoFormsDTO five = empty;
  // Two of the five are fillable, which gives the text 5 fields, 2 fillable. The XFA form, the
  // calculations and the standard fonts each add their own part to the help, in that order.
  five.fields = {field(true), field(false), field(true), field(false), field(false)};
  five.xfa = true;
  five.calcOrder = true;
  five.std14 = std::vector<std::string>{"Helv: Helvetica", "ZaDb: ZapfDingbats"};
  // When the document has a form but its fields are unknown or none are listed, the row says
  // Present instead of a count.
  const Case cases[] = {
      {"no forms record", std::nullopt, "Present", ""},
      {"no fields", empty, "Present", ""},
      {"three, all fillable", three, "3 fields, all fillable", clickHelp},
      {"one", one, "1 field, all fillable", clickHelp},
      {"five, two fillable, XFA, calculations, standard fonts", five, "5 fields, 2 fillable",
       clickHelp + " This document also carries an XFA form, which is not read. Its JavaScript calculations are never "
                   "run.\n\nStandard-font resolutions:\n\u2022 Helv: Helvetica\n\u2022 ZaDb: ZapfDingbats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VXMDocInfoRow> rows = makeDocumentRows(info, c.forms);
    const VXMDocInfoRow* row = docinfo_rules_row(rows, "Form Fields");
    // Stops here if the row is missing, because the next lines read through the pointer.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value, c.value);
    EXPECT_EQ(row->help, c.help);
  }
}

TEST(DocInfoTexts, SignatureRows) {
  VXMDocInfoDTO info = *decodeDocInfo(docinfo_rules_snapshot().dump());
  // The help of each single signature ends with these two sentences, whatever else it says.
  const std::string claim =
      "The signer name is the file's own claim. This app reads the signature from the file's /AcroForm; it does not "
      "validate it.";
  // Parses a summary, stores it in the shared info and returns just the rows it adds. Each call
  // replaces the signatures of the call before, so the summaries do not mix.
  const auto signatureRows = [&](const char* summary) {
    info.signatures = vxm_pdf_signature_info(std::string(summary));
    EXPECT_TRUE(info.signatures) << summary;
    std::vector<VXMDocInfoRow> rows = makeDocumentRows(info, std::nullopt);
    // The signature rows come last, directly after Attachments, so the rest of the list is cut off
    // there. The Attachments row must therefore stay present and ahead of them. The result is a
    // copy and outlives the local rows.
    const auto attachments = std::find_if(rows.begin(), rows.end(), [](const VXMDocInfoRow& r) { return r.label == "Attachments"; });
    return std::vector<VXMDocInfoRow>(attachments + 1, rows.end());
  };
  // One signature over the first 4000 bytes of a file of 5000, so the file has grown since it was
  // signed and the help says so.
  std::vector<VXMDocInfoRow> rows = signatureRows(
      R"({"count":1,"emptyFields":0,"documentLevel":true,"fields":[{"field":"Sig1","subFilter":"adbe.pkcs7.detached",
          "signer":"Ada","date":"2024-03-15 10:30:00 +01:00","reason":"Approval","page":2,"coveredBytes":4000,
          "coversWholeFile":false}]})");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "Digital Signatures");
  EXPECT_EQ(rows[0].value, "1 signature \u2014 document level");
  // At document level the help warns which ways of saving break the signature.
  EXPECT_EQ(rows[0].help,
            "The signature digests the bytes of this file, so Save As / Export a Copy (which rebuilds the file and "
            "renumbers its objects) invalidates it; Save keeps it. This app reads the signature from the file's "
            "/AcroForm; it does not validate it.");
  // A known signer makes the label Signed By; without one the label is Signature and its position,
  // as in the next block.
  EXPECT_EQ(rows[1].label, "Signed By");
  EXPECT_EQ(rows[1].value, "Ada \u2014 2024-03-15 10:30:00 +01:00 \u2014 page 2");
  EXPECT_EQ(rows[1].help, "Field \u201cSig1\u201d. /SubFilter adbe.pkcs7.detached. Reason: Approval. Its /ByteRange "
                          "covers the first 4000 of 5000 bytes: the file was updated after it was signed. " + claim);

  // Three signatures without a signer, one for each outcome: the range matches the 5000 bytes, it
  // runs past the end, or it is not stated. In the second, beyondEndOfFile outranks
  // coversWholeFile, which is also true there. Page 0 in the third adds no page to the value.
  rows = signatureRows(R"({"count":2,"emptyFields":0,"documentLevel":false,"fields":[{"coveredBytes":5000,
      "coversWholeFile":true},{"coveredBytes":9000,"coversWholeFile":true,"beyondEndOfFile":true},{"page":0}]})");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].value, "2 signatures");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix; the
  // rest of the help is left open.
  EXPECT_EQ(rows[0].help.rfind("No signature field here digests this file's own bytes. ", 0), 0u);
  EXPECT_EQ(rows[1].label, "Signature 1");
  EXPECT_EQ(rows[1].value, "Unnamed");
  EXPECT_EQ(rows[1].help, "Its /ByteRange covers all 5000 bytes of the file. " + claim);
  EXPECT_EQ(rows[2].help, "Its /ByteRange ends at byte 9000, past the end of the 5000-byte file \u2014 the file "
                          "changed after it was signed. " + claim);
  EXPECT_EQ(rows[3].label, "Signature 3");
  EXPECT_EQ(rows[3].value, "Unnamed");
  EXPECT_EQ(rows[3].help, "It states no /ByteRange. " + claim);

  // With no signature but empty fields, a single row counts the fields under another label.
  rows = signatureRows(R"({"count":0,"emptyFields":1,"documentLevel":false})");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "Signature Fields");
  EXPECT_EQ(rows[0].value, "1, unsigned");
  // Empty fields take precedence over signaturesExist: the row still counts the three unsigned
  // ones. Only when there are none, as in the next summary, does the flag produce Declared, none
  // found.
  rows = signatureRows(R"({"count":0,"emptyFields":3,"documentLevel":false,"signaturesExist":true})");
  EXPECT_EQ(rows.at(0).value, "3, unsigned");
  rows = signatureRows(R"({"count":0,"emptyFields":0,"documentLevel":false,"signaturesExist":true})");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "Digital Signatures");
  EXPECT_EQ(rows[0].value, "Declared, none found");
  // A summary with nothing to report adds no row at all.
  EXPECT_TRUE(signatureRows(R"({"count":0,"emptyFields":0,"documentLevel":false})").empty());
}

TEST(DocInfoTexts, FontColourMediaRowsAndTheFooter) {
  json j = docinfo_rules_snapshot();
  j["fonts"] = json::parse(R"([
      {"name":"ABCDEF+Minion","family":"Minion","subset":true,"subtype":"/Type0","cidSubtype":"/CIDFontType0",
       "ordering":"Identity","encoding":"Identity-H","embedded":true,"programKind":"CFF","type3":false,
       "unreadable":false,"inForm":false,"pages":1},
      {"subset":false,"embedded":false,"programKind":"ignored","type3":false,"unreadable":false,"inForm":false,"pages":2},
      {"name":"Arial,Bold","family":"Arial","subset":false,"subtype":"/TrueType","embedded":false,"type3":false,
       "unreadable":false,"inForm":false,"pages":4}])");
  // The second entry has neither family nor detail and zero components. It must still give a row,
  // named Unknown, with the component count left out.
  j["colorSpaces"] = json::parse(R"([{"family":"Separation","components":1,"detail":"PANTONE 185 C","pages":1,
      "fromImage":false},{"components":0,"pages":2,"fromImage":true}])");
  j["images"] = json::parse(R"({"count":2,"withAlpha":1,"stencilMasks":0,"maxPixels":6000000,"bpc":[1,8],
      "filters":["DCTDecode","FlateDecode"],"spaces":["DeviceRGB"]})");
  j["transparency"] = json::parse(R"({"any":true,"pageGroups":0,"softMasks":2,"constantAlpha":1,"blendModes":["Multiply"]})");
  // Kept in step with the font list above, where two of the three are not embedded; the footer
  // reports this number.
  j["fontsNotEmbedded"] = 2;
  const VXMDocInfoDTO info = *decodeDocInfo(j.dump());
  // The unnamed font is looked up under "" in both; Arial by its family.
  const std::vector<VXMDocInfoFontRow> fonts =
      makeFontRows(info, {"", "Arial"}, {{"", "Nimbus Sans"}, {"Arial", "Liberation Sans"}});
  ASSERT_EQ(fonts.size(), 3u);
  // The kind joins subtype, CID subtype, ordering and program kind. The encoding Identity-H is not
  // part of it and appears only in the detail text.
  EXPECT_EQ(fonts[0].kind, "Type 0 (composite) \u00b7 CIDFontType0 (CFF) \u00b7 Identity \u00b7 CFF");
  EXPECT_EQ(fontDetailText(fonts[0]), "embedded \u00b7 Type 0 (composite) \u00b7 CIDFontType0 (CFF) \u00b7 Identity "
                                      "\u00b7 CFF \u00b7 Identity-H \u00b7 1 page");
  EXPECT_EQ(fontHelpText(fonts[0]), "ABCDEF+Minion\n" + fontDetailText(fonts[0]));
  EXPECT_EQ(fonts[1].name, "(unnamed font resource)");
  EXPECT_EQ(fonts[1].kind, "");
  EXPECT_EQ(fonts[1].shownAs, "Nimbus Sans");
  EXPECT_TRUE(fonts[1].substituted);
  EXPECT_EQ(fonts[2].shownAs, "Liberation Sans");
  // For a font that is not embedded, the detail names the face shown in its place, and the help
  // adds a warning about the substitution.
  EXPECT_EQ(fontDetailText(fonts[2]), "NOT embedded \u2014 shown as Liberation Sans \u00b7 TrueType \u00b7 4 pages");
  EXPECT_EQ(fontHelpText(fonts[2]), "Arial,Bold\n" + fontDetailText(fonts[2]) +
                                        "\nThis font is not in the file: it is being substituted, and a substitution "
                                        "is never exactly the author\u2019s type.");
  // Nothing known of it: an exact system match.
  const std::vector<VXMDocInfoFontRow> plain = makeFontRows(info, {}, {});
  EXPECT_EQ(fontDetailText(plain[2]), "NOT embedded \u2014 exact system match \u00b7 TrueType \u00b7 4 pages");
  // The same font without an entry in either lookup counts as present on the computer, so the help
  // must reassure instead of warn. Only that phrase is compared.
  EXPECT_NE(fontHelpText(plain[2]).find("but this computer has the exact face"), std::string::npos);

  const std::vector<VXMDocInfoColorRow> colours = makeColorRows(info);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colorDetailText(colours[0]), "1 component \u00b7 PANTONE 185 C \u00b7 1 page");
  // The help tells where the colour space was found; this one comes from the page resources
  // because fromImage is false.
  EXPECT_EQ(colorHelpText(colours[0]), "Separation \u2014 named by a page\u2019s /Resources /ColorSpace.");
  EXPECT_EQ(colours[1].family, "Unknown");
  EXPECT_EQ(colorDetailText(colours[1]), "2 pages \u00b7 images");

  using Rows = std::vector<std::pair<std::string, std::string>>;
  // Counts of zero give no row: stencilMasks and pageGroups are 0 here and do not appear. Lists
  // are joined with commas, and the depths 1 and 8 become 1-bit, 8-bit.
  EXPECT_EQ(docinfo_rules_rows(makeMediaRows(info)),
            (Rows{{"Images", "2"}, {"Colour Spaces", "DeviceRGB"}, {"Bit Depth", "1-bit, 8-bit"},
                  {"Compression", "DCTDecode, FlateDecode"}, {"With Transparency", "1"},
                  {"Largest Image", "6000000 pixels"}, {"Transparency", "Yes"}, {"Soft Masks", "2"},
                  {"Constant Alpha", "1"}, {"Blend Modes", "Multiply"}}));
  // Without images or transparency only these two rows remain, so the section is not left empty.
  EXPECT_EQ(docinfo_rules_rows(makeMediaRows(*decodeDocInfo(docinfo_rules_snapshot().dump()))),
            (Rows{{"Images", "0"}, {"Transparency", "No"}}));

  EXPECT_EQ(makeFooter(info), "3 pages \u00b7 3 fonts, 2 NOT embedded.");
  VXMDocInfoDTO one = info;
  one.pageCount = 1;
  // Keeps only the first font, which is embedded, so the count of 0 set next agrees with the list.
  one.fonts.resize(1);
  one.fontsNotEmbedded = 0;
  EXPECT_EQ(makeFooter(one), "1 page \u00b7 1 fonts, all embedded.");
  one.fonts.clear();
  EXPECT_EQ(makeFooter(one), "1 page \u00b7 no fonts declared.");

  VXMDocInfoDTO dated = info;
  // The two date keys get readable labels and Title keeps its own. Values pass through as they
  // are, even an x where a date belongs.
  dated.meta = std::vector<VXMDocInfoMetaDTO>{{"Title", "Report"}, {"CreationDate", "2024-01-02"}, {"ModDate", "x"}};
  EXPECT_EQ(docinfo_rules_rows(makeMetaRows(dated)), (Rows{{"Title", "Report"}, {"Created", "2024-01-02"}, {"Modified", "x"}}));
}

TEST(DocInfoPermissions, WhenApplyIsEnabled) {
  struct Case {
    const char* name;
    bool requireOpen;
    const char *user, *userVerify, *owner, *ownerVerify;
    bool canApply;
  };
  // Apply needs an owner password typed the same twice. The open password pair counts only while
  // requireOpen is set, so in the last case its mismatch does no harm. Nothing is trimmed: a
  // trailing space makes the owner pair differ.
  const Case cases[] = {
      {"nothing typed", false, "", "", "", "", false},
      {"owner alone, twice", false, "", "", "own", "own", true},
      {"owner mismatch", false, "", "", "own", "owm", false},
      {"owner verify empty", false, "", "", "own", "", false},
      {"spaces count", false, "", "", "own ", "own", false},
      {"open required, none typed", true, "", "", "own", "own", false},
      {"open required, mismatch", true, "open", "opem", "own", "own", false},
      {"open required, both pairs", true, "open", "open", "own", "own", true},
      {"open hidden keeps its text but is not needed", false, "open", "x", "own", "own", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXMPermissionsSheetState s;
    s.requireOpen = c.requireOpen;
    s.userPassword = c.user;
    s.userVerify = c.userVerify;
    s.ownerPassword = c.owner;
    s.ownerVerify = c.ownerVerify;
    EXPECT_EQ(s.canApply(), c.canApply);
  }
  VXMPermissionsSheetState s;
  s.userPassword = "typed";
  EXPECT_FALSE(s.openPasswordsMismatch());  // nothing in Verify yet
  s.userVerify = "other";
  // The mismatch is reported although requireOpen was not set on this state, so it depends on the
  // two texts alone.
  EXPECT_TRUE(s.openPasswordsMismatch());
  // The note keeps its first wording while Verify is untouched and also when both match; only a
  // differing Verify turns it into the mismatch message.
  s.ownerPassword = "own";
  EXPECT_EQ(s.ownerNote(), "An owner password is required");
  s.ownerVerify = "own";
  EXPECT_EQ(s.ownerNote(), "An owner password is required");
  s.ownerVerify = "x";
  EXPECT_EQ(s.ownerNote(), "The owner passwords do not match.");
  // The open password goes only while one is required; encryption always.
  const VXMDocInfoSecurityRequest r = s.request();
  EXPECT_TRUE(r.encrypt);
  EXPECT_EQ(r.userPassword, "");
  EXPECT_EQ(r.ownerPassword, "own");
  // request() reads the passwords from the state, so it has to run before they are wiped.
  s.wipePasswords();
  EXPECT_TRUE(s.userPassword.empty() && s.userVerify.empty() && s.ownerPassword.empty() && s.ownerVerify.empty());

  VXMDocInfoSecurity record;
  record.requiresOpenPassword = true;
  record.allowCopy = false;
  record.allowPrint = true;
  // The sheet starts from the document's current permissions and its need for an open password,
  // but the password itself is to be typed again.
  const VXMPermissionsSheetState fromRecord = VXMPermissionsSheetState::fromSecurity(record);
  EXPECT_TRUE(fromRecord.requireOpen);
  EXPECT_FALSE(fromRecord.allowCopy);
  EXPECT_TRUE(fromRecord.userPassword.empty());
  // With no security record the sheet starts with everything allowed and no password needed to
  // open.
  const VXMPermissionsSheetState fresh = VXMPermissionsSheetState::fromSecurity(std::nullopt);
  EXPECT_FALSE(fresh.requireOpen);
  EXPECT_TRUE(fresh.allowPrint && fresh.allowCopy && fresh.allowAssemble && fresh.allowAnnotate && fresh.allowForms);

  EXPECT_EQ(VXMPermissionsSheetState::refusalLine(std::string("The owner password is required to change the security of this document.")),
            "The permissions could not be set \u2014 The owner password is required to change the security of this document.");
  // Without a reason from the document, a general one fills the same sentence.
  EXPECT_EQ(VXMPermissionsSheetState::refusalLine(std::nullopt),
            "The permissions could not be set \u2014 the document refused the change.");
}

}  // namespace
