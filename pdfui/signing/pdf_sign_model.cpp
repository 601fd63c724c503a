/*
 * Holds the signing dialog's choices, turns them into signing parameters, and makes a self-signed
 * ID without blocking the main thread. The choices are plain indices into the record lists, and
 * each is checked against its list before use. createIdentity sets `busy` and starts a worker that
 * talks only to the store; finishCreating, back on the main queue, takes the new list, moves the
 * selection and clears `busy`. The label functions at the end depend on nothing but the record
 * they are given.
 */
#include "pdfui/signing/pdf_sign_model.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "pdf/sign/facade.h"
#include "pdfui/commands/answer_fields.h"
#include "pdfui/commands/command_text.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"

namespace vxm::pdfui {

namespace {

int64_t sign_size(const nlohmann::json& list) { return list.is_array() ? int64_t(list.size()) : 0; }

}  // namespace

// newName is read from the member `info`, not from the moved-from parameter. This works because
// the class declares `info` before newName, and members are initialised in that order.
VXMPdfSignModel::VXMPdfSignModel(VXMPdfSignInfo i, pdfsig::IdStore& store)
    : info(std::move(i)), newName(info.signerDefaultName), store_(store) {
  // Both lists are forced to arrays so that empty() and size() count records; a bare JSON string,
  // for example, would report itself as not empty.
  if (!info.identities.is_array()) info.identities = nlohmann::json::array();
  if (!info.fields.is_array()) info.fields = nlohmann::json::array();
}

VXMPdfSignModel::~VXMPdfSignModel() = default;

// `changed` is told even when the change left every value as it was, so a listener must bear being
// called for nothing.
void VXMPdfSignModel::edit(const std::function<void(VXMPdfSignModel&)>& change) {
  change(*this);
  if (changed) changed();
}

// The pointer goes into info.identities and is stale once finishCreating replaces that list, so
// fetch it anew for each use.
const nlohmann::json* VXMPdfSignModel::selectedIdentity() const {
  if (identityIndex < 0 || identityIndex >= sign_size(info.identities)) return nullptr;
  return &info.identities[size_t(identityIndex)];
}

bool VXMPdfSignModel::selectedIsUsable() const {
  const nlohmann::json* id = selectedIdentity();
  return id && answerFlagIs(*id, "usable", true);
}

bool VXMPdfSignModel::selectedIsSelfSigned() const {
  const nlohmann::json* id = selectedIdentity();
  return id && answerFlagIs(*id, "selfSigned", true);
}

std::string VXMPdfSignModel::selectedWhyNot() const {
  const nlohmann::json* id = selectedIdentity();
  return id ? answerText(*id, "whyNot") : std::string();
}

bool VXMPdfSignModel::canSign() const { return !info.identities.empty() && selectedIsUsable() && !busy; }

bool VXMPdfSignModel::canCreate() const { return !busy && !trimmedSpacesAndLineBreaks(newName).empty(); }

VXMPdfSignParams VXMPdfSignModel::params() const {
  VXMPdfSignParams p;
  if (const nlohmann::json* id = selectedIdentity()) p.identityFingerprint = answerText(*id, "fingerprint");
  p.reason = trimmedSpacesAndLineBreaks(reason);
  p.location = trimmedSpacesAndLineBreaks(location);
  const int64_t fields = sign_size(info.fields);
  // Choice 0 is the invisible signature, so choice k stands for fields[k - 1]: with two fields, 2
  // gives fields[1], while 3 returns here. On this way out fieldObject stays 0, no picture is set,
  // and drawName and drawDate keep their defaults whatever was ticked.
  if (fields == 0 || fieldIndex < 1 || fieldIndex > fields) return p;
  p.fieldObject = answerInteger(info.fields[size_t(fieldIndex - 1)], "fieldObject", 0);
  if (inkIndex >= 1 && inkIndex <= int64_t(info.signatures.size()) && info.libraryFolder)
    p.inkURL = (std::filesystem::path(*info.libraryFolder) / info.signatures[size_t(inkIndex - 1)].file).string();
  p.drawName = drawName;
  p.drawDate = drawDate;
  return p;
}

void VXMPdfSignModel::createIdentity() {
  if (busy) return;
  const std::string name = trimmedSpacesAndLineBreaks(newName);
  if (name.empty()) {
    errorText = "A digital ID needs a name.";
    if (changed) changed();
    return;
  }
  // Set before the worker starts, so that a second press returns at the top and the listener can
  // lock its controls.
  busy = true;
  errorText.clear();
  if (changed) changed();
  // The worker carries `this` but uses it only inside the posted task, after this token proves
  // that the model still exists.
  const std::weak_ptr<int> alive = alive_;
  pdfsig::IdStore* store = &store_;
  // The texts are trimmed and copied here, so the worker never reads fields the user may be
  // editing.
  auto work = [this, alive, store, name, email = trimmedSpacesAndLineBreaks(newEmail),
               org = trimmedSpacesAndLineBreaks(newOrg)] {
    std::exception_ptr error;
    // 1825 is 5 × 365, the five years given in days.
    const nlohmann::json made = VXMPdfSigning::createSelfSignedIdentityWithName(name, email, org, 1825, &error, *store);
    nlohmann::json ids;
    std::string text;
    if (made.is_object()) {
      std::exception_ptr listing;
      ids = VXMPdfSigning::availableIdentitiesWithError(&listing, *store);
    } else {
      text = error ? tolvendi::describe(error) : std::string("The digital ID could not be created.");
    }
    platform::MainQueue::shared().post([this, alive, made, ids = std::move(ids), text = std::move(text)] {
      if (alive.lock()) finishCreating(made, ids, text);
    });
  };
  // std::thread throws when no thread can be started. The failure then goes straight to
  // finishCreating, because otherwise `busy` would stay set; the null records select its error
  // branch.
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    finishCreating(nullptr, nullptr, std::string("The digital ID could not be created: ") + e.what());
  }
}

