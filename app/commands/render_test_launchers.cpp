// The rendering-test and comparison launchers of a PDF document: the View
// menu's Rendering Test, Compare Documents (a PDF file chosen in an open
// panel, its password asked while it needs one), the automatic scan on open
// and its switch, and the report that the comparison with the system's own
// renderer is not built. The windows themselves are VXMRenderTestWindows'.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QUrl>

#include "app/commands/render_test_windows.h"
#include "app/controller/doc_manager.h"
#include "app/settings/debug_pane.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/palette_manager.h"
#include "app/shell/appkit_utils.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/pdf/pdf_model.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

// Hands a PDF document's bytes to whichever VXMRenderTestWindows object is installed. The manual
// test, the automatic scan and the comparison each assemble the bytes the document would save and
// stop if that fails. The first two share documentKey(), so the manual test can find the
// document's window or cancel its scan, while the comparison joins that key with the chosen file's
// URL. The two rendering tests also depend on a switch that is read once per process. Beeper, file
// chooser and password prompt are stored functions returned by reference, so a caller can replace
// them.
constexpr double kRenderScale = 2.0;

// Until the windows are built: one warning, one beep.
class NotBuiltWindows : public VXMRenderTestWindows {
 public:
  // Answering false sends x_rendering_test on to openRenderTest, which is where the warning is
  // given.
  bool bringRenderTestForward(const std::string&) override { return false; }
  void openRenderTest(const std::string&, const std::string&, const std::string& key,
                      const std::optional<std::string>&, double) override {
    notBuilt("Rendering Test", key);
  }
  // Stays silent because x_rendering_test calls it just before openRenderTest; a message here
  // would make two for one command.
  void cancelAutoScan(const std::string&) override {}
  void startAutoScan(const std::string&, const std::string&, const std::string& key,
                     const std::optional<std::string>&) override {
    notBuilt("Rendering Test (auto)", key);
  }
  void presentComparison(const std::string&, const std::string&, const std::string&, const std::string&, double,
                         const std::optional<std::string>&, const std::string& key, Reveal) override {
    notBuilt("Compare Documents", key);
  }

 private:
  static void notBuilt(const std::string& what, const std::string& key) {
    tolvendi::ALog.log_warn(what + ": the rendering-test and comparison windows are not built in this version — " +
                            "nothing opened for " + key);
    // The first call fetches the stored function and the second runs it, so a replaced beeper is
    // used here too.
    VXMDocManager::beeper()();
  }
};

// Covers the case where assembling gave no bytes and left no exception, so the alert and the log
// line still carry a reason.
std::string errorText(const std::exception_ptr& error) {
  return error ? tolvendi::describe(error) : std::string("The document could not be assembled.");
}

}  // namespace

std::shared_ptr<VXMRenderTestWindows>& VXMRenderTestWindows::installed() {
  static std::shared_ptr<VXMRenderTestWindows> windows = std::make_shared<NotBuiltWindows>();
  return windows;
}

std::function<void()>& VXMDocManager::beeper() {
  static std::function<void()> beep = [] { QApplication::beep(); };
  return beep;
}

// Empty means not decided yet. The value is static, so all controllers share it; storing one
// before the first renderCompareTools() call decides the answer, and resetting it makes the next
// call read the setting again.
std::optional<bool>& VXMDocManager::renderCompareToolsAtLaunch() {
  static std::optional<bool> flag;
  return flag;
}

// The first controller to ask settles the answer for the whole process. A later change of the
// stored setting has no effect while the flag holds a value.
bool VXMDocManager::renderCompareTools() const {
  std::optional<bool>& flag = renderCompareToolsAtLaunch();
  // The process's switch; a controller on its own store (tests) reads that store once.
  if (!flag) flag = defaults_ ? userDefaults().boolean("vxm_render_compare_tools").value_or(false)
                              : vxmRenderCompareToolsAtLaunch();
  return *flag;
}

std::string VXMDocManager::documentKey() const {
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  const std::optional<std::string> path = doc ? doc->fileURL() : std::nullopt;
  if (path && !path->empty()) return QUrl::fromLocalFile(QString::fromStdString(*path)).toString().toStdString();
  return "doc:" + std::to_string(std::hash<const void*>()(static_cast<const void*>(this)));
}

