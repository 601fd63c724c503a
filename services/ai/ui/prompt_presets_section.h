// The prompt presets of the AI pane: the list of presets (built-in, then the
// user's), the active one marked, and the selected one's detail where it is
// renamed, edited, duplicated, deleted or applied as the base prompt. All
// changes go through the preset store. Main thread only.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class VXMAIBasePromptEditor;
class VXMPromptPresetStore;

class VXMPromptPresetsSection : public QWidget {
  Q_OBJECT
 public:
  // editor: the pane's base prompt editor, shown again after an apply (may be null).
  VXMPromptPresetsSection(VXMPromptPresetStore& store, VXMAIBasePromptEditor* editor, QWidget* parent = nullptr);

  const std::optional<std::string>& selectedID() const { return selected_; }
  void select(std::optional<std::string> id);

  QPushButton* saveCurrentButton() const { return save_current_; }
  QPushButton* newPromptButton() const { return new_prompt_; }
  QPushButton* useDefaultButton() const { return use_default_; }
  QLabel* status() const { return status_; }
  QListWidget* list() const { return list_; }
  QLabel* hint() const { return hint_; }
  QLineEdit* nameField() const { return name_; }
  QPlainTextEdit* textEditor() const { return text_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* duplicateButton() const { return duplicate_; }
  QLabel* activeBadge() const { return active_; }

 private:
  void refresh();
  VXMPromptPresetStore& store_;
  VXMAIBasePromptEditor* editor_;
  std::optional<std::string> selected_;
  bool refreshing_ = false;

  QPushButton* save_current_ = nullptr;
  QPushButton* new_prompt_ = nullptr;
  QPushButton* use_default_ = nullptr;
  QLabel* status_ = nullptr;
  QListWidget* list_ = nullptr;
  QStackedWidget* detail_ = nullptr;
  QLabel* hint_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* builtin_name_ = nullptr;
  QLabel* active_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* duplicate_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QLabel* chars_ = nullptr;
  QPushButton* apply_ = nullptr;
};
