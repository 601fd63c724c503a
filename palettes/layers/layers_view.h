// The Layers palette's widgets: the body the palette framework hosts
// (VXMLayersPaletteRoot, which follows the active document), the palette
// view with its list, footer and menu, and the layer rows. The object rows
// are layers_object_rows.h, the dialogs layer_options_dialog.h and
// layers_palette_options.h. Every click becomes one operation of the
// document's VXMLayersVM; the widgets keep no document state of their own.
//
// The list draws only the rows on screen: a layer of 10,000 objects makes
// as many row widgets as fit in the palette, reused as it scrolls. A row's
// controls carry accessibility identifiers as object names
// ("vxm.layers.layer.eye", "vxm.layers.object.eye", ...) and their values
// as accessible descriptions ("visible", "hidden").
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/layers_vm.h"
#include "palettes/layers/layers_palette_model.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QGraphicsOpacityEffect;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::layers {

class VXMLayersPaletteView;
class VXMLayerThumbView;
class VXMTargetCircleView;
class VXMObjectRowView;

// A plain symbol button ("eye.fill", "plus") whose symbol name it keeps as
// its "vxm_symbol" property; optionally drawn turned by 90 degrees.
class VXMSymbolButton : public QToolButton {
  Q_OBJECT
 public:
  VXMSymbolButton(const char* objectName, int width, int height, int iconSize, QWidget* parent = nullptr);
  void setSymbol(const char* symbol);
  const char* symbol() const { return symbol_; }
  void setTurned(bool turned);
  bool turned() const { return turned_; }
  void setSymbolOpacity(double opacity);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const char* symbol_ = "";
  bool turned_ = false;
  double opacity_ = 1;
  int icon_size_;
};

// The selection square (while the row holds the selection) and the colour dot.
class VXMColorMarks : public QWidget {
  Q_OBJECT
 public:
  explicit VXMColorMarks(QWidget* parent = nullptr);
  void setMarks(const QColor& color, bool selected);
  bool selectedMark() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  bool selected_ = false;
};

// What every row's content ends with: the disclosure ("chevron.right" until
// bound) and the thumbnail (`thumb` points), the name (taking the room left)
// in `font`, a gap of at least 4 points, the colour marks and the target
// circle; and the fade of a hidden row's content. The disclosure and the
// target are named "vxm.layers.<kind>.disclosure" and "vxm.layers.<kind>.target".
struct VXMRowTail {
  VXMSymbolButton* disclosure;
  VXMLayerThumbView* thumb;
  QLabel* label;
  VXMColorMarks* marks;
  VXMTargetCircleView* target;
  QGraphicsOpacityEffect* fade;
};
VXMRowTail addRowTail(QWidget* content, QHBoxLayout* items, const char* kind, QSize thumb, const QFont& font);

// One layer row.
class VXMLayerRowView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMLayerRowView(VXMLayersPaletteView& palette, QWidget* parent = nullptr);
  void bind(const VXMLayer* layer, const VXMLayersRowMetrics& metrics);
  const std::string& layerName() const { return name_; }
  VXMSymbolButton* eye() const { return eye_; }
  VXMSymbolButton* lock() const { return lock_; }
  VXMSymbolButton* disclosure() const { return disclosure_; }
  VXMTargetCircleView* target() const { return target_; }
  VXMLayerThumbView* thumbnail() const { return thumb_; }
  VXMColorMarks* marks() const { return marks_; }
  QLabel* nameLabel() const { return label_; }
  double contentOpacity() const;
  bool current() const { return current_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMLayersPaletteView& palette_;
  std::string name_;
  bool current_ = false, visible_ = true, locked_ = false;
  VXMSymbolButton *eye_, *lock_, *disclosure_;
  VXMLayerThumbView* thumb_;
  QLabel* label_;
  VXMColorMarks* marks_;
  VXMTargetCircleView* target_;
  QWidget* content_;
  QGraphicsOpacityEffect* fade_;
};

