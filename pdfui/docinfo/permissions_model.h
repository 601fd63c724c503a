// The permissions sheet without its widgets: the state one presentation
// edits (never pre-filled with a password), when Apply is enabled, the
// inline mismatch and owner notes, the request Apply sends and the refusal
// line. Plain C++; the state lives for one presentation and its passwords
// are wiped when it ends.
#pragma once

#include <optional>
#include <string>

#include "pdfui/docinfo/docinfo_model.h"

namespace vxm::pdfui {

struct VXMPermissionsSheetState {
  bool requireOpen = false;
  std::string userPassword, userVerify, ownerPassword, ownerVerify;
  bool allowPrint = true, allowCopy = true, allowAssemble = true, allowAnnotate = true, allowForms = true;
  std::string errorText;

  // From the document's security record (none: nothing required, all allowed).
  static VXMPermissionsSheetState fromSecurity(const std::optional<VXMDocInfoSecurity>& security);

  // An owner password typed twice alike and, when an open password is
  // required, a non-empty one typed twice alike; compared exactly.
  bool canApply() const;
  // Shown only once something is typed into the Verify field.
  bool openPasswordsMismatch() const { return !userVerify.empty() && userVerify != userPassword; }
  bool ownerPasswordsMismatch() const { return !ownerVerify.empty() && ownerVerify != ownerPassword; }
  // "The owner passwords do not match." or "An owner password is required".
  std::string ownerNote() const;
  // What Apply sends: always encryption, the open password only while one is required.
  VXMDocInfoSecurityRequest request() const;
  // The line a refused Apply shows, from the model's reason (none: a generic one).
  static std::string refusalLine(const std::optional<std::string>& reason);
  // Overwrites and empties the four passwords.
  void wipePasswords();
};

}  // namespace vxm::pdfui
