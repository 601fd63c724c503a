/*
 * Turns JSON reports about a PDF's signatures into records, and those records into the English
 * wording of the warnings shown before an operation that breaks the signatures. One reader is
 * strict and gives a whole report or nothing; the other is lenient and keeps what it can from a
 * list of broken signatures. Separate builders word the copy, save, extract and redaction cases,
 * and they share one function that joins the signature names into a phrase. Nothing here checks a
 * signature or touches a file.
 */
#include "app/controller/pdf_signature_warning.h"

#include <nlohmann/json.hpp>

#include "app/controller/strict_json.h"

// The first non-empty signer in field order stands for the whole document; with no field list, or
// no signer in it, the result is empty and the warnings leave out their signer sentence.
std::string VXMPdfSignatureInfo::signer() const {
  if (fields)
    for (const VXMPdfSignature& f : *fields)
      if (f.signer && !f.signer->empty()) return *f.signer;
  return {};
}

// The reads run straight through and ok() is asked once at the end, so a partly filled record is
// never returned. The keys read with the optional calls may be absent from the result, and users
// of the record must allow for a missing field list.
std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const nlohmann::json& report) {
  VXMStrictJSON r(report);
  VXMPdfSignatureInfo info;
  info.sigFlags = r.optionalInteger("sigFlags");
  info.signaturesExist = r.optionalBoolean("signaturesExist");
  info.appendOnly = r.optionalBoolean("appendOnly");
  info.count = r.integer("count");
  info.emptyFields = r.integer("emptyFields");
  info.documentLevel = r.boolean("documentLevel");
  info.fields = r.optionalArray("fields", [](const nlohmann::json& item) -> std::optional<VXMPdfSignature> {
    VXMStrictJSON f(item);
    VXMPdfSignature s;
    s.field = f.optionalText("field");
    s.subFilter = f.optionalText("subFilter");
    s.signer = f.optionalText("signer");
    s.date = f.optionalText("date");
    s.reason = f.optionalText("reason");
    s.page = f.optionalInteger("page");
    s.coveredBytes = f.optionalInteger("coveredBytes");
    s.coversWholeFile = f.optionalBoolean("coversWholeFile");
    s.beyondEndOfFile = f.optionalBoolean("beyondEndOfFile");
    // Each entry has a reader of its own, so it has to report its own failure here.
    if (!f.ok()) return std::nullopt;
    return s;
  });
  if (!r.ok()) return std::nullopt;
  return info;
}

std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const std::string& json) {
  // With exceptions turned off, malformed text gives a discarded JSON value instead of throwing,
  // and that value goes on to the strict reader.
  return vxm_pdf_signature_info(nlohmann::json::parse(json, nullptr, false));
}

VXMPdfSignatureWarningTexts vxm_pdf_signature_warning_texts(const VXMPdfSignatureInfo& info, bool exportCopy) {
  VXMPdfSignatureWarningTexts t;
  // Title and count sentence follow the report's count, not the length of the field list, which
  // may be missing.
  const bool one = info.count == 1;
  t.title = one ? "Saving a copy will invalidate this document\u2019s digital signature."
                : "Saving a copy will invalidate this document\u2019s digital signatures.";
  const std::string count = one ? "This PDF carries 1 digital signature at document level. "
                                : "This PDF carries " + std::to_string(info.count) +
                                      " digital signatures at document level. ";
  const std::string signer =
      info.signer().empty() ? std::string() : "The file states it was signed by \u201c" + info.signer() + "\u201d. ";
  const std::string operation =
      std::string(exportCopy ? "Exporting a copy writes a self-contained file" : "Saving as a new file writes a self-contained file") +
      ": it is rebuilt from scratch and its objects are renumbered, so the signed bytes are not preserved and the "
      "signature will no longer validate.";
  const std::string wayOut =
      "\n\nTo keep the signature, cancel and use Save (Ctrl+S) on the original file instead: that save appends your "
      "changes and leaves the signed bytes exactly where they are.\n\nThis app does not validate or re-apply "
      "signatures.";
  // Only fields with a name are listed, so this list can be shorter than the count and picks its
  // own singular or plural. With a count of 3 and one named field, the title is plural and this
  // paragraph reads "The signature it breaks".
  std::vector<VXMPdfBrokenSignature> named;
  if (info.fields)
    for (const VXMPdfSignature& f : *info.fields)
      if (f.field && !f.field->empty()) named.push_back({*f.field, f.signer.value_or(""), false});
  const std::string names = named.empty() ? std::string()
                                          : std::string(named.size() == 1 ? "\n\nThe signature it breaks: "
                                                                          : "\n\nThe signatures it breaks: ") +
                                                vxm_pdf_signature_names(named) + ".";
  // Each piece brings its own spacing: the first two end in a space, and the last two begin with a
  // blank line. An empty signer or name list therefore leaves no gap.
  t.informative = count + signer + operation + names + wayOut;
  t.proceed = exportCopy ? "Export Anyway" : "Save Anyway";
  return t;
}

