/*
 * Draws the object style list and turns clicks, menu picks and bar buttons into calls on one
 * model. Binding a document sets the model's load key, watches that document's selection and reads
 * its styles. A change reported by the model marks the rows dirty and asks for a refresh, which
 * resets the list and updates the hint, the count and the create controls. A single click waits
 * out the double-click interval, so that a double click can open the options dialog instead of
 * applying the style. The options dialog and the refusal alerts start on a later turn of the event
 * loop.
 */
#include "palettes/styles/object_styles_view.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <string_view>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/panel_view_models.h"
#include "engines/panel/selected_panel.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/styles/object_style_dialog.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/styles/style_list_parts.h"

namespace vxm::palettes {
namespace {

QString objectStylesQ(const std::string& s) { return QString::fromStdString(s); }

// A selected element is present in the document's selection record.
bool objectStylesHasSelection(const SVGInfoPanelVM& vm) {
  // A missing panel record reads as no selection, so a document without one yet is not treated as
  // having objects to style.
  const auto& panel = vm.svg_panel();
  return panel && panel->has_selection;
}

// Offers the model's styles to Qt as a flat list. Nothing is cached: rowCount() and data() read
// the vector at the moment of the call, so reset() has to follow a change of the vector, or the
// view goes on working with the old row count.
class ObjectStylesRows : public QAbstractListModel {
 public:
  ObjectStylesRows(VXMObjectStylesModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // Qt asks for children of a row through a valid parent; a flat list answers 0 there.
    return parent.isValid() ? 0 : int(model_.styles.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The row is checked against the current vector, since an index made before a reload can point
    // past a list that has become shorter.
    if (!index.isValid() || size_t(index.row()) >= model_.styles.size()) return {};
    const VXMObjectStyleRow& row = model_.styles[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return objectStylesQ(objectStyleDisplayName(row));
    if (role == Qt::ToolTipRole) return objectStylesQ(model_.rowHelp(row));
    return {};
  }
  // No work stands between the two calls because the vector has already changed by now. The pair
  // makes attached views drop their indexes and ask for the count and data again.
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  VXMObjectStylesModel& model_;
};

// Paints each row from the look the model works out, asked for afresh on every paint. The
// highlight follows look.selected, which comes from the model, and not the list view's own
// selection state.
class ObjectStylesDelegate : public QStyledItemDelegate {
 public:
  ObjectStylesDelegate(VXMObjectStylesModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QFont name = option.font, sub = option.font;
    name.setPointSizeF(11);
    sub.setPointSizeF(9);
    // The extra 9 pixels are the insets of 4 above and 4 below that paint() takes off, plus 1 to
    // spare: text heights of 15 and 12 give a row of 36. The fonts must match those in paint(), or
    // the two lines no longer fit.
    return QSize(option.rect.width(), QFontMetrics(name).height() + QFontMetrics(sub).height() + 9);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // A negative row becomes a huge size_t, so this one test covers both ends of the range.
    if (size_t(index.row()) >= model_.styles.size()) return;
    const VXMObjectStyleRowLook look = model_.look(model_.styles[size_t(index.row())]);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor accent = option.palette.color(QPalette::Highlight);
    if (look.selected) {
      QColor bg = accent;
      bg.setAlphaF(0.25f);
      p->fillRect(option.rect, bg);
    }
    // Set after the selection background is filled, so a dimmed row keeps its highlight at full
    // strength while its mark, chips and text fade. restore() ends the effect.
    if (look.dimmed) p->setOpacity(0.6);
    const QRect r = option.rect.adjusted(8, 4, -8, -4);
    if (look.applied) {
      p->setPen(Qt::NoPen);
      p->setBrush(accent);
      // The dot takes the first 5 of the 11 pixels kept free before the text, so names line up
      // whether or not a row is applied.
      p->drawEllipse(QRectF(r.left(), r.center().y() - 2.5, 5, 5));
    }
    // The right edge of the free space, moved left by each badge drawn, so an absent badge leaves
    // no gap. For a row 260 wide starting at 0 it begins at 251; the warning takes it to 233, the
    // stroke chip to 218 and the fill chip to 203. The text starts at 19, which leaves the name
    // 203 - 19 - 4 = 180 pixels.
    int right = r.right();
    if (look.warning) {
      vxm::icons::icon("exclamationmark.triangle").paint(p, QRect(right - 11, r.center().y() - 6, 12, 12));
      right -= 18;
    }
    QColor outline = option.palette.color(QPalette::PlaceholderText);
    outline.setAlphaF(0.5f);
    if (look.strokeChip) {
      QPainterPath path;
      path.addRoundedRect(QRectF(right - 12, r.center().y() - 6, 12, 12), 2, 2);
      p->setBrush(Qt::NoBrush);
      p->setPen(QPen(QColor::fromRgbF(float(look.strokeChip->r), float(look.strokeChip->g), float(look.strokeChip->b)), 2));
      p->drawPath(path);
      right -= 15;
    }
    if (look.fillChip) {
      QPainterPath path;
      path.addRoundedRect(QRectF(right - 12, r.center().y() - 6, 12, 12), 2, 2);
      p->fillPath(path, QColor::fromRgbF(float(look.fillChip->r), float(look.fillChip->g), float(look.fillChip->b)));
      p->setPen(QPen(outline, 0.5));
      p->drawPath(path);
      right -= 15;
    }
    QFont name = option.font;
    name.setPointSizeF(11);
    name.setWeight(look.plainWeight ? QFont::Normal : QFont::Medium);
    const QFontMetrics nm(name);
    const int left = r.left() + 11;
    const QRect nameRect(left, r.top(), right - left - 4, nm.height());
    p->setFont(name);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(objectStylesQ(look.label), Qt::ElideRight, nameRect.width()));
    if (!look.summary.empty()) {
      QFont sub = option.font;
      sub.setPointSizeF(9);
      const QFontMetrics sm(sub);
      p->setFont(sub);
      p->setPen(option.palette.color(QPalette::PlaceholderText));
      // QRect::bottom() is the last row of pixels inside the rectangle, so adding 1 starts the
      // summary directly under the name. It shares the name's width and so stops short of the
      // chips too.
      const QRect subRect(left, nameRect.bottom() + 1, nameRect.width(), sm.height());
      p->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
                  sm.elidedText(objectStylesQ(look.summary), Qt::ElideRight, subRect.width()));
    }
    p->restore();
  }

