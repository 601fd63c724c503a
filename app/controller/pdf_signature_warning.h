// The warning before a write that breaks a PDF's document-level signatures:
// what the model's signature report says (count, level, the first signer
// named) and the alert's texts for Save As (and Save) or Save To. Plain C++;
// the controller shows the alert (doc_manager_pdf_signed.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the warning uses of the model's signature report.
struct VXMPdfSignatureInfo {
  int64_t count = 0;
  bool documentLevel = false;
  std::string signer;  // the first non-empty signer name of the fields; "" when none
};

// The report decoded; none when it is not a JSON object.
std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const std::string& json);

// The alert: its title, informative text and the button that proceeds.
struct VXMPdfSignatureWarningTexts {
  std::string title;
  std::string informative;
  std::string proceed;
};
// exportCopy: Save To ("Export Anyway"); otherwise a save ("Save Anyway").
VXMPdfSignatureWarningTexts vxm_pdf_signature_warning_texts(const VXMPdfSignatureInfo& info, bool exportCopy);
