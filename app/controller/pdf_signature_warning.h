// The signature summary of a PDF document and the warning before a write
// that breaks its document-level signatures: the summary decoded strictly
// from the model's signatures report (the document information snapshot
// carries the same object), and the alert's texts for Save As (and Save) or
// Save To. Plain C++; the controller shows the alert
// (doc_manager_pdf_signed.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// One signature field as the report describes it; every member optional.
struct VXMPdfSignature {
  std::optional<std::string> field, subFilter, signer, date, reason;
  std::optional<int64_t> page;
  // Where the /ByteRange ends: the bytes from the start of the file it reaches.
  std::optional<int64_t> coveredBytes;
  std::optional<bool> coversWholeFile, beyondEndOfFile;
  bool operator==(const VXMPdfSignature&) const = default;
};

// The summary: `count`, `emptyFields` and `documentLevel` are required.
struct VXMPdfSignatureInfo {
  std::optional<int64_t> sigFlags;
  std::optional<bool> signaturesExist;
  std::optional<bool> appendOnly;
  int64_t count = 0;        // signatures
  int64_t emptyFields = 0;  // signature fields that carry none
  bool documentLevel = false;  // a signature digests this file's own bytes
  std::optional<std::vector<VXMPdfSignature>> fields;
  bool operator==(const VXMPdfSignatureInfo&) const = default;

  // The first non-empty signer name of the fields; "" when none.
  std::string signer() const;
};

// The report decoded; none when it is not such an object (a required
// member missing, any member of another type).
std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const std::string& json);
std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const nlohmann::json& report);
// The text as the first (a literal would otherwise convert to either).
inline std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const char* json) {
  return vxm_pdf_signature_info(std::string(json ? json : ""));
}

// The alert: its title, informative text and the button that proceeds.
struct VXMPdfSignatureWarningTexts {
  std::string title;
  std::string informative;
  std::string proceed;
};
// exportCopy: Save To ("Export Anyway"); otherwise a save ("Save Anyway").
// The fields' names are listed before the way out.
VXMPdfSignatureWarningTexts vxm_pdf_signature_warning_texts(const VXMPdfSignatureInfo& info, bool exportCopy);
// A Save of the file itself that rebuilds it (after a redaction or a
// security change, or a file that cannot take an appended revision): it
// names the signatures it breaks, those whose byte range covers the file's
// bytes, and the way out is to cancel ("Save Anyway" proceeds).
VXMPdfSignatureWarningTexts vxm_pdf_signature_save_texts(const VXMPdfSignatureInfo& info);

// The signatures a planned write breaks, as the model answers them
// (VXMPdfControllerCalls::signaturesBrokenBy...JSON: field, signer, page,
// widgetRedacted); empty for an answer that is no such list.
struct VXMPdfBrokenSignature {
  std::string field, signer;
  bool widgetRedacted = false;
};
std::vector<VXMPdfBrokenSignature> vxm_pdf_broken_signatures(const std::string& json);
// "“A” (signed by “Ada”), “B” and “C”"; "" for none.
std::string vxm_pdf_signature_names(const std::vector<VXMPdfBrokenSignature>& broken);
// The warning before a new file is made of the document's pages (page
// extraction): the file holds the signatures, none of them valid.
VXMPdfSignatureWarningTexts vxm_pdf_signature_extract_texts(const std::vector<VXMPdfBrokenSignature>& broken);
// The paragraph the redaction question adds for a signed document: every
// save after a redaction rebuilds the file; the signatures whose widgets
// the redaction takes away are named apart. "" for none.
std::string vxm_pdf_signature_redaction_paragraph(const std::vector<VXMPdfBrokenSignature>& broken);
