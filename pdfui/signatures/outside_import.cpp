/*
 * Takes one picture from hand-in to library in a single blocking pass: shrink, photo dialog, PNG
 * encoding, file on disk, library record, palette. A null picture or a cancelled dialog returns
 * false with no alert. Failures after the dialog are thrown as ImportError and caught in the same
 * function, so one place shows the alert and returns false.
 */
#include "pdfui/signatures/outside_import.h"

#include <QApplication>
#include <QMessageBox>
#include <QRect>
#include <QWidget>

#include "app/controller/palette_manager.h"
#include "app/menus/responder.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/signatures/signature_create.h"
#include "pdfui/signatures/signature_store.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr const char* kOutsideSignatureName = "Signature from iPhone";

}  // namespace

// The reference lets a caller replace the function. An empty function is allowed: the import then
// fails without showing a box.
std::function<void(const std::string&, const std::string&)>& vxmSignatureImportAlert() {
  static std::function<void(const std::string&, const std::string&)> alert = [](const std::string& message,
                                                                                 const std::string& detail) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(message), QString::fromStdString(message),
                    QMessageBox::Ok, VXMResponderChain::dialogParent());
    box.setInformativeText(QString::fromStdString(detail));
    box.exec();
  };
  return alert;
}

bool vxmImportSignatureFromImage(const QImage& handedIn, QWidget* parent) {
  if (handedIn.isNull()) return false;
  QImage image = handedIn;
  // The longer side decides and the proportions stay: 3200 x 2400 becomes 1600 x 1200, while 1600
  // x 900 passes unscaled.
  if (std::max(image.width(), image.height()) > 1600)
    image = image.scaled(1600, 1600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  VXMSignaturePhotoDialog dialog(parent, image);
  if (parent) dialog.move(parent->window()->frameGeometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  if (!vxm::pdfui::commandDialogRunner()(dialog)) return false;
  // Stays unset when the dialog was accepted with neither the original kept nor ink extracted; the
  // first check inside the try turns that into a convert error.
  std::optional<std::string> png;
  if (dialog.keptOriginal())
    png = signatureImagePNG(dialog.source());
  else if (dialog.extracted())
    png = signatureImagePNG(*dialog.extracted());
  try {
    VXMSignatureStore& store = VXMSignatureStore::shared();
    if (!png || png->empty())
      throw VXMSignatureStore::ImportError(VXMSignatureStore::ImportErrorKind::convert, kOutsideSignatureName);
    if (!store.folder())
      throw VXMSignatureStore::ImportError(VXMSignatureStore::ImportErrorKind::library, "");
    const std::string id = VXMSignatureStore::newItemID();
    std::string file;
    // The file is written before the record is appended, so a failed write leaves no library item
    // that names a picture which was not stored.
    if (!store.writePicture(id, "png", *png, &file))
      throw VXMSignatureStore::ImportError(VXMSignatureStore::ImportErrorKind::library, "");
    VXMSignatureItem item;
    item.id = id;
    item.name = kOutsideSignatureName;
    item.file = file;
    item.defaultWidth = 160;
    item.addedAt = store.clock();
    item.sourceRaw = "photo";
    store.append(item);
    tolvendi::ALog.generic_log(std::string("Signatures: imported \u201C") + kOutsideSignatureName + "\u201D as " + file,
                               tolvendi::tlog_level::debug);
  } catch (const VXMSignatureStore::ImportError& e) {
    if (vxmSignatureImportAlert()) vxmSignatureImportAlert()("Signature not imported", e.description);
    return false;
  }
  VXMPaletteManager::shared().setPaletteVisible("Signatures", parent, QRect());
  return true;
}
