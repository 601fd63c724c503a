// The Links palette's widgets: the body of "Links" (VXMLinksPaletteRoot,
// following the active document and binding its model to the engine each
// time it comes on screen), the palette view (rows, status group, four
// toolbar buttons, the options menu) and a row. Every action is one call of
// the document's VXMLinksVM; the view keeps only the selected id. The file
// panels and alerts the model asks for are installed here
// (installLinkPanels), and so is the application's activation pass.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/links/links_model.h"
#include "palettes/links/links_palette_model.h"

class QMenu;
class QVBoxLayout;
class VXMDocManager;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::links {

class VXMLinksPaletteView;

class VXMLinkRowView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMLinkRowView(VXMLinksPaletteView& palette, QWidget* parent = nullptr);
  // Shows the item; only what changed is set again.
  void setItem(const VXMLinkItem& item, bool selected);
  const std::string& id() const { return id_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* badge() const { return badge_; }
  QLabel* thumbnail() const { return thumb_; }
  // The "preview" tag, when the item's pixels are a preview.
  QLabel* previewTag() const { return tag_->isHidden() ? nullptr : tag_; }
  // The symbol the badge shows ("" for none) and whether the thumbnail is the image itself.
  const std::string& badgeSymbol() const { return badge_symbol_; }
  bool showsImage() const { return shows_image_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMLinksPaletteView& palette_;
  std::string id_;
  bool selected_ = false;
  QLabel* thumb_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* tag_ = nullptr;
  QLabel* badge_ = nullptr;
  std::string badge_symbol_, badge_colour_;
  std::string status_tone_;
  std::optional<size_t> href_hash_;
  bool shows_image_ = false;
};

class VXMLinksPaletteView : public QWidget {
  Q_OBJECT
 public:
  VXMLinksPaletteView(VXMLinksVM& vm, std::weak_ptr<VXMDocManager> doc, bool enabled, QWidget* parent = nullptr);
  ~VXMLinksPaletteView() override;

  VXMLinksVM& vm() const { return vm_; }
  const std::optional<std::string>& selectedID() const { return selected_; }
  const VXMLinkItem* selectedItem() const;
  void select(const std::string& id);
  // The action of a menu entry on the item.
  void perform(VXMLinkAction action, const VXMLinkItem& item);
  void performPaletteMenu(VXMLinkAction action);
  std::vector<VXMLinkRowView*> rows() const { return rows_; }
  VXMLinkRowView* row(const std::string& id) const;
  QAction* menuAction(const QString& title) const;
  // Hands the options menu to the palette's chrome.
  void publishMenu();
  QToolButton* toolbarButton(const char* symbol) const;
  QString statusText() const;
  // The row menu as it would open for the item.
  QMenu* buildRowMenu(const VXMLinkItem& item, QWidget* parent);
  void* windowHandle() const;

 private:
  void rebuild();
  void rebuildMenu();
  void updateToolbar();

  VXMLinksVM& vm_;
  std::weak_ptr<VXMDocManager> doc_;
  int observer_ = 0;
  std::optional<std::string> selected_;
  QVBoxLayout* list_ = nullptr;
  std::vector<VXMLinkRowView*> rows_;
  std::vector<QLabel*> status_;
  QWidget* status_box_ = nullptr;
  std::vector<QToolButton*> buttons_;
  QList<QAction*> menu_actions_;
};

class VXMLinksPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMLinksPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);
  VXMLinksPaletteView* view() const { return view_; }
  static VXMLinksVM& placeholderModel();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void hookUp();

  palettes::PaletteWindowManager& manager_;
  QPointer<VXMLinksPaletteView> view_;
  VXMLinksVM* shown_ = nullptr;
};

// The desktop's panels and alerts behind the model's file commands.
void installLinkPanels();
void registerLinksPalette();

}  // namespace vxm::links
