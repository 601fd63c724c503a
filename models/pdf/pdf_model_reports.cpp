// The reports the document controller asks for once a document is open:
// what the opening repaired and noted, the colour mode, and the fonts shown
// with a stand-in of another name.
#include <cctype>
#include <exception>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "gfx/typeface.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/pdf_save_options.h"
#include "pdf/colour/color_mode.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_names.h"
#include "pdf/render/font_census.h"
#include "pdf/report/info.h"
#include "pdf/report/signatures.h"
#include "pdf/save/save.h"

namespace {

// The list is added to what out already holds, so a caller can build its object around it. An
// empty list still gives a complete [].
void append_strings(const std::vector<std::string>& list, std::string& out) {
  out += '[';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    VXMPdfModel::append_json_string(list[i], out);
  }
  out += ']';
}

// ASCII letters and digits, lower-cased, "oblique" read as "italic",
// "regular" and "roman" left out.
std::string normalised_font_name(const std::string& name) {
  std::string s;
  // The character is unsigned because isalnum and tolower must not be given a negative value. The
  // 0x80 test then drops bytes that a locale might count as letters.
  for (unsigned char c : name)
    if (std::isalnum(c) && c < 0x80) s += char(std::tolower(c));
  auto replace_all = [&](const std::string& what, const std::string& with) {
    // The search resumes after the inserted text, so a replacement is not scanned again. With an
    // empty replacement it resumes where the removed word began.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
      s.replace(at, what.size(), with);
  };
  // Punctuation, spaces and case are gone by now, so the words are found however the name was
  // spaced: Helvetica-BoldOblique and Helvetica Bold Italic both end as helveticabolditalic, and
  // Times New Roman as timesnew.
  replace_all("oblique", "italic");
  replace_all("regular", "");
  replace_all("roman", "");
  return s;
}

// The stand-in's name: its family, a space and its style word when it has one.
std::string resolved_name(const pdfm::SubstitutedFont& record) {
  std::string family = record.resolved;
  gfx::TypefaceRef face = pdfi::system_typeface_for(record.requested, QPDFObjectHandle::newNull());
  // Without a typeface the name in the record stands. A typeface with an empty family name keeps
  // that name too, but still gets its style word.
  if (!face) return family;
  if (!face->familyName().empty()) family = face->familyName();
  const gfx::FontStyle style = face->fontStyle();
  std::string word;
  // Past the Light test the heaviest bound comes first: 650 fails 800 and 700 and becomes
  // Semibold, while testing 600 earlier would give a 700 face that word as well. Weights from 301
  // to 599 get no word.
  if (style.weight <= 300) word = "Light";
  else if (style.weight >= 800) word = "Black";
  else if (style.weight >= 700) word = "Bold";
  else if (style.weight >= 600) word = "Semibold";
  // An upright face at weight 400 keeps the bare family. Slanted, Arial at 700 gives "Arial Bold
  // Italic" and at 400 "Arial Italic", with no doubled space.
  if (style.slant != gfx::FontStyle::Slant::Upright) word += word.empty() ? "Italic" : " Italic";
  return word.empty() ? family : family + " " + word;
}

}  // namespace

std::string VXMPdfModel::openReportJSON() const {
  if (!_doc || !_hold) return "{}";
  // Its answers may finish a deferred open, which reads the document.
  std::lock_guard<std::mutex> lock(_hold->mutex);
  // Tested under the mutex, so that no report is built once the holder has lost its document.
  if (!_hold->doc) return "{}";
  std::string out = std::string("{\"encrypted\":") + (_doc->encrypted_at_open ? "true" : "false") +
                    ",\"recovered\":" + (_doc->repaired() ? "true" : "false") + ",\"warnings\":";
  append_strings(_doc->open_warnings(), out);
  out += ",\"notes\":";
  append_strings(_doc->open_notes(), out);
  return out + "}";
}

