// VXMFontFamilyPicker: the character section's family control, a compact
// button showing the selection's family. A click, Space or Return opens the
// searchable family list (VXMFontFamilyList) in a popup below it, while the
// arrow keys open the menu of the same entries (recent families, a
// separator, all families; variable ones marked), which previews the
// highlighted family. A choice from either closes it, ends the preview by
// committing the family, records it in the font recents and reports it with
// whether the caller must still apply it (no preview session took it). The
// fontListOpen flag follows the list, whichever way it goes. Main thread.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class VXMEditorEngine;

namespace vxm::palettes {

class VXMFontFamilyList;

// The button itself: presses (click, Space, Return) call on_press and never
// pop up a menu; Up and Down open the menu.
class VXMFontPopUpButton : public QPushButton {
  Q_OBJECT
 public:
  explicit VXMFontPopUpButton(QWidget* parent = nullptr);
  std::function<void()> on_press;
  std::function<void()> on_arrow;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class VXMFontFamilyPicker : public QWidget {
  Q_OBJECT
 public:
  // onCommit: the family (never a marker) and whether to apply it.
  using Commit = std::function<void(const std::string& family, bool apply)>;

  explicit VXMFontFamilyPicker(QWidget* parent = nullptr);
  ~VXMFontFamilyPicker() override;

  // The entries; the menu is built again only when they differ.
  void setFamilies(const std::vector<std::string>& families);
  const std::vector<std::string>& families() const { return families_; }
  // The family shown ("— mixed —" shows an empty title); a family not among
  // the entries leaves the shown item as it was.
  void setSelection(const std::string& family);
  const std::string& selection() const { return selection_; }
  // The engine handed to the preview as its hinted one.
  void setBridge(std::shared_ptr<VXMEditorEngine> bridge);
  // The text the list samples (read when it opens).
  std::function<std::string()> previewText;
  // The picker wrote `selection` (before onCommit).
  std::function<void(const std::string&)> onSelection;
  Commit onCommit;

  VXMFontPopUpButton* button() const { return button_; }
  QMenu* menu() const { return menu_; }
  VXMFontFamilyList* list() const { return list_.data(); }
  bool listOpen() const;
  void openList();
  void closeList();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenu();
  void showSelection();
  void chooseFromList(const std::string& family);
  void chooseFromMenu(QAction* item);
  void commit(const std::string& family, bool fromList);

  VXMFontPopUpButton* button_;
  QMenu* menu_ = nullptr;
  QPointer<VXMFontFamilyList> list_;
  std::vector<std::string> families_;
  std::vector<std::string> built_;
  std::string selection_;
  std::weak_ptr<VXMEditorEngine> bridge_;
  QPointer<QWidget> watched_window_;
};

}  // namespace vxm::palettes
