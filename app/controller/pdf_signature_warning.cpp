#include "app/controller/pdf_signature_warning.h"

#include <nlohmann/json.hpp>

std::optional<VXMPdfSignatureInfo> vxm_pdf_signature_info(const std::string& json) {
  const nlohmann::json report = nlohmann::json::parse(json, nullptr, false);
  if (!report.is_object()) return std::nullopt;
  VXMPdfSignatureInfo info;
  const auto count = report.find("count");
  if (count != report.end() && count->is_number_integer()) info.count = count->get<int64_t>();
  const auto level = report.find("documentLevel");
  info.documentLevel = level != report.end() && level->is_boolean() && level->get<bool>();
  const auto fields = report.find("fields");
  if (fields != report.end() && fields->is_array()) {
    for (const nlohmann::json& field : *fields) {
      if (!field.is_object()) continue;
      const auto signer = field.find("signer");
      if (signer != field.end() && signer->is_string() && !signer->get<std::string>().empty()) {
        info.signer = signer->get<std::string>();
        break;
      }
    }
  }
  return info;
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
      info.signer.empty() ? std::string() : "The file states it was signed by \u201c" + info.signer + "\u201d. ";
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