// The widgets of one kind of row in a list that makes widgets only for the
// rows on screen: at each layout a row takes the widget it had (by its key),
// else a spare one, else a new one; then the widgets no row took are hidden
// and kept as spares.
template <class View>
class VXMRowViewPool {
 public:
  template <class Make>
  View* take(const std::string& key, Make make) {
    View* view = nullptr;
    if (auto it = shown_.find(key); it != shown_.end()) {
      view = it->second;
      shown_.erase(it);
    } else if (!spare_.empty()) {
      view = spare_.back();
      spare_.pop_back();
    } else {
      view = make();
    }
    taken_[key] = view;
    return view;
  }
  // Ends a layout: each widget no row took is hidden, handed to `release`, and kept.
  template <class Release>
  void settle(Release release) {
    for (auto& [key, view] : shown_) {
      view->hide();
      release(view);
      spare_.push_back(view);
    }
    shown_ = std::move(taken_);
    taken_.clear();
  }
  View* find(const std::string& key) const {
    auto it = shown_.find(key);
    return it == shown_.end() ? nullptr : it->second;
  }
  size_t size() const { return shown_.size(); }

 private:
  std::map<std::string, View*> shown_, taken_;
  std::vector<View*> spare_;
};

// The list of layer rows and opened object trees, drawing only what is on screen.
class VXMLayersListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit VXMLayersListView(VXMLayersPaletteView& palette);
  // The rows again from the model (after every change of it).
  void rebuild();
  // Scrolls so that the row of the scroll id ("vxm-layer-<name>" or an
  // object id) is centred; false when no row has it.
  bool scrollToId(const std::string& scrollId);
  // The widgets of the rows on screen.
  VXMLayerRowView* layerRowView(const std::string& name) const;
  VXMObjectRowView* objectRowView(const std::string& id) const;
  const std::vector<VXMLayersListRow>& rows() const { return rows_; }
  int rowWidgetCount() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int rowHeight(const VXMLayersListRow& row) const;
  void layoutVisible();
  std::string scrollIdOf(const VXMLayersListRow& row) const;

  VXMLayersPaletteView& palette_;
  std::vector<VXMLayersListRow> rows_;
  std::vector<int> tops_;
  int total_ = 0;
  VXMRowViewPool<VXMLayerRowView> layer_views_;
  VXMRowViewPool<VXMObjectRowView> object_views_;
};

// The palette over one layers model.
class VXMLayersPaletteView : public QWidget {
  Q_OBJECT
 public:
  // `manager` may be null (no palette framework: tests); `enabled` false is
  // the placeholder of no active document.
  VXMLayersPaletteView(VXMLayersVM& vm, palettes::PaletteWindowManager* manager, std::string baseDir, bool enabled,
                       QWidget* parent = nullptr);
  ~VXMLayersPaletteView() override;

  VXMLayersVM* vm() const { return vm_.data(); }
  const std::string& baseDir() const { return base_dir_; }
  VXMLayersListView* list() const { return list_; }
  VXMSymbolButton* footerButton(const std::string& symbol) const;

  VXMLayersRowSize rowSize() const;
  void setRowSize(VXMLayersRowSize size);
  VXMLayersRowMetrics metrics() const { return rowMetrics(rowSize()); }
  bool showPreviews() const;
  void setShowPreviews(bool on);

  // The palette menu as it stands (rebuilt at every change of the model).
  const QList<QAction*>& menuActions() const { return menu_actions_; }
  QAction* menuAction(const QString& title) const;

  // Opens Layer Options for the layer after the current event and applies
  // what it hands back.
  void openLayerOptions(const VXMLayer& layer);
  // Scrolls to the first selected object, opening its layer and groups.
  void locateObject();
  // The Palette Options panel over the palette (none while closed).
  void showPaletteOptions();
  QDialog* paletteOptions() const { return palette_options_.data(); }

  // Whether Shift is held now.
  static bool shiftHeld();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void modelChanged();
  void rebuildMenu();
  void runMenuCommand(VXMLayersMenuCommand command);

  QPointer<VXMLayersVM> vm_;
  palettes::PaletteWindowManager* manager_;
  std::string base_dir_;
  VXMLayersListView* list_;
  std::map<std::string, VXMSymbolButton*> footer_;
  QList<QAction*> menu_actions_;
  QPointer<QDialog> palette_options_;
};

// The body of "Layers": the palette view of the active document's layers
// model, or of a placeholder model (never refreshed) with the whole palette
// disabled while no document is active.
class VXMLayersPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMLayersPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);
  VXMLayersPaletteView* view() const { return view_; }
  // The model shown while no document is active.
  static VXMLayersVM& placeholderModel();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  palettes::PaletteWindowManager& manager_;
  VXMLayersPaletteView* view_ = nullptr;
  QPointer<VXMLayersVM> shown_;
};

// Makes VXMLayersPaletteRoot the body of the floating palette "Layers".
void registerLayersPalette();

}  // namespace vxm::layers
