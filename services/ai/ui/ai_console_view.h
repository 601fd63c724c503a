// The "AI Console" palette's body over VXMAIConsoleVM and the prompt preset
// store: the transcript (a web view), the busy row with its rotating phrase,
// elapsed seconds and Stop, the strip of up to four attachment tiles with
// their counter, and the input row (attach, paste, the base-prompt menu, the
// prompt field, send). It keeps no document state of its own: the root
// shows the active document's console (the shared one while no document is
// active) and switches with the palettes' active document.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/core/local_time.h"
#include "services/ai/ai_console.h"

class QLabel;
class QMenu;
class QMimeData;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class VXMAIScriptPromptField;
class VXMAITranscriptWebView;
class VXMPromptPresetStore;
namespace vxm::palettes {
class PaletteWindowManager;
}

class VXMAIConsoleView : public QWidget {
  Q_OBJECT
 public:
  using TargetProvider = std::function<std::optional<VXMAIConsoleTarget>()>;
  VXMAIConsoleView(VXMAIConsoleVM& vm, VXMPromptPresetStore& presets, TargetProvider target,
                   QWidget* parent = nullptr);
  ~VXMAIConsoleView() override;

  // Shows another console model.
  void setModel(VXMAIConsoleVM& vm);
  VXMAIConsoleVM& model() const { return *vm_; }
  // The busy row's clock (tests give their own).
  void setClock(std::function<platform::TimePoint()> clock) { clock_ = std::move(clock); }
  // "phrase… 12s", as the busy row shows it now.
  QString busyText() const;
  // Attaches the images a pasteboard's contents hold; true when one was added.
  bool pasteFrom(const QMimeData* mime);
  // The base-prompt menu, rebuilt from the presets.
  QMenu* basePromptMenu() const { return menu_; }
  void rebuildBasePromptMenu();
  // Shows the Settings window on "AI" (tests record it).
  void setManagePrompts(std::function<void()> manage) { manage_ = std::move(manage); }
  void render();
  void send();

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void renderStrip();
  void openImagePanel();

  VXMAIConsoleVM* vm_;
  VXMPromptPresetStore& presets_;
  TargetProvider target_;
  std::function<platform::TimePoint()> clock_;
  std::function<void()> manage_;
  QMetaObject::Connection vm_changed_;
  VXMAITranscriptWebView* transcript_ = nullptr;
  QWidget* busyRow_ = nullptr;
  QLabel* busyLabel_ = nullptr;
  QPushButton* stop_ = nullptr;
  QTimer* busyTimer_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QWidget* tiles_ = nullptr;
  QHBoxLayout* tilesLayout_ = nullptr;
  QLabel* counter_ = nullptr;
  QToolButton* attach_ = nullptr;
  QToolButton* paste_ = nullptr;
  QToolButton* base_ = nullptr;
  QMenu* menu_ = nullptr;
  VXMAIScriptPromptField* prompt_ = nullptr;
  QToolButton* send_ = nullptr;
  std::string stripShown_;
  std::string linesShown_;
  const VXMAIConsoleVM* linesModel_ = nullptr;
  bool syncingPrompt_ = false;
};

// The palette's root over the palette manager's active document.
QWidget* vxmMakeAIConsoleRoot(vxm::palettes::PaletteWindowManager& manager);
// The target of a send to the active document of the manager, or none.
std::optional<VXMAIConsoleTarget> vxmAIConsoleTargetOf(vxm::palettes::PaletteWindowManager& manager);
