// The warning before a write that rebuilds a signed PDF: Save As and Save To
// rebuild the file, and so does a Save that cannot append a revision, so its
// document-level signatures no longer validate.
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/sheet_alerts.h"
#include "app/shell/pdf_save_options.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/tolvendi/logger.h"

// Decides whether writing a signed PDF calls for a warning, and asks the user.
// signatureWarningInfo returns the signature details only when a warning is due,
// confirmSignedDocumentRewrite picks the wording and logs it, and confirmSignatureLoss shows the
// alert. The answer comes only through the completion, true to go ahead and false to stop, so the
// write has to be started from there.
std::optional<VXMPdfSignatureInfo> VXMDocManager::signatureWarningInfo(VXMSaveOperation operation) {
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  if (!doc || !doc->is_pdf_document() || !pdf_model) return std::nullopt;
  if (operation != VXMSaveOperation::saveAs && operation != VXMSaveOperation::saveTo) return std::nullopt;
  // An unchanged document with no save options set needs no warning; an edit or any set option is
  // enough to go on to the signature check.
  if (pdf_model->atOriginalState() && VXMPdfSaveOptions::shared().saveOptionsDictionary().is_null())
    return std::nullopt;
  std::optional<VXMPdfSignatureInfo> info = vxm_pdf_signature_info(pdf_model->documentSignaturesJSON());
  // Both conditions are needed: two signatures with documentLevel false give no warning.
  if (!info || info->count <= 0 || !info->documentLevel) return std::nullopt;
  return info;
}

void VXMDocManager::confirmSignedDocumentRewrite(const VXMPdfSignatureInfo& info, const std::string& path,
                                                 VXMSaveOperation operation, std::function<void(bool)> completion) {
  const bool exportCopy = operation == VXMSaveOperation::saveTo;
  // A Save rebuilds the file itself: no other save keeps the signed bytes.
  const VXMPdfSignatureWarningTexts texts = operation == VXMSaveOperation::save
                                                ? vxm_pdf_signature_save_texts(info)
                                                : vxm_pdf_signature_warning_texts(info, exportCopy);
  tolvendi::ALog.log_warn("CO-959: warning the user BEFORE a tier-3 write of a signed document \u2014 " +
                          std::to_string(info.count) + " signature(s), op=" + std::to_string(int(operation)) +
                          ", target=" + std::filesystem::path(path).filename().string());
  confirmSignatureLoss(texts, std::move(completion));
}

void VXMDocManager::confirmSignatureLoss(const VXMPdfSignatureWarningTexts& texts,
                                         std::function<void(bool)> completion) {
  QWidget* window = vxmSheetWindow(current_vc);
  auto* box = new QMessageBox(window);
  box->setIcon(QMessageBox::Warning);
  box->setText(QString::fromStdString(texts.title));
  box->setInformativeText(QString::fromStdString(texts.informative));
  QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  QPushButton* proceed = box->addButton(QString::fromStdString(texts.proceed), QMessageBox::AcceptRole);
  // Cancel is both the default and the escape button, so pressing Return or Escape does not start
  // the write.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Shared, because each copy of the lambda must see the same flag; this keeps the completion from
  // being called twice.
  auto answered = std::make_shared<bool>(false);
  auto finish = [box, proceed, answered, completion] {
    if (*answered) return;
    *answered = true;
    // Closing the box without pressing the proceed button counts as a refusal.
    if (completion) completion(box->clickedButton() == proceed);
  };
  vxmShowSheetAlert(box, window, finish);
}
