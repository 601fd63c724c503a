/*
 * Fills a table of callbacks through which the recent files code lists, clears and opens documents
 * and reports trouble, then hands the table over as the shared host. The callbacks look up the
 * document controller when they are called, so installing them does not touch it.
 */
#include "app/shell/recent_files_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <memory>

#include "app/menus/responder.h"
#include "app/recents/recent_files.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "platform/tolvendi/error.h"

void vxmInstallRecentFilesHost() {
  vsync::VXMRecentFilesHost host;
  host.recentDocumentURLs = [] { return VXMNewDocumentController::shared().recentDocumentURLs(); };
  host.clearRecentDocuments = [] { VXMNewDocumentController::shared().clearRecentDocuments(); };
  host.openDocument = [](const std::filesystem::path& file,
                         std::function<void(const vsync::VXMRecentOpenError*)> done) {
    VXMNewDocumentController::shared().openDocumentWithContentsOfURL(
        file.string(), true, [done](std::shared_ptr<Document>, bool, std::exception_ptr error) {
          if (!error) return done(nullptr);
          // The error lives on this stack frame, so the pointer given to done is good only during
          // that call; a receiver that needs it later must copy it. Success is reported as a null
          // pointer.
          vsync::VXMRecentOpenError e;
          e.description = tolvendi::describe(error);
          done(&e);
        });
  };
  host.presentError = [](const vsync::VXMRecentOpenError& error) {
    // A presenter set on the controller takes the error instead of the message box.
    if (auto& present = VXMNewDocumentController::errorPresenter()) return present(error.description);
    QMessageBox::warning(VXMResponderChain::dialogParent(), QString(), QString::fromStdString(error.description));
  };
  host.showAlert = [](const std::string& message, const std::string& informative) {
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::Ok,
                    VXMResponderChain::dialogParent());
    box.setObjectName("VXMRecentFileAlert");
    box.setInformativeText(QString::fromStdString(informative));
    // exec() returns only once the alert is dismissed, so the box can live on the stack.
    box.exec();
  };
  vsync::VXMRecentFiles::setSharedHost(std::move(host));
}
