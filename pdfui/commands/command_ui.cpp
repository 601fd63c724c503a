/*
 * Runs the commands' alerts, dialogs and save panels, and answers their questions about page,
 * window and user. Each kind of prompt goes through a function held in a static variable and
 * returned by reference, so assigning to it replaces the prompt for the whole process. The run
 * functions do the work that surrounds a prompt, such as rewording a message or hiding the
 * palettes, and so it happens with a replaced runner too.
 */
#include "pdfui/commands/command_ui.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/palette_manager.h"
#include "app/menus/responder.h"
#include "app/shell/appkit_utils.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_annot_rules.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/pdf/refusal_text.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

int execCommandAlert(const CommandAlert& alert) {
  QMessageBox box(alert.style == CommandAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                  QString(), QString::fromStdString(alert.message), QMessageBox::NoButton,
                  VXMResponderChain::dialogParent());
  box.setObjectName(QStringLiteral("vxm.alert"));
  box.setWindowModality(Qt::ApplicationModal);
  box.setInformativeText(QString::fromStdString(alert.informative));
  std::vector<QAbstractButton*> buttons;
  QAbstractButton* cancel = nullptr;
  for (const std::string& title : alert.buttons) {
    // The title is compared exactly, so a translated or differently written "Cancel" counts as an
    // ordinary button.
    const bool isCancel = title == "Cancel";
    QPushButton* b = box.addButton(QString::fromStdString(title), isCancel ? QMessageBox::RejectRole
                                                                           : QMessageBox::AcceptRole);
    if (isCancel) cancel = b;
    buttons.push_back(b);
  }
  // An alert without titles still gets an OK button, which keeps front() and back() below valid.
  if (buttons.empty()) buttons.push_back(box.addButton(QMessageBox::Ok));
  box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
  box.setEscapeButton(cancel ? cancel : buttons.back());
  box.exec();
  // The answer is a position in alert.buttons. With "Replace" and "Cancel", Escape clicks the
  // second and gives 1. If no listed button was clicked, the last index is returned.
  const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return it == buttons.end() ? int(buttons.size()) - 1 : int(it - buttons.begin());
}

std::function<int(const CommandAlert& alert)>& commandAlertRunner() {
  static std::function<int(const CommandAlert&)> runner = execCommandAlert;
  return runner;
}

int runCommandAlert(const CommandAlert& alert) {
  // The commands hand on the engines' refusals as they are.
  CommandAlert shown = alert;
  // Works on a copy, so the caller's alert keeps its raw text. The button titles pass unchanged,
  // and the indexes therefore still match.
  shown.message = vxmRefusalForUser(alert.message);
  shown.informative = vxmRefusalForUser(alert.informative);
  return commandAlertRunner()(shown);
}

std::function<bool(QDialog& dialog)>& commandDialogRunner() {
  static std::function<bool(QDialog&)> runner = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  return runner;
}

std::function<std::optional<std::string>(CommandSavePanel& panel)>& commandSavePanelRunner() {
  static std::function<std::optional<std::string>(CommandSavePanel&)> runner =
      [](CommandSavePanel& p) -> std::optional<std::string> {
    QFileDialog panel(VXMResponderChain::dialogParent(), QString::fromStdString(p.title));
    panel.setObjectName(QStringLiteral("vxm.panel.save"));
    // The Qt dialog is needed because the message and accessory are placed among its widgets,
    // which a native panel does not have.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    if (p.chooseFolder) {
      panel.setAcceptMode(QFileDialog::AcceptOpen);
      panel.setFileMode(QFileDialog::Directory);
      panel.setOption(QFileDialog::ShowDirsOnly);
    } else {
      panel.setAcceptMode(QFileDialog::AcceptSave);
      panel.setFileMode(QFileDialog::AnyFile);
    }
    if (!p.prompt.empty()) panel.setLabelText(QFileDialog::Accept, QString::fromStdString(p.prompt));
    if (!p.nameFilter.empty()) panel.setNameFilter(QString::fromStdString(p.nameFilter));
    if (!p.defaultSuffix.empty()) panel.setDefaultSuffix(QString::fromStdString(p.defaultSuffix));
    // The folder is set before the name, so that a bare file name is taken within it.
    if (!p.directory.empty()) panel.setDirectory(QString::fromStdString(p.directory));
    if (!p.proposedName.empty()) panel.selectFile(QString::fromStdString(p.proposedName));
    // The message above the accessory, both under the panel's own controls.
    auto* below = new QWidget;
    auto* column = new QVBoxLayout(below);
    column->setContentsMargins(0, 0, 0, 0);
    if (!p.message.empty()) {
      auto* message = new QLabel(QString::fromStdString(p.message));
      message->setObjectName(QStringLiteral("vxm.panel.message"));
      message->setWordWrap(true);
      column->addWidget(message);
    }
    // Adding the accessory to the layout makes it a child of `below`, which would delete it along
    // with itself.
    if (p.accessory) column->addWidget(p.accessory);
    const bool placed = attachSaveAccessory(below, &panel);
    const bool accepted = panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty();
    // The accessory stays its caller's, who reads it after the panel closed.
    if (p.accessory) p.accessory->setParent(nullptr);
    // The accessory has been taken out by now and survives either way. A `below` that was placed
    // goes with the panel; one that was not has no other owner.
    if (!placed) delete below;
    if (!accepted) return std::nullopt;
    return panel.selectedFiles().front().toStdString();
  };
  return runner;
}

