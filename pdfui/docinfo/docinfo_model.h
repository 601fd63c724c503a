// The Document Info palette's model, one per document controller
// (documentInfoVM): the five snapshots of the PDF model (document
// information, substituted fonts, inks, security, form fields) read on a
// utility queue, decoded strictly on the main thread into the palette's
// lists of rows; the plain-text report for the pasteboard; and a new
// password and permission set sent to the model (the permissions sheet).
// A read is started only when due: an unforced refresh acts for the active
// document while "Document Info" is on screen, and only when the content
// revision moved since the last read or the document was saved since; a
// result whose revision is no longer the latest is dropped. Plain C++: no Qt in this header; main thread only,
// except the snapshot reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/annotations/change_observers.h"
#include "pdfui/docinfo/docinfo_records.h"
#include "pdfui/docinfo/docinfo_texts.h"

class VXMDocManager;
class VXMPasteboard;

namespace vxm::pdfui {

// The security settings the permissions sheet asks for. The passwords live
// only in this request: nothing keeps, logs or shows them.
struct VXMDocInfoSecurityRequest {
  bool encrypt = true;
  std::string userPassword, ownerPassword;
  bool allowPrint = true, allowCopy = true, allowAssemble = true, allowAnnotate = true, allowForms = true;
};

class VXMDocumentInfoVM {
 public:
  explicit VXMDocumentInfoVM(std::weak_ptr<VXMDocManager> doc);

  // The published state; every change is announced through `changes`.
  bool supported() const { return supported_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  const std::vector<VXMDocInfoRow>& document_rows() const { return document_rows_; }
  const std::vector<VXMDocInfoRow>& meta_rows() const { return meta_rows_; }
  const std::vector<VXMDocInfoFontRow>& fonts() const { return fonts_; }
  const std::vector<VXMDocInfoColorRow>& colors() const { return colors_; }
  const std::vector<std::string>& spot_inks() const { return spot_inks_; }
  const std::vector<VXMDocInfoRow>& media_rows() const { return media_rows_; }
  const std::optional<VXMDocInfoSecurity>& security() const { return security_; }
  const std::optional<VXMDocInfoFormsDTO>& forms() const { return forms_; }
  const std::string& footer() const { return footer_; }
  const std::string& partial_scan() const { return partial_scan_; }
  // The content revision of the last read started; -1: none, or cleared.
  int64_t loaded_revision() const { return loaded_revision_; }
  std::shared_ptr<VXMDocManager> doc() const { return doc_.lock(); }
  VXMChangeObservers changes;

  // Starts a read when one is due (see above); a forced one always reads.
  void refresh(bool force);
  // Every list emptied, `loading` and `loaded` false, the revision -1;
  // `supported` is left as it is.
  void clear();
  // Decodes the five texts and publishes the lists (main thread).
  void applySnapshots(const std::string& info, const std::string& substitutedFonts, const std::string& inks,
                      const std::string& security, const std::string& forms);

  // The report of the published lists: sections of a heading, their lines
  // and an empty line; "" when nothing is published.
  std::string copyInfoText() const;
  // Puts the report on the pasteboard as plain text (nothing when empty).
  void copyInfo();
  // The pasteboard the report goes to (the system's unless replaced).
  std::shared_ptr<VXMPasteboard> pasteboard;

  // Sends the settings to the model as one undo step, then reads again;
  // false when the document is gone or the model refuses.
  bool applySecurity(const VXMDocInfoSecurityRequest& request);
  // Why the model refused the last apply, as a sentence; none when it gave
  // no reason (or the last apply went through).
  std::optional<std::string> lastApplyRefusal() const { return last_refusal_; }

  // Reads started (benchmarks and tests read it).
  int64_t reads() const { return reads_; }

 private:
  std::weak_ptr<VXMDocManager> doc_;
  bool supported_ = false;
  bool loading_ = false;
  bool loaded_ = false;
  std::vector<VXMDocInfoRow> document_rows_, meta_rows_, media_rows_;
  std::vector<VXMDocInfoFontRow> fonts_;
  std::vector<VXMDocInfoColorRow> colors_;
  std::vector<std::string> spot_inks_;
  std::optional<VXMDocInfoSecurity> security_;
  std::optional<VXMDocInfoFormsDTO> forms_;
  std::string footer_, partial_scan_;
  int64_t loaded_revision_ = -1;
  // The saved file's size the last read saw: a save makes a read due too.
  int64_t loaded_saved_size_ = -1;
  int64_t reads_ = 0;
  std::optional<std::string> last_refusal_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The document controller's Document Info model, made on first use (kept
// with the controller; its refresh joined to the controller's refresh after
// every model change once it has read).
VXMDocumentInfoVM& documentInfoVM(VXMDocManager& doc);
// The same model, held by its caller too (a view may outlive the controller).
std::shared_ptr<VXMDocumentInfoVM> sharedDocumentInfoVM(VXMDocManager& doc);
// The palette's name in the palette framework.
inline constexpr const char* kDocumentInfoPalette = "Document Info";

}  // namespace vxm::pdfui
