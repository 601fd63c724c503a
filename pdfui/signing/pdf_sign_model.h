// The signing dialog's values without its window: the facts the command
// gathers (the digital IDs, the document's empty signature fields, the
// pictures of the signature library), the user's choices, the labels of the
// pickers, the parameters handed back on Sign…, and the creation of a
// self-signed digital ID in the ID store. Records are the signing facade's
// dictionaries (pdf/sign/facade.h); a missing or mistyped value reads as
// false, 0 or "". Plain C++, main thread; the ID is made on a thread of its
// own (the keyring may hold the call while it asks for its password).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdfui/signatures/signature_store.h"

namespace pdfsig {
class IdStore;
}

namespace vxm::pdfui {

struct VXMPdfSignInfo {
  nlohmann::json identities = nlohmann::json::array();  // identity records
  nlohmann::json fields = nlohmann::json::array();      // empty signature fields
  std::vector<VXMSignatureItem> signatures;             // the library's pictures
  std::optional<std::string> libraryFolder;             // where their files are
  std::string documentName;
  std::string signerDefaultName;
};

struct VXMPdfSignParams {
  std::string identityFingerprint;  // "" when no ID is chosen
  std::string reason;               // trimmed of spaces and line breaks
  std::string location;
  int64_t fieldObject = 0;          // 0: an invisible signature
  std::optional<std::string> inkURL;  // the picture's file
  bool drawName = true;
  bool drawDate = true;
  bool operator==(const VXMPdfSignParams&) const = default;
};

class VXMPdfSignModel {
 public:
  // The store creates and lists IDs; it must outlive the model (and an ID
  // creation still running when the model goes) and take calls from any
  // thread.
  VXMPdfSignModel(VXMPdfSignInfo info, pdfsig::IdStore& store);
  ~VXMPdfSignModel();
  VXMPdfSignModel(const VXMPdfSignModel&) = delete;
  VXMPdfSignModel& operator=(const VXMPdfSignModel&) = delete;

  VXMPdfSignInfo info;
  int64_t identityIndex = 0;
  int64_t fieldIndex = 0;  // 0 invisibly; k: the k-th field
  int64_t inkIndex = 0;    // 0 no picture; k: the k-th picture
  std::string reason, location;
  bool drawName = true, drawDate = true;
  bool creating = false;
  std::string newName, newEmail, newOrg;
  bool busy = false;
  std::string errorText;
  // Told after createIdentity and every edit through `edit`.
  std::function<void()> changed;
  void edit(const std::function<void(VXMPdfSignModel& model)>& change);

  // The identity record at identityIndex, or null.
  const nlohmann::json* selectedIdentity() const;
  bool selectedIsUsable() const;
  bool selectedIsSelfSigned() const;
  std::string selectedWhyNot() const;
  bool canSign() const;
  // The create form shows: no IDs, or "Create a New Digital ID…" pressed.
  bool showsCreateForm() const { return info.identities.empty() || creating; }
  // "Create Digital ID" is enabled: not busy and a name after trimming.
  bool canCreate() const;
  // The choices handed back on Sign….
  VXMPdfSignParams params() const;
  // A self-signed ID for five years from the create form, then the IDs read
  // again with the new one selected; a failure in errorText. The work runs
  // on a thread of its own with `busy` set, as long as the keyring takes
  // (a prompt for its password is waited for as long as it is open); its
  // answer comes back through the main queue and `changed`. A model gone by
  // then drops it.
  void createIdentity();

 private:
  void finishCreating(const nlohmann::json& made, const nlohmann::json& ids, const std::string& error);

  pdfsig::IdStore& store_;
  // Dropped with the model: a late answer finds it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// "<name>" (or "(unnamed)"), then " — cannot sign" for an ID that cannot,
// else " (self-signed)" when it is; then " · until <date>" when its end of
// validity is known.
std::string identityLabel(const nlohmann::json& record);
// "In “Signature1”, page 2", "In the document’s signature field, page 1".
std::string signatureFieldLabel(const nlohmann::json& record);
// The name a library picture shows in the Picture list: its own name (an
// unnamed one by its kind), never its file.
std::string signatureItemName(const VXMSignatureItem& item);

}  // namespace vxm::pdfui