bool VXMPdfModel::openReadingDeferred() const {
  if (!_doc || !_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return _hold->doc && _hold->doc->open_deferred_pending();
}

std::optional<std::string> VXMPdfModel::detectedColorMode() {
  if (!_doc) return std::nullopt;
  // Unknown stands if the callback does not run. It and any mode other than RGB and CMYK come back
  // as nullopt, so callers handle one "not known" case.
  pdfm::ColorMode mode = pdfm::ColorMode::Unknown;
  vxm_withDoc([&](pdfm::Doc& doc) { mode = pdfm::detect_color_mode(doc); });
  if (mode == pdfm::ColorMode::RGB) return std::string("rgb");
  if (mode == pdfm::ColorMode::CMYK) return std::string("cmyk");
  return std::nullopt;
}

std::string VXMPdfModel::substitutedFontsJSON() {
  std::string entries;
  int count = 0;
  vxm_withDoc([&](pdfm::Doc& doc) {
    std::vector<pdfm::SubstitutedFont> records;
    try {
      records = pdfm::substituted_fonts(doc);
    } catch (const std::exception&) {
      // This leaves the callback only. The method still returns a well-formed object with count 0
      // and an empty fonts array.
      return;  // an inventory that cannot be read lists nothing
    }
    for (const pdfm::SubstitutedFont& record : records) {
      std::string entry = "{\"requested\":";
      append_json_string(record.requested, entry);
      if (record.type3) {
        entry += ",\"type3\":true";
      } else if (record.unreadable) {
        entry += ",\"unreadable\":true";
      } else {
        const std::string resolved = resolved_name(record);
        // Names that differ only in spelling are not reported: ArialMT-Regular and "Arial MT" both
        // normalise to arialmt. The skip comes before the counter moves, so count matches the
        // entries listed.
        if (normalised_font_name(resolved) == normalised_font_name(record.requested)) continue;
        entry += ",\"resolved\":";
        append_json_string(resolved, entry);
      }
      entry += ",\"pages\":" + std::to_string(record.pages) + "}";
      // The old value of count decides the comma: 0 for the first entry gives none, later ones get
      // one in front.
      entries += (count++ ? "," : "") + entry;
    }
  });
  return "{\"count\":" + std::to_string(count) + ",\"fonts\":[" + entries + "]}";
}

std::string VXMPdfModel::documentSignaturesJSON() {
  if (!_doc) return "{}";
  std::string out = "{}";
  vxm_withDoc([&](pdfm::Doc& doc) { out = pdfd::signatures_json(pdfd::read_signatures(doc)); });
  return out;
}

std::string VXMPdfModel::signaturesBrokenBySaveJSON(int32_t mode, const nlohmann::json& options) {
  if (!_doc) return "[]";
  VXMPdfModelError error;
  // Null options mean the default SaveOptions. Anything else goes through the same reader as
  // assembleDataFullWithOptions, so the forecast and the save understand options alike.
  const std::optional<pdfm::SaveOptions> o =
      options.is_null() ? std::optional<pdfm::SaveOptions>(pdfm::SaveOptions{}) : vxm_pdf_save_options(options, &error);
  if (!o) return "[]";
  std::string out = "[]";
  vxm_withDoc([&](pdfm::Doc& doc) {
    out = pdfd::broken_signatures_json(pdfd::signatures_broken_by_save(doc, mode, *o));
  });
  return out;
}

std::string VXMPdfModel::signaturesBrokenByNewFileJSON() {
  if (!_doc) return "[]";
  std::string out = "[]";
  vxm_withDoc([&](pdfm::Doc& doc) { out = pdfd::broken_signatures_json(pdfd::signatures_broken_by_new_file(doc)); });
  return out;
}

std::string VXMPdfModel::signaturesBrokenByRedactionJSON(int64_t pageIndex) {
  if (!_doc) return "[]";
  std::string out = "[]";
  vxm_withDoc([&](pdfm::Doc& doc) {
    int32_t row = -1;
    // A negative index is passed on as row -1, while an index at or past the end leaves "[]" as
    // the answer: with three pages, 5 stops here. The comparison is made in 64 bits, before the
    // index is narrowed.
    if (pageIndex >= 0) {
      row = pageIndex < int64_t(doc.page_order.size()) ? doc.row_at(int32_t(pageIndex)) : -1;
      if (row < 0) return;
    }
    const pdfd::BrokenByRedaction broken = pdfd::signatures_broken_by_redaction(doc, row);
    // With exceptions turned off, a parse failure gives a discarded value, which the array test
    // below turns into the "[]" already in out.
    nlohmann::json rows = nlohmann::json::parse(pdfd::broken_signatures_json(broken.signatures), nullptr, false);
    if (!rows.is_array()) return;
    // Flags and rows are paired by position, so both must keep the same order. The loop stops at
    // the shorter of the two.
    for (size_t i = 0; i < rows.size() && i < broken.widget_redacted.size(); ++i)
      if (broken.widget_redacted[i]) rows[i]["widgetRedacted"] = true;
    out = rows.dump();
  });
  return out;
}

std::string VXMPdfModel::documentInfoJSON() {
  if (!_doc) return "{}";
  std::string out = "{}";
  vxm_withDoc([&](pdfm::Doc& doc) {
    pdfd::DocInfo info = pdfd::read_info(doc);
    // After a save the file is the one written, not the one opened.
    if (const int64_t saved = savedFileSize(); info.ok && saved >= 0) info.fileSize = saved;
    // The size must be replaced before this call, which turns info into the text returned.
    out = pdfd::info_json(info);
  });
  return out;
}