 private:
  VXMObjectStylesModel& model_;
};

}  // namespace

VXMObjectStylesPaletteView::VXMObjectStylesPaletteView(QWidget* parent)
    : VXMStyleListPalette(parent), model_(std::make_shared<VXMObjectStylesModel>()) {
  setObjectName("VXMObjectStylesPaletteView");
  setFixedWidth(260);
  setMinimumHeight(200);
  // The dirty flag is set before the refresh is asked for; without it refresh() would update the
  // labels but leave the list showing the old rows.
  model_->changed = [this] {
    rows_dirty_ = true;
    scheduleRefresh();
  };
  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);
  auto* rows = new ObjectStylesRows(*model_, this);
  // Kept under its Qt base type because the header cannot name a class local to this file;
  // refresh() casts it back.
  rows_ = rows;
  makeList("vxmObjectStyleList", rows_);
  list_->setItemDelegate(new ObjectStylesDelegate(*model_, list_));
  // Stores the row number and starts the timer rather than acting at once. Qt reports the first
  // click of a double click here as well, so acting now would restyle the selected objects when
  // the user meant to edit the style.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    pending_click_ = index.row();
    click_timer_.start(QApplication::doubleClickInterval());
  });
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    // Stopping the timer and dropping the stored row cancels the apply that the first click had
    // set up.
    click_timer_.stop();
    pending_click_.reset();
    if (!index.isValid() || size_t(index.row()) >= model_->styles.size()) return;
    const VXMObjectStyleRow row = model_->styles[size_t(index.row())];
    // Written straight to the field, which does not run the model's changed callback, so the next
    // two lines ask for the repaint themselves.
    model_->selectedID = row.id;
    rows_dirty_ = true;
    scheduleRefresh();
    // The none row can be selected but not edited; the row menu keeps to the same rule.
    if (!row.isNone) openStyleOptions(row);
  });
  connect(&click_timer_, &QTimer::timeout, this, [this] {
    // The list may have been read again while the timer ran, so the stored row number is tested
    // against the current size.
    if (!pending_click_ || size_t(*pending_click_) >= model_->styles.size()) return;
    // A copy, because a reload can replace the vector and leave a reference into it dangling. The
    // double-click handler and the row menu copy for the same reason.
    const VXMObjectStyleRow row = model_->styles[size_t(*pending_click_)];
    pending_click_.reset();
    // The refusal may arrive after the palette has closed; the QPointer is null by then and the
    // message is dropped.
    QPointer<VXMObjectStylesPaletteView> weak(this);
    model_->rowClicked(row, engine(), [weak](std::string title, std::string detail) {
      if (weak) weak->showRefusal(title, detail);
    });
  });
  empty_ = new QLabel;
  empty_->setObjectName("vxmObjectStyleListEmpty");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(12, 24, 12, 24);
  empty_->setForegroundRole(QPalette::PlaceholderText);
  count_ = new QLabel;
  const VXMStyleListParts parts = styleListBody(column, empty_, list_, "vxmObjectStyleHint", count_, 8);
  hint_ = parts.hint;
  QHBoxLayout* bar = parts.bar;
  struct Button {
    const char* symbol;
    const char* tip;
  } const specs[] = {
      {"square.and.arrow.down",
       "Load Object Styles \u2014 not available: importing a style means copying it out of ANOTHER package, together "
       "with every swatch and style its Based On chain names, and re-minting each id here."},
      {"square.badge.plus",
       "New Style From Selection \u2014 not available: it would have to read the selected object's RESOLVED "
       "appearance back out of the cascade and decide which links of it the new style should declare."},
      {"folder",
       "New Style Group \u2014 not available: a style's id spells the group it is in, so moving one into a group "
       "renames its id, and every reference to the style would have to be rewritten with it."},
      {"plus.square", "New Object Style \u2014 not available: this document has no style resources to hold one."},
      {"trash",
       "Delete Style \u2014 not available: removing a style means re-pointing every object that names it, and this "
       "build's validator does not cover all of the places an object style can be referenced from."},
  };
  for (const Button& spec : specs) {
    QToolButton* b = addBarButton(bar, spec.symbol);
    b->setToolTip(spec.tip);
    // Of these five buttons, the plus is the one connected to an action here. Its tooltip is a
    // starting value that refresh() replaces as soon as creating is possible.
    if (std::string_view(spec.symbol) == "plus.square")
      connect(b, &QToolButton::clicked, this, [this] { openStyleOptions(std::nullopt); });
  }
  column->addLayout(bar);
  new_action_ = new QAction(tr("New Object Style\u2026"), this);
  new_action_->setEnabled(false);
  connect(new_action_, &QAction::triggered, this, [this] { openStyleOptions(std::nullopt); });
  reload_action_ = new QAction(tr("Reload Styles from Document"), this);
  connect(reload_action_, &QAction::triggered, this, [this] { loadStyles(); });
  // Must come last: refresh() uses the list, the labels and the create action, all of which have
  // to exist by now.
  refresh();
}

