// The document's security: the report, and a change recorded as one step.
#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/security/security.h"
#include "platform/tolvendi/logger.h"

std::string VXMPdfModel::securityInfoJSON() {
  if (!_doc || !_hold) return "{}";
  pdfm::SecurityInfo info;
  {
    // The facts are copied out under the lock, and the JSON is built from the copy without holding
    // up the document.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    info = pdfm::security_info(*_doc);
  }
  try {
    nlohmann::json j = {{"encrypted", info.encrypted},
                        {"authored", info.authored},
                        {"R", info.R},
                        {"V", info.V},
                        {"method", info.method},
                        {"requiresOpenPassword", info.hasUserPassword},
                        {"allowPrint", info.allowPrint},
                        {"allowCopy", info.allowCopy},
                        {"allowAssemble", info.allowAssemble},
                        {"allowAnnotate", info.allowAnnotate},
                        {"allowForms", info.allowForms}};
    // The replace handler puts a substitution character where a string has invalid UTF-8; the
    // default would throw and lose the whole report.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return "{}";
  }
}

bool VXMPdfModel::applySecurityJSON(const std::string& text) {
  // Cleared first, so an old refusal cannot be read as the result of this call. The early returns
  // below give false with no sentence; only a refusal by set_security sets one.
  _lastSecurityError.reset();
  if (!_doc || !_hold || text.empty()) return false;
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  // Numbers count as booleans: 0 is false, 1 is true. A missing key or another type gives the
  // fallback, which is true for each flag read here, so an empty object asks for encryption with
  // every listed permission granted.
  auto flag = [&](const char* key, bool fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return fallback;
  };
  // A missing key and a value that is not a string both read as an empty string.
  auto text_of = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  pdfm::SecurityRequest request;
  request.encrypt = flag("encrypt", true);
  request.userPassword = text_of("userPassword");
  request.ownerPassword = text_of("ownerPassword");
  request.allowPrint = flag("allowPrint", true);
  request.allowCopy = flag("allowCopy", true);
  request.allowAssemble = flag("allowAssemble", true);
  request.allowAnnotate = flag("allowAnnotate", true);
  request.allowForms = flag("allowForms", true);
  request.currentOwnerPassword = text_of("currentOwnerPassword");
  pdfm::PageOpResult r;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    r = pdfm::set_security(*_doc, request);
  }
  if (!r.ok) {
    // The caller gets the sentence made for the reader, while the log line below keeps the raw
    // error.
    _lastSecurityError = vxm_refusal_sentence(r.error);
    tolvendi::ALog.log_warn("PDF CO-763: security set refused \u2014 " + r.error);
    return false;
  }
  _lastSecurityError.reset();
  // Reached only on success and after the document lock has been released, with the undo label
  // that set_security chose.
  vxm_finishNoteStep(r.undo_label);
  return true;
}