VXMPdfSignatureWarningTexts vxm_pdf_signature_save_texts(const VXMPdfSignatureInfo& info) {
  VXMPdfSignatureWarningTexts t;
  // Unlike the warning for a copy, this one lists the fields that carry a covered byte count and
  // keeps those without a name, which are later shown as "(unnamed)".
  std::vector<VXMPdfBrokenSignature> broken;
  if (info.fields)
    for (const VXMPdfSignature& f : *info.fields)
      if (f.coveredBytes) broken.push_back({f.field.value_or(""), f.signer.value_or(""), false});
  // The number of listed signatures decides the grammar, and the report's count only steps in when
  // none is listed. With a count of 2 and one listed field, the title speaks of one signature
  // while the count sentence still says 2.
  const bool one = broken.empty() ? info.count == 1 : broken.size() == 1;
  t.title = one ? "Saving will invalidate this document\u2019s digital signature."
                : "Saving will invalidate this document\u2019s digital signatures.";
  const std::string count = info.count == 1 ? "This PDF carries 1 digital signature at document level. "
                                            : "This PDF carries " + std::to_string(info.count) +
                                                  " digital signatures at document level. ";
  const std::string signer =
      info.signer().empty() ? std::string() : "The file states it was signed by \u201c" + info.signer() + "\u201d. ";
  const std::string operation =
      std::string("This save cannot append your changes after the signed bytes: it rebuilds the file from scratch "
                  "and renumbers its objects, so the signed bytes are not preserved and ") +
      (one ? "the signature will" : "the signatures will") + " no longer validate.";
  const std::string names = broken.empty() ? std::string()
                                           : std::string(one ? "\n\nThe signature it breaks: "
                                                             : "\n\nThe signatures it breaks: ") +
                                                 vxm_pdf_signature_names(broken) + ".";
  const std::string wayOut =
      std::string("\n\nTo keep ") + (one ? "the signature" : "the signatures") +
      ", cancel: the file on disk stays as it is and your changes stay unsaved.\n\nThis app does not validate or "
      "re-apply signatures.";
  t.informative = count + signer + operation + names + wayOut;
  t.proceed = "Save Anyway";
  return t;
}

// Malformed text and anything but an array give an empty list. Entries that are not objects are
// skipped, while a missing or mistyped key just keeps its default. So [{"field":"A"}, 5, {}] gives
// two records, the second without a name.
std::vector<VXMPdfBrokenSignature> vxm_pdf_broken_signatures(const std::string& json) {
  std::vector<VXMPdfBrokenSignature> out;
  const nlohmann::json rows = nlohmann::json::parse(json, nullptr, false);
  if (!rows.is_array()) return out;
  for (const nlohmann::json& row : rows) {
    if (!row.is_object()) continue;
    VXMPdfBrokenSignature b;
    if (auto it = row.find("field"); it != row.end() && it->is_string()) b.field = it->get<std::string>();
    if (auto it = row.find("signer"); it != row.end() && it->is_string()) b.signer = it->get<std::string>();
    if (auto it = row.find("widgetRedacted"); it != row.end() && it->is_boolean()) b.widgetRedacted = it->get<bool>();
    out.push_back(std::move(b));
  }
  return out;
}

// The last name is joined with "and", the earlier ones with commas, and a signer follows its name
// in brackets. Fields A, B signed by X, and one without a name read: “A”, “B” (signed by “X”) and
// “(unnamed)”. An empty list gives an empty string.
std::string vxm_pdf_signature_names(const std::vector<VXMPdfBrokenSignature>& broken) {
  std::string out;
  for (size_t i = 0; i < broken.size(); ++i) {
    if (i) out += i + 1 == broken.size() ? " and " : ", ";
    out += "\u201c" + (broken[i].field.empty() ? std::string("(unnamed)") : broken[i].field) + "\u201d";
    if (!broken[i].signer.empty()) out += " (signed by \u201c" + broken[i].signer + "\u201d)";
  }
  return out;
}

// Expects at least one entry: there is no early return for an empty list, and the sentence is
// built around the names.
VXMPdfSignatureWarningTexts vxm_pdf_signature_extract_texts(const std::vector<VXMPdfBrokenSignature>& broken) {
  VXMPdfSignatureWarningTexts t;
  const bool one = broken.size() == 1;
  t.title = one ? "The extracted pages will not keep this document\u2019s digital signature."
                : "The extracted pages will not keep this document\u2019s digital signatures.";
  t.informative = std::string("The new file is made of the chosen pages and its objects are numbered anew, so ") +
                  (one ? "the signature " : "the signatures ") + vxm_pdf_signature_names(broken) +
                  (one ? " does" : " do") +
                  " not validate in it. This document itself is not changed and keeps its signed bytes.";
  t.proceed = "Extract Anyway";
  return t;
}

// The text opens with a blank line because it is meant to follow other text, and it is empty when
// no signature breaks, so it can be appended without a check.
std::string vxm_pdf_signature_redaction_paragraph(const std::vector<VXMPdfBrokenSignature>& broken) {
  if (broken.empty()) return {};
  // A subset of the broken signatures, so these fields are named twice: once as no longer valid
  // and once as removed. With A and B broken and only B redacted, the first sentence is plural and
  // the second speaks of one field, “B”.
  std::vector<VXMPdfBrokenSignature> taken;
  for (const VXMPdfBrokenSignature& b : broken)
    if (b.widgetRedacted) taken.push_back(b);
  const bool one = broken.size() == 1;
  std::string out = std::string("\n\nThis document is signed. Every save after a redaction rebuilds the file, so ") +
                    (one ? "its signature " : "its signatures ") + vxm_pdf_signature_names(broken) +
                    (one ? " will no longer validate." : " will no longer validate.");
  if (!taken.empty())
    out += std::string(taken.size() == 1 ? " The redaction also takes away the signature field "
                                         : " The redaction also takes away the signature fields ") +
           vxm_pdf_signature_names(taken) + ".";
  return out;
}
