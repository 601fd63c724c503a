/*
 * Keeps the permissions form's rules apart from any widget: security facts fill the starting
 * state, the typed passwords decide whether it can be applied, and request() packs the result.
 */
#include "pdfui/docinfo/permissions_model.h"

#include <algorithm>

namespace vxm::pdfui {

// Passwords are not filled in, so the owner password must be typed again even for an encrypted
// document.
VXMPermissionsSheetState VXMPermissionsSheetState::fromSecurity(const std::optional<VXMDocInfoSecurity>& security) {
  VXMPermissionsSheetState s;
  if (!security) return s;
  s.requireOpen = security->requiresOpenPassword;
  s.allowPrint = security->allowPrint;
  s.allowCopy = security->allowCopy;
  s.allowAssemble = security->allowAssemble;
  s.allowAnnotate = security->allowAnnotate;
  s.allowForms = security->allowForms;
  return s;
}

// Owner "a" typed twice is enough until requireOpen is set; then an empty or unequal user pair
// blocks it.
bool VXMPermissionsSheetState::canApply() const {
  if (ownerPassword.empty() || ownerPassword != ownerVerify) return false;
  if (!requireOpen) return true;
  return !userPassword.empty() && userPassword == userVerify;
}

std::string VXMPermissionsSheetState::ownerNote() const {
  return ownerPasswordsMismatch() ? "The owner passwords do not match." : "An owner password is required";
}

VXMDocInfoSecurityRequest VXMPermissionsSheetState::request() const {
  VXMDocInfoSecurityRequest r;
  r.encrypt = true;
  // A user password typed before requireOpen was switched off is dropped here.
  r.userPassword = requireOpen ? userPassword : std::string();
  r.ownerPassword = ownerPassword;
  r.allowPrint = allowPrint;
  r.allowCopy = allowCopy;
  r.allowAssemble = allowAssemble;
  r.allowAnnotate = allowAnnotate;
  r.allowForms = allowForms;
  return r;
}

// A missing and an empty reason both get the general wording.
std::string VXMPermissionsSheetState::refusalLine(const std::optional<std::string>& reason) {
  return "The permissions could not be set \u2014 " +
         (reason && !reason->empty() ? *reason : std::string("the document refused the change."));
}

void VXMPermissionsSheetState::wipePasswords() {
  for (std::string* p : {&userPassword, &userVerify, &ownerPassword, &ownerVerify}) {
    // Overwritten first, because clear() only resets the length.
    std::fill(p->begin(), p->end(), '\0');
    p->clear();
  }
}

}  // namespace vxm::pdfui
