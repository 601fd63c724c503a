// The script console windows: the console view (header with the file name
// and Run, Save and Revert, the code editor, the run output, the AI
// transcript and prompt line), its floating window (Ctrl+S saves when edited,
// closing an edited console asks first, the size is remembered in
// "vxm_script_console_size"), the controller that ties window and model
// together, and the manager that keeps one console per script file and
// follows renamed files. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "services/scripting/script_library.h"
#include "services/scripting/ui/script_console_vm.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class VXMAIScriptPromptField;
class VXMScriptsVM;

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

namespace vxm::scripting {

class VXMJSCodeEditor;

// How the consoles' alerts are answered: the default runs the box modally
// and answers the button pressed. Tests install one that picks a button.
using ScriptConsoleAlertAnswer = std::function<QAbstractButton*(QMessageBox& box)>;
void setScriptConsoleAlertAnswer(ScriptConsoleAlertAnswer answer);  // empty restores the modal run
QAbstractButton* answerScriptConsoleAlert(QMessageBox& box);

class VXMScriptConsoleContentView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMScriptConsoleContentView(VXMScriptConsoleVM& vm, QWidget* parent = nullptr);
  void render();
  VXMJSCodeEditor* editor() const { return editor_; }

 private:
  void renderTranscript();

  VXMScriptConsoleVM& vm_;
  QLabel* fileName_;
  QLabel* edited_;
  QPushButton* run_;
  QPushButton* save_;
  QPushButton* revert_;
  VXMJSCodeEditor* editor_;
  QWidget* outputBox_;
  QLabel* output_;
  QScrollArea* transcript_;
  QVBoxLayout* rows_;
  QWidget* busyRow_;
  VXMAIScriptPromptField* prompt_;
  QToolButton* send_;
  size_t shownLines_ = 0;
  bool shownBusy_ = false;
  bool syncingPrompt_ = false;
};

class VXMScriptConsoleWindow : public QWidget {
  Q_OBJECT
 public:
  VXMScriptConsoleWindow();
  std::function<void()> on_save;
  // Answers whether the window may close; then told that it closes.
  std::function<bool()> should_close;
  std::function<void()> will_close;
  std::function<void()> did_resize;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool hiddenWhileInactive_ = false;
};

class VXMScriptConsoleController {
 public:
  VXMScriptConsoleController(const VXMScript& script, std::string text, int index, VXMScriptsVM& library,
                             platform::UserDefaults& defaults, platform::KeyStore& keys);
  ~VXMScriptConsoleController();

  std::unique_ptr<VXMScriptConsoleVM> vm;
  std::unique_ptr<VXMScriptConsoleWindow> window;
  VXMScriptConsoleContentView* view = nullptr;
  std::function<void(const std::filesystem::path& key)> on_closed;
  std::filesystem::path key;
  std::function<void(const std::filesystem::path&, const std::filesystem::path&, VXMScriptConsoleController*)>
      on_rebound;

  bool windowShouldClose();
  void windowWillClose();
  void storeSize();

 private:
  void refreshTitle();
  platform::UserDefaults& defaults_;
};

class VXMScriptConsoleManager {
 public:
  VXMScriptConsoleManager(VXMScriptsVM& library, platform::UserDefaults& defaults, platform::KeyStore& keys);
  ~VXMScriptConsoleManager();
  // The application's manager over the shared scripts model, the standard
  // settings and the AI key store.
  static VXMScriptConsoleManager& shared();
  // reviewUnsavedConsoles of the shared manager; true when none was made.
  static bool reviewBeforeQuitting();

  void open_console(const VXMScript& script);
  void rekey_console(const std::filesystem::path& old_url, const std::filesystem::path& new_url);

  VXMScriptConsoleController* console(const std::filesystem::path& url) const;
  size_t count() const { return consoles_.size(); }
  // Before quitting: each console with unsaved edits comes forward and asks
  // what closing it asks (Save, Don't Save, Cancel). False as soon as one is
  // cancelled or its save fails: the application stays open.
  bool reviewUnsavedConsoles();
  int opened() const { return opened_; }

 private:
  VXMScriptsVM& library_;
  platform::UserDefaults& defaults_;
  platform::KeyStore& keys_;
  std::map<std::filesystem::path, std::unique_ptr<VXMScriptConsoleController>> consoles_;
  int opened_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The stored console size when it is wider than 300 and taller than 260.
std::optional<QSize> storedConsoleSize(const platform::UserDefaults& defaults);

}  // namespace vxm::scripting