void VXMObjectStylesPaletteView::bind(const std::shared_ptr<VXMDocManager>& doc) {
  doc_ = doc;
  // Without this, the previous document's selection changes would still reach the model after a
  // switch.
  QObject::disconnect(selection_);
  // The key is set before loadStyles() runs, so answers still on their way for the previous
  // document no longer match and are dropped. It comes from the document's address, or is "-" when
  // there is none.
  model_->setLoadKey(doc ? std::to_string(std::hash<const void*>{}(doc.get())) : std::string("-"));
  if (doc) {
    selection_ = connect(
        &doc->panelState().svg_info_panel_sui_vm, &SVGInfoPanelVM::changed, this, [this](const QString& property) {
          auto d = doc_.lock();
          if (property == "svg_panel" && d)
            model_->selectionChanged(objectStylesHasSelection(d->panelState().svg_info_panel_sui_vm), engine());
        });
    // The signal reports later changes, so the selection that already exists at binding time is
    // read once here.
    model_->hasSelection = objectStylesHasSelection(doc->panelState().svg_info_panel_sui_vm);
  }
  loadStyles();
}

// The engine is used when the document is still alive or an engine lookup is set. Otherwise the
// model gets null, which leaves it with empty lists and no applied style.
void VXMObjectStylesPaletteView::loadStyles() { model_->loadStyles(doc_.lock() || hasEngineLookup() ? engine() : nullptr); }

void VXMObjectStylesPaletteView::refresh() {
  if (rows_dirty_) {
    // The reset is limited to real row changes because it makes the view forget its current index;
    // a new hint or count does not need that.
    rows_dirty_ = false;
    static_cast<ObjectStylesRows*>(rows_)->reset();
  }
  const size_t n = model_->styles.size();
  empty_->setVisible(n == 0);
  list_->setVisible(n != 0);
  // An empty list has two meanings: before loading has finished the styles are still being read,
  // and afterwards the document has none.
  empty_->setText(n == 0 ? (model_->loaded ? tr("This document has no object styles.")
                                           : tr("Reading the document's styles\u2026"))
                         : QString());
  hint_->setText(model_->hasSelection
                     ? tr("Click a style to apply it to the selected objects; double-click to edit it.")
                     : tr("Double-click a style to edit it. Select an object to apply one."));
  count_->setText(n == 1 ? tr("1 style") : tr("%1 styles").arg(n));
  const bool canCreate = model_->canCreate();
  new_action_->setEnabled(canCreate);
  if (QToolButton* plus = button("plus.square")) {
    plus->setEnabled(canCreate);
    plus->setToolTip(canCreate
                         ? tr("New Object Style \u2014 create a style in this document's Resources/Styles.xml.")
                         : tr("New Object Style \u2014 not available: this document has no style resources to hold "
                              "one."));
  }
}