void VXMDocManager::x_rendering_test() {
  if (!renderCompareTools()) {
    tolvendi::ALog.log_info(
        "CO-1060: the rendering comparison tools are disabled in this launch — View ▸ Rendering Test… does nothing. "
        "Turn on Settings ▸ Debug ▸ \"Enable rendering comparison tools\" (UserDefaults vxm_render_compare_tools) and "
        "restart the app.");
    return beeper()();
  }
  if (!pdf_model) return beeper()();
  std::exception_ptr error;
  const std::optional<std::string> bytes = pdf_model->assembleSaveData(&error);
  if (!bytes) return warningAlertPresenter()(*this, "Rendering Test could not read this document", errorText(error));
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  const std::optional<std::string> url = doc ? doc->fileURL() : std::nullopt;
  const std::string key = documentKey();
  // This reference does not share ownership, so the same object has to stay installed until
  // openRenderTest returns.
  VXMRenderTestWindows& windows = *VXMRenderTestWindows::installed();
  // An existing window is only brought forward; the bytes assembled above are dropped and it does
  // not receive them.
  if (windows.bringRenderTestForward(key)) return;
  // The scan goes first so that it does not run beside the new window's own page sweep for the
  // same key.
  windows.cancelAutoScan(key);
  // An empty path is passed as nullopt, so the window sees a single form of "no file".
  windows.openRenderTest(*bytes, documentFileURL(), key, url && !url->empty() ? url : std::nullopt, kRenderScale);
}

void VXMDocManager::x_toggle_auto_rendering_test() {
  if (!renderCompareTools()) {
    tolvendi::ALog.log_info(
        "CO-1060: the rendering comparison tools are disabled in this launch — View ▸ Automatic Rendering Test stays "
        "off (UserDefaults vxm_render_compare_tools).");
    return beeper()();
  }
  // A missing setting reads as off, so the first toggle stores true. Nothing starts here: the
  // value is next consulted by runAutomaticRenderingTest.
  const bool on = !userDefaults().boolean("vxm_auto_rendering_test").value_or(false);
  userDefaults().set_boolean("vxm_auto_rendering_test", on);
  tolvendi::ALog.log_info(std::string("Rendering Test (auto): the automatic scan on open is now ") +
                          (on ? "ON" : "OFF"));
}

// Changes no setting and, unlike the switched-off commands above, does not beep.
void VXMDocManager::x_toggle_pdfkit_compare() {
  tolvendi::ALog.log_info(
      "CO-1050: the platform PDF preview is disabled in this build — View ▸ Platform Preview Compare does nothing "
      "(VXMBranchFlags.noPdfKitPreview)");
}

// Runs without a user's command, so its failures are quiet: a closed switch or a missing model
// returns at once, and unreadable bytes give a log line instead of an alert.
void VXMDocManager::runAutomaticRenderingTest() {
  if (!renderCompareTools() || !userDefaults().boolean("vxm_auto_rendering_test").value_or(false) || !pdf_model)
    return;
  std::exception_ptr error;
  const std::optional<std::string> bytes = pdf_model->assembleSaveData(&error);
  if (!bytes) {
    tolvendi::ALog.log_warn("Rendering Test (auto): could not read the document's bytes — " + errorText(error));
    return;
  }
  // Recorded before the scan starts, and the same string is passed to it, so the menu state and
  // the scan agree on the key.
  menuState().auto_render_test_key = documentKey();
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  const std::optional<std::string> url = doc ? doc->fileURL() : std::nullopt;
  VXMRenderTestWindows::installed()->startAutoScan(*bytes, documentFileURL(), *menuState().auto_render_test_key,
                                                   url && !url->empty() ? url : std::nullopt);
}

