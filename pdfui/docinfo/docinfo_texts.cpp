/*
 * Builds the palette's rows, footer and help sentences from the decoded records. The make
 * functions turn a document's records into rows numbered by position, leaving out rows that would
 * have nothing to say. For fonts, makeFontRows first folds the substitution data into each row,
 * and the detail and help texts then read the row alone, so all they need must be stored there.
 * Nothing is kept between calls: the result depends only on the arguments.
 */
#include "pdfui/docinfo/docinfo_texts.h"

#include <cmath>

#include "pdfui/commands/command_text.h"

namespace vxm::pdfui {

namespace {

// The separator depends on whether any text has been written yet, not on the index. With ", " the
// parts "", "A" give "A", but "A", "", "B" give "A, , B"; docinfo_join_present drops the empty
// parts first.
std::string docinfo_join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// The non-empty parts joined.
std::string docinfo_join_present(const std::vector<std::string>& parts, const std::string& separator) {
  std::vector<std::string> kept;
  for (const std::string& p : parts)
    if (!p.empty()) kept.push_back(p);
  return docinfo_join(kept, separator);
}

std::string docinfo_int(int64_t n) { return std::to_string(n); }
std::string docinfo_present(bool present) { return present ? "Present" : "None"; }

struct DocInfoRows {
  std::vector<VXMDocInfoRow> rows;
  void add(std::string label, std::string value, std::string help = {}) {
    // The id is the row's position, read before the push, so it shifts when an optional row comes
    // in above: File Size has id 3 with one page size, and 4 when Cropped Pages precedes it.
    rows.push_back({int64_t(rows.size()), std::move(label), std::move(value), std::move(help)});
  }
};

constexpr const char* kDocInfoNotValidated = "This app reads the signature from the file's /AcroForm; it does not validate it.";

// Reports the first case that holds: signatures found, then unsigned fields only, then just the
// form's flag. When none holds, no row is added.
void docinfo_signature_rows(DocInfoRows& out, const VXMPdfSignatureInfo& s, int64_t fileSize) {
  if (s.count >= 1) {
    std::string value = s.count == 1 ? std::string("1 signature") : docinfo_int(s.count) + " signatures";
    if (s.documentLevel) value += " \u2014 document level";
    const std::string help =
        std::string(s.documentLevel
                        ? "The signature digests the bytes of this file, so Save As / Export a Copy (which rebuilds "
                          "the file and renumbers its objects) invalidates it; Save keeps it. "
                        : "No signature field here digests this file's own bytes. ") +
        kDocInfoNotValidated;
    out.add("Digital Signatures", value, help);
    int64_t number = 0;
    // An absent list loops zero times, leaving the summary row alone. The labels are chosen by
    // `count`, while the numbers run over the entries, starting at 1.
    for (const VXMPdfSignature& f : s.fields.value_or(std::vector<VXMPdfSignature>())) {
      ++number;
      const std::string label = s.count == 1 ? std::string("Signed By") : "Signature " + docinfo_int(number);
      std::vector<std::string> parts = {f.signer.value_or(""), f.date.value_or("")};
      // A page of 0 is left out like an absent one, since page numbers shown here start at 1.
      if (f.page && *f.page > 0) parts.push_back("page " + docinfo_int(*f.page));
      std::string shown = docinfo_join_present(parts, " \u2014 ");
      // Reached when signer, date and page are all missing; a page alone is enough to give "page
      // 3".
      if (shown.empty()) shown = "Unnamed";
      std::vector<std::string> sentences;
      if (f.field && !f.field->empty()) sentences.push_back("Field \u201c" + *f.field + "\u201d.");
      if (f.subFilter && !f.subFilter->empty()) sentences.push_back("/SubFilter " + *f.subFilter + ".");
      if (f.reason && !f.reason->empty()) sentences.push_back("Reason: " + *f.reason + ".");
      // The order matters: the branches below read coveredBytes, so its absence is tested first,
      // and a range past the end is reported before full coverage is considered. Flags that are
      // absent count as false: 9000 covered bytes in a 12000-byte file with neither flag give
      // "covers the first 9000 of 12000 bytes".
      if (!f.coveredBytes)
        sentences.push_back("It states no /ByteRange.");
      else if (f.beyondEndOfFile.value_or(false))
        sentences.push_back("Its /ByteRange ends at byte " + docinfo_int(*f.coveredBytes) + ", past the end of the " +
                            docinfo_int(fileSize) + "-byte file \u2014 the file changed after it was signed.");
      else if (f.coversWholeFile.value_or(false))
        sentences.push_back("Its /ByteRange covers all " + docinfo_int(*f.coveredBytes) + " bytes of the file.");
      else
        sentences.push_back("Its /ByteRange covers the first " + docinfo_int(*f.coveredBytes) + " of " +
                            docinfo_int(fileSize) + " bytes: the file was updated after it was signed.");
      sentences.push_back(std::string("The signer name is the file's own claim. ") + kDocInfoNotValidated);
      out.add(label, shown, docinfo_join(sentences, " "));
    }
    return;
  }
  // Only reached with no signature at all; a signed document does not mention its remaining empty
  // fields.
  if (s.emptyFields >= 1) {
    out.add("Signature Fields", s.emptyFields == 1 ? std::string("1, unsigned") : docinfo_int(s.emptyFields) + ", unsigned",
            "The form carries signature fields that were never signed, so there is no signature in this document.");
    return;
  }
  if (s.signaturesExist.value_or(false))
    out.add("Digital Signatures", "Declared, none found",
            "The /AcroForm sets /SigFlags SignaturesExist, but no signature field in the form carries a signature. "
            "Fields held in XFA form data are not read.");
}

}  // namespace

std::string pointText(double points) {
  // Rounding to hundredths comes before the whole-number test, so 612.004 is shown as "612" while
  // 595.276 keeps its decimals as 595.28.
  const double rounded = std::round(points * 100) / 100;
  // The bound lies just under the largest int64_t, because converting a double outside the
  // integer's range is undefined. Infinities, NaN and huge values go to fixedText instead.
  if (std::isfinite(rounded) && rounded == std::trunc(rounded) && std::fabs(rounded) < 9.2e18)
    return docinfo_int(int64_t(rounded));
  return fixedText(rounded, 2);
}

std::string pageSizeText(const VXMDocInfoSizeDTO& size) {
  // Each dimension falls back to the media box by itself when its crop value is absent.
  const double w = size.cropW.value_or(size.w);
  const double h = size.cropH.value_or(size.h);
  // A point is 1/72 inch and an inch 25.4 mm, so 612 × 792 pt becomes 215.9 × 279.4 mm. The
  // millimetres come from the unrounded points.
  std::string text = pointText(w) + " \u00d7 " + pointText(h) + " pt  (" + fixedText(w * 25.4 / 72, 1) + " \u00d7 " +
                     fixedText(h * 25.4 / 72, 1) + " mm)";
  // Width and height are not swapped for a rotated page; a quarter turn is only stated after the
  // unrotated size.
  if (size.rotate != 0) text += ", rotated " + docinfo_int(size.rotate) + "\u00b0";
  return text;
}

// Units are powers of 1024: 1023 stays in bytes, 2048 is "2 KB" and 1572864 is "1.5 MB". There is
// no larger unit, so 2147483648 bytes are shown as 2048.0 MB.
std::string byteSizeText(int64_t bytes) {
  if (bytes < 1024) return docinfo_int(bytes) + " bytes";
  if (bytes < 1048576) return fixedText(double(bytes) / 1024, 0) + " KB";
  return fixedText(double(bytes) / 1048576, 1) + " MB";
}

std::string fontSubtypeName(const std::optional<std::string>& subtype) {
  // The empty case must leave before the end of the function, where substr(1) would throw on an
  // empty string.
  if (!subtype || subtype->empty()) return {};
  if (*subtype == "/Type1") return "Type 1";
  if (*subtype == "/MMType1") return "Multiple Master";
  if (*subtype == "/TrueType") return "TrueType";
  if (*subtype == "/Type0") return "Type 0 (composite)";
  if (*subtype == "/Type3") return "Type 3";
  // Other subtypes are shown under their PDF name without its first character, which is expected
  // to be the slash.
  return subtype->substr(1);
}

std::string cidSubtypeName(const std::optional<std::string>& subtype) {
  // Handles absent, empty and unlisted names as fontSubtypeName does; an empty result is dropped
  // when the font's kind is joined.
  if (!subtype || subtype->empty()) return {};
  if (*subtype == "/CIDFontType0") return "CIDFontType0 (CFF)";
  if (*subtype == "/CIDFontType2") return "CIDFontType2 (TrueType)";
  return subtype->substr(1);
}

// The row order here is the display order. `forms` may be none when its snapshot did not decode;
// the Form Fields row then relies on `info` alone.
std::vector<VXMDocInfoRow> makeDocumentRows(const VXMDocInfoDTO& info, const std::optional<VXMDocInfoFormsDTO>& forms) {
  DocInfoRows out;
  const std::string version = info.version.value_or("");
  std::string versionHelp;
  // Explained only when both versions are stated and differ. The version shown is taken from the
  // snapshot, not worked out from these two.
  if (info.headerVersion && info.catalogVersion && *info.headerVersion != *info.catalogVersion)
    versionHelp = "The %PDF header says " + *info.headerVersion + "; the catalog's /Version raises it to " +
                  *info.catalogVersion + ".";
  out.add("Version", version.empty() ? std::string() : "PDF " + version, versionHelp);
  out.add("Pages", docinfo_int(info.pageCount));
  // With a single size the row is plain "Page Size"; from two on, the rows are numbered from 1 and
  // say how many pages have that size and where it first occurs.
  const bool several = info.sizes.size() > 1;
  int64_t group = 0;
  for (const VXMDocInfoSizeDTO& size : info.sizes) {
    ++group;
    std::string value = pageSizeText(size);
    if (several)
      value += "  \u2014 " + countedWord(size.count, "page") + ", from page " + docinfo_int(size.firstPage);
    std::string help;
    // Both crop dimensions are needed here because the sentence quotes them as a pair.
    if (size.cropW && size.cropH)
      help = "Crop box " + pointText(*size.cropW) + " \u00d7 " + pointText(*size.cropH) + " pt on a media box of " +
             pointText(size.w) + " \u00d7 " + pointText(size.h) + " pt.";
    out.add(several ? "Page Size " + docinfo_int(group) : std::string("Page Size"), value, help);
  }
  if (info.croppedPages > 0)
    out.add("Cropped Pages", docinfo_int(info.croppedPages),
            "Pages whose crop box differs from their media box: the page is shown smaller than the sheet it is "
            "defined on.");
  out.add("File Size", byteSizeText(info.fileSize));
  out.add("Objects", docinfo_int(info.objects), "The highest object number the original file uses.");
  out.add("Fast Web View", info.linearized ? "Yes (linearized)" : "No");
  // Three states: stated true, stated false, and not stated. The last leaves the value empty and
  // explains why in the help, so that silence is not shown as "No".
  out.add("Tagged PDF", info.tagged ? (*info.tagged ? "Yes" : "No") : "",
          info.tagged ? std::string() : std::string("The file states no /MarkInfo /Marked."));
  out.add("PDF/A", info.pdfa ? "Part " + *info.pdfa : std::string(),
          info.pdfa ? "As claimed by the file's own XMP (pdfaid)." : "The file's XMP claims no PDF/A conformance.");
  if (info.outputIntents && !info.outputIntents->empty())
    out.add("Output Intent", docinfo_join(*info.outputIntents, ", "));
  out.add("XMP Metadata", docinfo_present(info.xmp));
  out.add("Bookmarks", docinfo_present(info.outline), info.outline ? "See the Bookmarks palette." : "");
  // An absent snapshot, an absent list and an empty list all go to the plain Present or None
  // below, taken from the document information.
  if (forms && forms->fields && !forms->fields->empty()) {
    const int64_t n = int64_t(forms->fields->size());
    int64_t fillable = 0;
    for (const VXMDocInfoFormsDTO::Field& f : *forms->fields) fillable += f.fillable ? 1 : 0;
    // With 12 fields of which 9 are fillable this reads "12 fields, 9 fillable"; when all are, the
    // second number is replaced by "all fillable".
    const std::string value = docinfo_int(n) + " field" + (n == 1 ? "" : "s") +
                              (fillable == n ? std::string(", all fillable") : ", " + docinfo_int(fillable) + " fillable");
    std::string help =
        "Click a field on the page to fill it. Text fields and check boxes can be filled; radio groups, drop-downs, "
        "list boxes, buttons and signature fields cannot yet.";
    if (forms->xfa.value_or(false)) help += " This document also carries an XFA form, which is not read.";
    if (forms->calcOrder.value_or(false)) help += " Its JavaScript calculations are never run.";
    if (forms->std14 && !forms->std14->empty()) {
      help += "\n\nStandard-font resolutions:";
      for (const std::string& entry : *forms->std14) help += "\n\u2022 " + entry;
    }
    out.add("Form Fields", value, help);
  } else {
    out.add("Form Fields", docinfo_present(info.acroForm));
  }
  out.add("Attachments", docinfo_present(info.attachments));
  if (info.signatures) docinfo_signature_rows(out, *info.signatures, info.fileSize);
  return out.rows;
}

std::vector<VXMDocInfoRow> makeMetaRows(const VXMDocInfoDTO& info) {
  DocInfoRows out;
  if (info.meta)
    for (const VXMDocInfoMetaDTO& m : *info.meta)
      out.add(m.key == "CreationDate" ? "Created" : m.key == "ModDate" ? "Modified" : m.key, m.value);
  return out.rows;
}

// `substituted` and the keys of `shownAs` are matched against font names and family names alike.
// The rows keep the snapshot's order.
std::vector<VXMDocInfoFontRow> makeFontRows(const VXMDocInfoDTO& info, const std::set<std::string>& substituted,
                                            const std::map<std::string, std::string>& shownAs) {
  std::vector<VXMDocInfoFontRow> rows;
  rows.reserve(info.fonts.size());
  for (const VXMDocInfoFontDTO& f : info.fonts) {
    VXMDocInfoFontRow row;
    row.id = int64_t(rows.size());
    const std::string name = f.name.value_or("");
    // The family falls back to the name only when it is absent, not when it is an empty string.
    // Lookups use these raw values, never the placeholder shown for an unnamed font.
    const std::string family = f.family.value_or(name);
    row.name = name.empty() ? "(unnamed font resource)" : name;
    // The program kind counts only for an embedded font. For /Type0 with /CIDFontType2 and the
    // ordering "Identity", not embedded, this gives "Type 0 (composite) · CIDFontType2 (TrueType)
    // · Identity".
    row.kind = docinfo_join_present({fontSubtypeName(f.subtype), cidSubtypeName(f.cidSubtype), f.ordering.value_or(""),
                                     f.embedded ? f.programKind.value_or("") : std::string()},
                                    " \u00b7 ");
    row.encoding = f.encoding.value_or("");
    row.embedded = f.embedded;
    row.subset = f.subset;
    row.type3 = f.type3;
    row.unreadable = f.unreadable;
    row.pages = f.pages;
    // The exact name is tried before the family, so an entry for one face wins over the entry for
    // its whole family.
    if (const auto it = shownAs.find(name); it != shownAs.end())
      row.shownAs = it->second;
    else if (const auto byFamily = shownAs.find(family); byFamily != shownAs.end())
      row.shownAs = byFamily->second;
    // Decided apart from shownAs: a font may be substituted with no known replacement, which
    // fontDetailText shows as a bare "NOT embedded".
    row.substituted = substituted.count(name) > 0 || substituted.count(family) > 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<VXMDocInfoColorRow> makeColorRows(const VXMDocInfoDTO& info) {
  std::vector<VXMDocInfoColorRow> rows;
  rows.reserve(info.colorSpaces.size());
  for (const VXMDocInfoColorSpaceDTO& c : info.colorSpaces)
    rows.push_back({int64_t(rows.size()), c.family.value_or("Unknown"), c.detail.value_or(""), c.components, c.pages,
                    c.fromImage});
  return rows;
}

std::vector<VXMDocInfoRow> makeMediaRows(const VXMDocInfoDTO& info) {
  DocInfoRows out;
  const VXMDocInfoImagesDTO& images = info.images;
  out.add("Images", docinfo_int(images.count));
  // The lists and counts below describe images only, so a document without any shows just the
  // zero.
  if (images.count > 0) {
    out.add("Colour Spaces", docinfo_join(images.spaces, ", "));
    std::vector<std::string> depths;
    for (const int64_t bpc : images.bpc) depths.push_back(docinfo_int(bpc) + "-bit");
    out.add("Bit Depth", docinfo_join(depths, ", "));
    out.add("Compression", docinfo_join(images.filters, ", "));
    if (images.withAlpha > 0)
      out.add("With Transparency", docinfo_int(images.withAlpha), "Images carrying an /SMask or a /Mask.");
    if (images.stencilMasks > 0) out.add("Stencil Masks", docinfo_int(images.stencilMasks));
    if (images.maxPixels > 0) out.add("Largest Image", docinfo_int(images.maxPixels) + " pixels");
  }
  const VXMDocInfoTransparencyDTO& t = info.transparency;
  // The yes or no comes from the snapshot's own flag, not from the counts, and is shown even when
  // every count below is zero and its row left out.
  out.add("Transparency", t.any ? "Yes" : "No");
  if (t.pageGroups > 0)
    out.add("Page Groups", docinfo_int(t.pageGroups), "Pages carrying a /Group with /S /Transparency.");
  if (t.softMasks > 0)
    out.add("Soft Masks", docinfo_int(t.softMasks), "Graphics states setting an /SMask other than /None.");
  if (t.constantAlpha > 0)
    out.add("Constant Alpha", docinfo_int(t.constantAlpha), "Graphics states whose /CA or /ca is below 1.");
  if (!t.blendModes.empty()) out.add("Blend Modes", docinfo_join(t.blendModes, ", "));
  return out.rows;
}

std::string makeFooter(const VXMDocInfoDTO& info) {
  std::string footer = countedWord(info.pageCount, "page");
  const std::string fonts = docinfo_int(int64_t(info.fonts.size()));
  // Tested before the embedding count; otherwise a document with no fonts would be reported as "0
  // fonts, all embedded".
  if (info.fonts.empty()) return footer + " \u00b7 no fonts declared.";
  if (info.fontsNotEmbedded < 1) return footer + " \u00b7 " + fonts + " fonts, all embedded.";
  // The total is the length of the list, the other number the snapshot's own count: five fonts
  // with two missing programs end in "5 fonts, 2 NOT embedded."
  return footer + " \u00b7 " + fonts + " fonts, " + docinfo_int(info.fontsNotEmbedded) + " NOT embedded.";
}

// The first matching state wins. Unreadable and Type 3 come before the embedding tests because
// "NOT embedded" would mislead for them. The last state is inferred from the absence of any
// substitution, so it is only as good as the set and map given to makeFontRows.
std::string fontDetailText(const VXMDocInfoFontRow& font) {
  std::string status;
  if (font.unreadable)
    status = "unreadable resource";
  else if (font.type3)
    status = "Type 3 \u2014 glyphs are content streams, there is no program";
  else if (font.embedded)
    status = "embedded";
  else if (!font.shownAs.empty())
    status = "NOT embedded \u2014 shown as " + font.shownAs;
  else if (font.substituted)
    status = "NOT embedded";
  else
    status = "NOT embedded \u2014 exact system match";
  return docinfo_join_present({status, font.kind, font.encoding, countedWord(font.pages, "page")}, " \u00b7 ");
}

std::string fontHelpText(const VXMDocInfoFontRow& font) {
  std::string help = font.name + "\n" + fontDetailText(font);
  // The same exclusions as in the detail text: a Type 3 font has no program to embed, and nothing
  // can be said of an unreadable one.
  if (!font.embedded && !font.type3 && !font.unreadable)
    help += font.substituted
                ? "\nThis font is not in the file: it is being substituted, and a substitution is never exactly the "
                  "author\u2019s type."
                : "\nThis font is not in the file, but this computer has the exact face the document asks for and "
                  "draws it \u2014 the text looks as the author intended, so it is not counted as a substitution.";
  return help;
}

std::string colorDetailText(const VXMDocInfoColorRow& row) {
  // A component count below 1 is taken as unknown and omitted. With an empty detail too, the page
  // count is left, followed by "images" when an image named the space.
  return docinfo_join_present({row.components >= 1 ? countedWord(row.components, "component") : std::string(),
                               row.detail, countedWord(row.pages, "page"), row.fromImage ? "images" : ""},
                              " \u00b7 ");
}

std::string colorHelpText(const VXMDocInfoColorRow& row) {
  // The flag decides which source is named, so each row is credited to a single one.
  return row.family + (row.fromImage ? " \u2014 named by an image XObject\u2019s /ColorSpace."
                                     : " \u2014 named by a page\u2019s /Resources /ColorSpace.");
}

}  // namespace vxm::pdfui