void VXMObjectStylesPaletteView::openStyleOptions(const std::optional<VXMObjectStyleRow>& row) {
  // Editing an existing row passes; creating needs a loaded list with at least one style. The test
  // is made at the time of the request, before the wait below.
  if (!row && !model_->canCreate()) return;
  QPointer<VXMObjectStylesPaletteView> weak(this);
  // Waiting one turn lets the click or menu handler return before a modal dialog starts its own
  // event loop.
  QTimer::singleShot(0, this, [weak, row] {
    if (!weak) return;
    VXMObjectStylesModel::OptionsDialog dialog = weak->options_dialog_;
    if (!dialog)
      dialog = [weak](const VXMObjStyleParams& params, const std::vector<VXMObjectStyleRow>& styles,
                      const std::vector<VXMCharStyleSwatch>& swatches, bool isNew, bool canApply,
                      const std::optional<std::string>& editingID) {
        // The parent window is looked up when the dialog opens, which for a retry after a refusal
        // can be much later than the request.
        return runObjectStyleOptionsDialog(params, styles, swatches, isNew, canApply, editingID,
                                           weak ? weak->window() : nullptr);
      };
    auto alert = weak->refusal_alert_;
    if (!alert)
      alert = [weak](std::string title, std::string detail) {
        QMessageBox box(QMessageBox::Warning, QString(), objectStylesQ(title), QMessageBox::Ok,
                        weak ? weak->window() : nullptr);
        box.setObjectName("vxmObjectStyleRefusal");
        box.setInformativeText(objectStylesQ(detail));
        box.exec();
      };
    weak->model_->openStyleOptions(row, weak->engine(), dialog, alert);
  });
}

// The menu has no parent, so the caller owns it. A row out of range gives an empty menu rather
// than null.
QMenu* VXMObjectStylesPaletteView::rowMenu(int row) {
  auto* menu = new QMenu;
  if (row < 0 || size_t(row) >= model_->styles.size()) return menu;
  const VXMObjectStyleRow r = model_->styles[size_t(row)];
  QAction* edit = menu->addAction(tr("Edit \u201C%1\u201D\u2026").arg(objectStylesQ(objectStyleDisplayName(r))));
  edit->setEnabled(!r.isNone);
  connect(edit, &QAction::triggered, this, [this, r] { openStyleOptions(r); });
  QAction* apply = menu->addAction(tr("Apply to Selection"));
  // Read once while the menu is built; a selection change while it is open does not alter the
  // entry.
  apply->setEnabled(model_->hasSelection);
  QPointer<VXMObjectStylesPaletteView> weak(this);
  connect(apply, &QAction::triggered, this, [weak, r] {
    if (!weak) return;
    weak->model_->applyStyle(r, weak->engine(), [weak](std::string title, std::string detail) {
      if (weak) weak->showRefusal(title, detail);
    });
  });
  QAction* add = menu->addAction(tr("New Object Style\u2026"));
  add->setEnabled(model_->canCreate());
  connect(add, &QAction::triggered, this, [this] { openStyleOptions(std::nullopt); });
  return menu;
}

void VXMObjectStylesPaletteView::showRefusal(const std::string& title, const std::string& detail) {
  // The box runs its own event loop, so it is opened after the callback that reported the refusal
  // has returned. With this view as context, the call is dropped if the view is destroyed first.
  QTimer::singleShot(0, this, [this, title, detail] {
    QMessageBox alert(QMessageBox::Warning, QString(), objectStylesQ(title), QMessageBox::Ok, window());
    alert.setObjectName("vxmObjectStyleRefusal");
    alert.setInformativeText(objectStylesQ(detail));
    alert.exec();
  });
}

// Gives the base class the page for no open document and the styles view. palette() casts view()
// without a check, so the view passed here must stay of that type.
VXMObjectStylesPaletteRoot::VXMObjectStylesPaletteRoot(PaletteWindowManager& manager, QWidget* parent)
    : VXMDocumentStackRoot(manager, "VXMObjectStylesPaletteRoot",
                           paletteNoDocumentState("VXMObjectStylesEmptyState", "square.on.circle",
                                                  "vxmObjectStylesEmptyMessage", 260),
                           new VXMObjectStylesPaletteView, parent) {}

void registerObjectStylesPalette() {
  // Stores a factory, not a widget: each call builds a new root for the manager that asks.
  PaletteWindowManager::registerBody("Object Styles", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMObjectStylesPaletteRoot(manager);
  });
}

}  // namespace vxm::palettes