void VXMDocManager::x_compare_documents() {
  if (!pdf_model) return beeper()();
  std::exception_ptr error;
  const std::optional<std::string> bytes = pdf_model->assembleSaveData(&error);
  if (!bytes)
    return warningAlertPresenter()(*this, "Compare Documents could not read this document", errorText(error));
  // May be null when there is no current view controller; it only serves to give the password
  // prompt a parent window.
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  endEditingInVisibleWindows();
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  palettes.beginOpenHide();
  const std::optional<std::string> path = comparisonFileChooser()(nullptr);
  // Pairs with beginOpenHide and comes before the test for a cancelled panel, so the palettes are
  // released on that path too.
  palettes.endOpenHide(QApplication::activeWindow());
  if (!path || path->empty()) return;

  const QString fileName = QFileInfo(QString::fromStdString(*path)).fileName();
  // Without a current view controller the message is dropped. Capturing this is enough because the
  // lambda is used only inside this call.
  auto present = [this](const std::string& message) {
    if (current_vc) current_vc->presentError(std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message)));
  };
  QFile file(QString::fromStdString(*path));
  if (!file.open(QIODevice::ReadOnly)) return present(file.errorString().toStdString());
  const QByteArray read = file.readAll();
  // The size is given explicitly because PDF data can contain zero bytes, where a plain C string
  // would end.
  const std::string other(read.constData(), size_t(read.size()));

  // Stays empty for a file that opens without a password, and is passed on in that form.
  std::optional<std::string> password;
  bool tried = false;
  // For a protected file the first pass tries "", fails and prompts with tried false. A wrong
  // answer fails again and prompts with tried true, which changes the label. The loop ends on
  // success, on cancel or on any other error.
  for (;;) {
    VXMPdfModelError failure;
    if (VXMPdfModel::inspectImportSource(other, password.value_or(""), &failure)) break;
    if (failure.domain == "VXMPdfModelErrorDomain" && failure.code == kVXMPdfErrorNeedsPassword) {
      password = pdfPasswordPrompter()(tried, root ? root->window() : nullptr);
      if (!password) return;  // cancelled: quietly
      tried = true;
      continue;
    }
    return present(fileName.toStdString() + " cannot be compared: " + failure.description);
  }
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  VXMRenderTestWindows::installed()->presentComparison(
      *bytes, documentFileURL(), other, fileName.toStdString(), kRenderScale, password,
      documentKey() + "|cmp|" + QUrl::fromLocalFile(QString::fromStdString(*path)).toString().toStdString(),
      [weak](int64_t page, int64_t location, int64_t length) {
        if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->revealComparedGlyphs(page, location, length);
      });
}

// With location 5 and length 3 the range is selected and its highlight rectangles go along with
// the page change. A location of -1 or a length of 0 only goes to the page.
void VXMDocManager::revealComparedGlyphs(int64_t page, int64_t location, int64_t length) {
  if (location >= 0 && length > 0 && pdf_model) {
    pdf_model->setTextSelectionPageIndex(page, location, length);
    return goToPdfPage(page, pdf_model->highlightRectsForPageIndex(page, location, length));
  }
  goToPdfPage(page, {});
}

std::function<std::optional<std::string>(QWidget*)>& VXMDocManager::comparisonFileChooser() {
  static std::function<std::optional<std::string>(QWidget*)> chooser = [](QWidget* parent) -> std::optional<std::string> {
    QFileDialog panel(parent, QObject::tr("Choose the PDF to compare this document with"));
    // Set before the other properties, because Qt wants this option chosen before the dialog is
    // configured or shown.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, QObject::tr("Compare"));
    panel.setNameFilter(QObject::tr("PDF documents (*.pdf)"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first().toStdString();
  };
  return chooser;
}

std::function<std::optional<std::string>(bool, QWidget*)>& VXMDocManager::pdfPasswordPrompter() {
  static std::function<std::optional<std::string>(bool, QWidget*)> prompt =
      [](bool alreadyTried, QWidget* parent) -> std::optional<std::string> {
    bool ok = false;
    const QString label = alreadyTried ? QObject::tr("The password was not accepted. Enter the PDF's password:")
                                       : QObject::tr("This PDF is protected. Enter its password:");
    const QString text =
        QInputDialog::getText(parent, QObject::tr("Password"), label, QLineEdit::Password, QString(), &ok);
    // Cancel is told apart by ok, not by the text: an empty password that was confirmed comes back
    // as "" and is tried.
    if (!ok) return std::nullopt;
    return text.toStdString();
  };
  return prompt;
}
