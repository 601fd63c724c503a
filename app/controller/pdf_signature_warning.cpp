#include "app/controller/pdf_signature_warning.h"

#include <nlohmann/json.hpp>

#include "app/controller/strict_json.h"

std::string VXMPdfSignatureInfo::signer() const {
  if (fields)
    for (const VXMPdfSignature& f : *fields)
      if (f.signer && !f.signer->empty()) return *f.signer;
  return {};
}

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
    if (!f.ok()) return std::nullopt;
    return s;
  });
  if (!r.ok()) return std::nullopt;
  return info;
}

std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const std::string& json) {
  return vxm_pdf_signature_info(nlohmann::json::parse(json, nullptr, false));
}

VXMPdfSignatureWarningTexts vxm_pdf_signature_warning_texts(const VXMPdfSignatureInfo& info, bool exportCopy) {
  VXMPdfSignatureWarningTexts t;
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
  t.informative = count + signer + operation + wayOut;
  t.proceed = exportCopy ? "Export Anyway" : "Save Anyway";
  return t;
}