void VXMPdfSignModel::finishCreating(const nlohmann::json& made, const nlohmann::json& listed,
                                     const std::string& error) {
  if (!made.is_object()) {
    errorText = error.empty() ? std::string("The digital ID could not be created.") : error;
  } else {
    const std::string fingerprint = answerText(made, "fingerprint");
    nlohmann::json ids = listed;
    // When the IDs could not be listed again, the new one alone makes up the list, so it can still
    // be chosen.
    if (!ids.is_array()) ids = nlohmann::json::array({made});
    info.identities = std::move(ids);
    // Index 0 stands if no fingerprint matches; a new ID found third in the list gives 2.
    identityIndex = 0;
    for (size_t i = 0; i < info.identities.size(); ++i)
      if (answerText(info.identities[i], "fingerprint") == fingerprint) {
        identityIndex = int64_t(i);
        break;
      }
    creating = false;
  }
  busy = false;
  if (changed) changed();
}

std::string identityLabel(const nlohmann::json& record) {
  std::string label = answerText(record, "name");
  if (label.empty()) label = "(unnamed)";
  if (answerFlagIs(record, "usable", false))
    label += " \u2014 cannot sign";
  else if (answerFlagIs(record, "selfSigned", true))
    label += " (self-signed)";
  // A date that is not finite is left out, as converting it to time_t would be undefined.
  const auto until = record.is_object() ? record.find("notAfter") : record.end();
  if (until != record.end() && until->is_number() && std::isfinite(until->get<double>()))
    label += " \u00B7 until " + mediumDate(std::time_t(until->get<double>()));
  return label;
}

std::string signatureFieldLabel(const nlohmann::json& record) {
  const std::string name = answerText(record, "fieldName");
  std::string label = "In " + (name.empty() ? std::string("the document\u2019s signature field")
                                            : "\u201C" + name + "\u201D");
  // Pages are counted from 0 in the record, so 0 reads "page 1"; the -1 for a missing page drops
  // that part.
  const int64_t page = answerInteger(record, "page", -1);
  if (page >= 0) label += ", page " + std::to_string(page + 1);
  return label;
}

std::string signatureItemName(const VXMSignatureItem& item) {
  // The name the library shows; an item without one by its kind, never by
  // its file (an identifier the user never sees).
  if (!item.name.empty()) return item.name;
  switch (item.kind()) {
    case VXMSignatureAssetKind::initials: return "Initials";
    case VXMSignatureAssetKind::profile: return "Signer Profile";
    default: return "Signature";
  }
}

}  // namespace vxm::pdfui