std::optional<std::string> runCommandSavePanel(VXMDocManager& doc, CommandSavePanel& panel) {
  // Fills the caller's own panel, which keeps the folder after the call. A document without a file
  // leaves it empty.
  if (panel.directory.empty())
    if (std::shared_ptr<VXMDocumentHost> host = doc.xdoc.lock())
      if (std::optional<std::string> file = host->fileURL(); file && !file->empty())
        panel.directory = QFileInfo(QString::fromStdString(*file)).absolutePath().toStdString();
  // Ends field editing before the panel opens, so that text still being typed is dealt with before
  // the command goes on.
  endEditingInVisibleWindows();
  VXMPaletteManager::shared().beginOpenHide();
  std::optional<std::string> chosen = commandSavePanelRunner()(panel);
  // Runs for a cancelled panel as well, since every beginOpenHide() needs its counterpart; the
  // answer is looked at only afterwards.
  VXMPaletteManager::shared().endOpenHide(documentWindow(doc));
  // An empty path from a runner counts as cancelled, so callers never receive one.
  if (chosen && chosen->empty()) chosen.reset();
  return chosen;
}

int64_t currentPageNumber(const VXMDocManager& doc, int64_t pageCount) {
  int64_t index = doc.pageState().current_page_index;
  // A missing engine, or one without page navigation, makes the cast null and leaves the
  // controller's index in place.
  if (const auto* nav = dynamic_cast<const VXMPdfPageNavigation*>(doc.current_pdf_engine.get()))
    index = nav->current_page_index();
  // The index counts from 0: index 4 gives page 5, or page 3 in a document of three. The inner max
  // keeps the upper bound at 1 or more, as std::clamp needs bounds in order, so an empty document
  // gives 1.
  return std::clamp<int64_t>(index + 1, 1, std::max<int64_t>(pageCount, 1));
}

int64_t commandPageCount(const VXMDocManager& doc, const char* guard) {
  // A negative count is logged like a zero one and returned as 0.
  const int64_t count = doc.pdf_model ? doc.pdf_model->pageCount() : 0;
  if (count <= 0) tolvendi::ALog.generic_log(guard, tolvendi::tlog_level::warning);
  return std::max<int64_t>(count, 0);
}

QWidget* documentWindow(const VXMDocManager& doc) {
  QWidget* view = doc.current_vc ? doc.current_vc->view() : nullptr;
  return view ? view->window() : nullptr;
}

// Empty until someone installs a function. Calling an empty std::function throws, so callers test
// it first.
std::function<void(VXMDocManager& doc)>& pageThumbnailsStale() {
  static std::function<void(VXMDocManager&)> hook;
  return hook;
}

std::string userFullName() {
  std::string name = vxm_pdfannot::full_user_name();
  if (!name.empty()) return name;
  // The name is copied into the returned string at once, because getpwuid() answers from storage
  // that a later call may overwrite. Without an entry, the USER variable is the last resort and
  // may be empty.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  return qEnvironmentVariable("USER").toStdString();
}

}  // namespace vxm::pdfui
