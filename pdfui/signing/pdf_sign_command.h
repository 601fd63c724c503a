// File ▸ Digitally Sign…: the open PDF document, assembled as it stands, is
// signed into a new file the user chooses; the open document keeps its
// bytes, its history and its edited state. Where that assembly rebuilds a
// file signed at document level (its earlier signatures then fail), the
// user is asked first with the question of a Save that rebuilds it, naming
// those signatures; Cancel writes nothing. The assembled copy lives in a
// private folder (made for the run, mode 0700, the copy 0600) that every way
// out removes. The digital IDs are listed from the key store on a worker
// while a sheet on the window says so ("signwait"); the dialog opens on a
// later turn with them. After the save panel the chosen ID's key is read
// the same way under a second such sheet, and the signature made on the
// turn it comes (nothing is written when the sheet was dismissed or its
// window closed meanwhile). The written file is read back and its verdict
// reported. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "pdfui/signing/pdf_sign_model.h"

class VXMDocManager;

namespace vxm::pdfui {

// The words of the sheet shown while the IDs are read.
inline constexpr const char* kSignReadingIds = "Reading the digital IDs from the key store\u2026";
// The words of the sheet shown while the chosen ID's key is read for signing.
inline constexpr const char* kSignReadingKey = "Reading the digital ID\u2019s key from the key store\u2026";

void x_sign_document(VXMDocManager& doc);

// The ID store the command and its dialog use: the process's store over the
// key store (tests install another).
std::function<pdfsig::IdStore&()>& signingIdStore();

// The "name" of the identity whose fingerprint the parameters carry, or "".
std::string signerName(const VXMPdfSignInfo& info, const VXMPdfSignParams& params);
// The signing options of the choices: "identity", "signerName", and
// "reason", "location", "fieldObject", "imageURL", "line1" and "line2" only
// where they apply; `now` is the date line's text.
nlohmann::json signingOptions(const VXMPdfSignInfo& info, const VXMPdfSignParams& params, const std::string& now);

// The failure alert ("The document was not signed") with the text, logged.
void reportSignFailure(const std::string& text);
// The result alert of a written file and its verdicts (newest last):
// informational for "valid" and "unknown-signer", a warning otherwise (a
// signature that could not be checked, or none found, is not reported as
// fine); "Show in File Manager" reveals the file.
void reportSignedCopy(VXMDocManager& doc, const std::filesystem::path& file, const nlohmann::json& verdicts);

void registerSignCommands();

}  // namespace vxm::pdfui
