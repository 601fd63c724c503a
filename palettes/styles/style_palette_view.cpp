#include "palettes/styles/style_palette_view.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_window_manager.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"
#include "palettes/styles/style_options_dialog.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/styles/style_list_parts.h"

namespace vxm::palettes {
namespace {

QString stylePaletteQ(const std::string& s) { return QString::fromStdString(s); }

// The document's canvas, looked up at each use.
class StylePaletteCanvas : public VXMStyleCanvas {
 public:
  explicit StylePaletteCanvas(std::weak_ptr<VXMDocManager> doc) : doc_(std::move(doc)) {}
  bool hasCharRange() const override {
    VXMSkiaView* v = view();
    return v && v->textEditHasCharRange();
  }
  bool applyCharStyle(const VXMStyleTwin& style) override {
    VXMSkiaView* v = view();
    return v && v->textEditApplyCharStyle(style);
  }
  bool hasParagraph() const override {
    VXMSkiaView* v = view();
    return v && v->textEditHasParagraph();
  }
  bool applyParagraphStyle(const VXMStyleTwin& para, const VXMStyleTwin& chars) override {
    VXMSkiaView* v = view();
    return v && v->textEditApplyParagraphStyle(para, chars);
  }

 private:
  VXMSkiaView* view() const {
    auto doc = doc_.lock();
    return doc ? doc->main_skia_view.data() : nullptr;
  }
  std::weak_ptr<VXMDocManager> doc_;
};

// Draws a row from its look: the backgrounds, name and "+", summary, chip and warning.
class StylePaletteRowDelegate : public QStyledItemDelegate {
 public:
  explicit StylePaletteRowDelegate(VXMStyleRowsModel* rows, QObject* parent)
      : QStyledItemDelegate(parent), rows_(rows) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Every row has room for its name and summary lines, so the list never measures its rows one by one.
    static_cast<void>(index);
    QFont name = option.font;
    name.setPointSizeF(11);
    QFont sub = option.font;
    sub.setPointSizeF(9);
    return QSize(option.rect.width(), QFontMetrics(name).height() + QFontMetrics(sub).height() + 9);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const VXMStyleRowLook look = rows_->lookAt(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor accent = option.palette.color(QPalette::Highlight);
    if (look.applied || look.selected) {
      accent.setAlphaF(look.applied ? 0.28f : 0.15f);
      p->fillRect(option.rect, accent);
    }
    if (look.dimmed) p->setOpacity(0.5);
    const QRect r = option.rect.adjusted(8, 4, -8, -4);
    QFont name = option.font;
    name.setPointSizeF(11);
    name.setWeight(look.plainWeight ? QFont::Normal : QFont::Medium);
    QFont sub = option.font;
    sub.setPointSizeF(9);
    int right = r.right();
    if (look.warning) {
      const QRect w(right - 11, r.center().y() - 6, 12, 12);
      vxm::icons::icon("exclamationmark.triangle").paint(p, w);
      right -= 18;
    }
    if (look.chip) {
      const QRectF chip(right - 12, r.center().y() - 6, 12, 12);
      QPainterPath path;
      path.addRoundedRect(chip, 2, 2);
      p->fillPath(path, QColor::fromRgbF(float(look.chip->r), float(look.chip->g), float(look.chip->b)));
      QColor outline = option.palette.color(QPalette::PlaceholderText);
      outline.setAlphaF(0.5f);
      p->setPen(QPen(outline, 0.5));
      p->drawPath(path);
      right -= 18;
    }
    const QFontMetrics nameMetrics(name);
    QRect nameRect(r.left(), r.top(), right - r.left(), nameMetrics.height());
    p->setFont(name);
    p->setPen(option.palette.color(QPalette::Text));
    const QString label = nameMetrics.elidedText(stylePaletteQ(look.label), Qt::ElideRight, nameRect.width() - 14);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    if (look.overrideMark) {
      QFont bold = name;
      bold.setPointSizeF(11);
      bold.setBold(true);
      p->setFont(bold);
      p->setPen(option.palette.color(QPalette::Highlight));
      p->drawText(nameRect.adjusted(nameMetrics.horizontalAdvance(label) + 3, 0, 0, 0),
                  Qt::AlignLeft | Qt::AlignVCenter, "+");
    }
    if (!look.summary.empty()) {
      p->setFont(sub);
      p->setPen(option.palette.color(QPalette::PlaceholderText));
      const QFontMetrics subMetrics(sub);
      const QRect subRect(r.left(), nameRect.bottom() + 1, right - r.left(), subMetrics.height());
      p->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
                  subMetrics.elidedText(stylePaletteQ(look.summary), Qt::ElideRight, subRect.width()));
    }
    p->restore();
  }

 private:
  VXMStyleRowsModel* rows_;
};

struct StylePaletteButtonSpec {
  const char* symbol;
  const char* tooltip;
};

constexpr const char* kStylePaletteGroupTip =
    "New Style Group \u2014 not available: a style's id spells the group it is in, so moving one into a group "
    "renames its id, and every reference to the style would have to be rewritten with it.";

}  // namespace

// ---- rows -------------------------------------------------------------------------------------------

VXMStyleRowsModel::VXMStyleRowsModel(Count count, LookAt look, QObject* parent)
    : QAbstractListModel(parent), count_(std::move(count)), look_(std::move(look)) {}

int VXMStyleRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_(); }

QVariant VXMStyleRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count_()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return stylePaletteQ(look_(index.row()).label);
  if (role == Qt::ToolTipRole) return stylePaletteQ(look_(index.row()).tooltip);
  return {};
}

void VXMStyleRowsModel::reset() {
  beginResetModel();
  endResetModel();
}

void VXMStyleRowsModel::repaintAll() {
  const int n = count_();
  if (n > 0) Q_EMIT dataChanged(index(0), index(n - 1));
}

// ---- the palette ------------------------------------------------------------------------------------

VXMStylesPaletteView::VXMStylesPaletteView(VXMStyleKind kind, QWidget* parent) : VXMStyleListPalette(parent), kind_(kind) {
  const bool para = kind_ == VXMStyleKind::paragraph;
  setObjectName(para ? "VXMParagraphStylesPaletteView" : "VXMCharacterStylesPaletteView");
  setFixedWidth(para ? 260 : 250);
  setMinimumHeight(200);
  if (para)
    paras_ = std::make_shared<VXMParagraphStylesModel>();
  else
    chars_ = std::make_shared<VXMCharacterStylesModel>();
  auto changed = [this] {
    rows_dirty_ = true;
    scheduleRefresh();
  };
  if (para)
    paras_->changed = changed;
  else
    chars_->changed = changed;

  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);
  rows_ = new VXMStyleRowsModel(
      [this] { return int(chars_ ? chars_->styles.size() : paras_->styles.size()); },
      [this](int row) {
        const VXMStyleCaretFacts f = facts();
        return chars_ ? chars_->look(chars_->styles[size_t(row)], f) : paras_->look(paras_->styles[size_t(row)], f);
      },
      this);
  makeList("vxmStyleList", rows_);
  list_->setItemDelegate(new StylePaletteRowDelegate(rows_, list_));
  list_->setMouseTracking(true);
  connect(list_, &QListView::clicked, this, &VXMStylesPaletteView::rowClicked);
  connect(list_, &QListView::doubleClicked, this, &VXMStylesPaletteView::rowDoubleClicked);
  empty_ = new QLabel;
  empty_->setObjectName("vxmStyleListEmpty");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(12, 24, 12, 24);
  paletteQuietText(empty_, 11);
  count_ = new QLabel;
  count_->setObjectName("vxmStyleCount");
  const VXMStyleListParts parts = styleListBody(column, empty_, list_, "vxmStyleHint", count_, para ? 8 : 10);
  hint_ = parts.hint;
  QHBoxLayout* bar = parts.bar;
  std::vector<const char*> symbols = para ? std::vector<const char*>{"square.and.arrow.down", "text.badge.plus",
                                                                      "folder", "paragraphsign", "plus.square", "trash"}
                                          : std::vector<const char*>{"folder", "plus.square", "trash"};
  for (const char* symbol : symbols) addBarButton(bar, symbol);
  column->addLayout(bar);

  if (QToolButton* b = button("folder")) b->setToolTip(kStylePaletteGroupTip);
  if (QToolButton* b = button("trash"))
    b->setToolTip(para ? "Delete Style \u2014 not available: removing a style means re-pointing every reference to "
                         "it, and this build's validator does not cover all of the places a paragraph style can be "
                         "referenced from."
                       : "Delete Style \u2014 not available: removing a style means re-pointing every reference to "
                         "it, and this build's validator does not cover all of the places a character style can be "
                         "referenced from.");
  if (QToolButton* b = button("square.and.arrow.down"))
    b->setToolTip(
        "Load Paragraph Styles \u2014 not available: importing a style means copying it out of ANOTHER package, "
        "together with every swatch, font and style its BasedOn chain names, and re-minting each id here.");
  if (QToolButton* b = button("text.badge.plus"))
    b->setToolTip(
        "New Style From Selection \u2014 not available: it would have to READ the formatting of the caret's "
        "paragraph back out of the story, and the projector keeps a resolved run style rather than the paragraph's "
        "own declarations.");
  if (QToolButton* b = button("plus.square"))
    connect(b, &QToolButton::clicked, this, [this] { openStyleEditor(std::nullopt); });
  if (QToolButton* b = button("paragraphsign")) connect(b, &QToolButton::clicked, this, [this] { clearOverrides(); });

  new_action_ = new QAction(para ? tr("New Paragraph Style\u2026") : tr("New Character Style\u2026"), this);
  connect(new_action_, &QAction::triggered, this, [this] {
    QTimer::singleShot(0, this, [this] { openStyleEditor(std::nullopt); });
  });
  reload_action_ = new QAction(tr("Reload Styles from Document"), this);
  connect(reload_action_, &QAction::triggered, this, [this] { reloadStyles(); });

  connect(&click_timer_, &QTimer::timeout, this, [this] {
    if (!pending_click_) return;
    const int row = *pending_click_;
    pending_click_.reset();
    if (chars_ && row < int(chars_->styles.size())) {
      const VXMCharacterStyleRow r = chars_->styles[size_t(row)];
      chars_->select(r, pending_applicable_, canvas_.get());
    } else if (paras_ && row < int(paras_->styles.size())) {
      const VXMParagraphStyleRow r = paras_->styles[size_t(row)];
      paras_->select(r, pending_applicable_, canvas_.get());
    }
  });

  QPointer<VXMStylesPaletteView> weak(this);
  text_token_ = VXMTextEditState::shared().subscribe([weak](VXMTextEditState::Property) {
    // The value is stored after the announcement: read it in the next turn.
    if (weak) QMetaObject::invokeMethod(weak.data(), [weak] { if (weak) weak->scheduleRefresh(); }, Qt::QueuedConnection);
  });
  refresh();
}

VXMStylesPaletteView::~VXMStylesPaletteView() { VXMTextEditState::shared().unsubscribe(text_token_); }

std::string VXMStylesPaletteView::loadKey() const { return chars_ ? chars_->loadKey() : paras_->loadKey(); }

VXMStyleCaretFacts VXMStylesPaletteView::facts() const {
  const VXMTextEditState& s = VXMTextEditState::shared();
  VXMStyleCaretFacts f;
  f.isTextEditing = s.is_text_editing();
  f.textHasSelection = s.text_has_selection();
  f.appliedCharRef = s.applied_char_ref();
  f.charHasOverride = s.char_has_override();
  f.appliedParaRef = s.applied_para_ref();
  f.paraHasOverride = s.para_has_override();
  return f;
}

void VXMStylesPaletteView::bind(const std::shared_ptr<VXMDocManager>& doc, int64_t readyGeneration) {
  const bool sameDoc = doc_.lock() == doc;
  doc_ = doc;
  canvas_ = std::make_unique<StylePaletteCanvas>(doc);
  const std::string key =
      (doc ? std::to_string(std::hash<const void*>{}(doc.get())) : std::string("-")) + "#" +
      std::to_string(readyGeneration);
  auto start = [&](auto& model) {
    if (!sameDoc) {
      model.styles.clear();
      model.swatches.clear();
      model.languages.clear();
      model.selectedID.reset();
      rows_->reset();
    }
    model.setLoadKey(key);
  };
  if (chars_)
    start(*chars_);
  else
    start(*paras_);
  reloadStyles();
}

void VXMStylesPaletteView::reloadStyles() {
  if (chars_)
    chars_->reload(engine());
  else
    paras_->reload(engine());
}

void VXMStylesPaletteView::refresh() {
  const bool para = kind_ == VXMStyleKind::paragraph;
  const size_t n = chars_ ? chars_->styles.size() : paras_->styles.size();
  const bool loaded = chars_ ? chars_->loaded : paras_->loaded;
  const bool canCreate = chars_ ? chars_->canCreate() : paras_->canCreate();
  // The model's changes rebuild the list; the text-editing state only repaints the rows on screen.
  if (rows_dirty_) {
    rows_dirty_ = false;
    rows_->reset();
  } else {
    list_->viewport()->update();
  }
  empty_->setVisible(n == 0);
  list_->setVisible(n != 0);
  empty_->setText(n == 0 ? (loaded ? (para ? tr("This document has no paragraph styles.")
                                           : tr("This document has no character styles."))
                                   : tr("Reading the document's styles\u2026"))
                         : QString());
  const VXMStyleCaretFacts f = facts();
  if (para)
    hint_->setText(f.isTextEditing ? tr("Click a style to apply it to the caret's paragraph; double-click to edit it.")
                                   : tr("Double-click a style to edit it. Click into text with the Type tool to apply "
                                        "one."));
  else
    hint_->setText(f.textHasSelection
                       ? tr("Click a style to apply its formatting to the selected text; double-click to edit it.")
                       : tr("Double-click a style to edit it. Select characters with the Type tool to apply one."));
  count_->setText(n == 1 ? tr("1 style") : tr("%1 styles").arg(n));
  new_action_->setEnabled(canCreate);
  if (QToolButton* b = button("plus.square")) {
    b->setEnabled(canCreate);
    b->setToolTip(para ? (canCreate ? "New Paragraph Style \u2014 create a style in this document's "
                                      "Resources/Styles.xml."
                                    : "New Paragraph Style \u2014 not available: this document has no style resources "
                                      "to hold one.")
                       : (canCreate ? "New Character Style \u2014 create a style in this document's "
                                      "Resources/Styles.xml."
                                    : "New Character Style \u2014 not available: this document has no style resources "
                                      "to hold one."));
  }
  if (QToolButton* b = button("paragraphsign")) {
    const bool overrides = f.isTextEditing && (f.paraHasOverride || f.charHasOverride);
    b->setEnabled(overrides);
    b->setToolTip(overrides ? "Clear Overrides \u2014 put the caret's paragraph back to what its style says: remove "
                              "the local formatting it carries on top of @AppliedParagraphStyle (the style itself is "
                              "left untouched)."
                  : f.isTextEditing ? "Clear Overrides \u2014 nothing to clear: the caret's paragraph carries no local "
                                      "formatting on top of its style."
                                    : "Clear Overrides \u2014 click into a paragraph with the Type tool first.");
  }
}

void VXMStylesPaletteView::rowClicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  pending_click_ = index.row();
  pending_applicable_ = rows_->lookAt(index.row()).applicable;
  click_timer_.start(QApplication::doubleClickInterval());
}

void VXMStylesPaletteView::rowDoubleClicked(const QModelIndex& index) {
  click_timer_.stop();
  pending_click_.reset();
  if (!index.isValid()) return;
  const int row = index.row();
  if (chars_) {
    chars_->selectedID = chars_->styles[size_t(row)].id;
    scheduleRefresh();
    if (chars_->styles[size_t(row)].isNone) return;
  } else {
    paras_->selectedID = paras_->styles[size_t(row)].id;
    scheduleRefresh();
    if (paras_->styles[size_t(row)].isNone) return;
  }
  QTimer::singleShot(0, this, [this, row] { openStyleEditor(row); });
}

QMenu* VXMStylesPaletteView::rowMenu(int row) {
  auto* menu = new QMenu;
  const VXMStyleRowLook look = rows_->lookAt(row);
  QAction* edit = menu->addAction(tr("Edit \u201C%1\u201D\u2026").arg(stylePaletteQ(look.label)));
  edit->setEnabled(look.editable);
  QPointer<VXMStylesPaletteView> weak(this);
  connect(edit, &QAction::triggered, this, [weak, row] {
    QTimer::singleShot(0, weak.data(), [weak, row] { if (weak) weak->openStyleEditor(row); });
  });
  QAction* create = menu->addAction(new_action_->text());
  create->setEnabled(chars_ ? chars_->canCreate() : paras_->canCreate());
  connect(create, &QAction::triggered, this, [weak] {
    QTimer::singleShot(0, weak.data(), [weak] { if (weak) weak->openStyleEditor(std::nullopt); });
  });
  return menu;
}

void VXMStylesPaletteView::openStyleEditor(std::optional<int> row) {
  if (chars_)
    runEditor(*chars_, row, std::nullopt);
  else
    runEditor(*paras_, row, std::nullopt);
}

template <class Model>
void VXMStylesPaletteView::runEditor(Model& list, std::optional<int> rowIndex,
                                     std::optional<typename Model::Params> again) {
  using Row = std::decay_t<decltype(list.styles.front())>;
  constexpr bool isChar = std::is_same_v<Row, VXMCharacterStyleRow>;
  using Options = std::conditional_t<isChar, VXMCharStyleOptionsModel, VXMParaStyleOptionsModel>;
  auto doc = doc_.lock();
  std::shared_ptr<VXMEditorEngine> e = engine();
  if (!doc || !e) return;
  std::optional<Row> row;
  if (rowIndex) {
    if (*rowIndex < 0 || size_t(*rowIndex) >= list.styles.size()) return;
    row = list.styles[size_t(*rowIndex)];
  }
  const bool isNew = !row;
  Options options;
  options.params = again ? *again : list.startingParams(row ? &*row : nullptr);
  options.styles = list.styles;
  options.swatches = list.swatches;
  options.languages = list.languages;
  options.isNew = isNew;
  options.canApplyToSelection = isChar ? canvas_->hasCharRange() : canvas_->hasParagraph();
  if (row) options.editingID = row->id;
  if (options.params.basedOn.empty()) options.params.basedOn = list.firstNoneId();
  options.loadTexts();
  std::optional<VXMStyleDialogResult<typename Model::Params>> result;
  if constexpr (isChar)
    result = runCharacterStyleDialog(options, window());
  else
    result = runParagraphStyleDialog(options, window());
  if (!result) return;
  typename Model::Submission submission{result->params, result->applyToSelection, result->pendingFillMint};
  QPointer<VXMStylesPaletteView> weak(this);
  std::optional<std::string> editingId = row ? std::optional<std::string>(row->id) : std::nullopt;
  auto canvas = [weak]() -> VXMStyleCanvas* { return weak ? weak->canvas_.get() : nullptr; };
  list.submit(e, std::move(submission), editingId, canvas,
              [weak, isNew, row](std::string message, typename Model::Params params) {
                QTimer::singleShot(0, weak.data(), [weak, isNew, row, message, params] {
                  if (!weak) return;
                  QMessageBox alert(QMessageBox::Warning, QString(),
                                    isChar ? (isNew ? tr("The character style was not created.")
                                                    : tr("The character style was not changed."))
                                           : (isNew ? tr("The paragraph style was not created.")
                                                    : tr("The paragraph style was not changed.")),
                                    QMessageBox::Ok, weak->window());
                  alert.setObjectName("vxmStyleRefusal");
                  alert.setInformativeText(stylePaletteQ(message));
                  alert.exec();
                  if (!weak) return;
                  // The dialog again, for the same row (found again by id) and the values sent.
                  std::optional<int> again;
                  Model* model = nullptr;
                  if constexpr (isChar)
                    model = weak->chars_.get();
                  else
                    model = weak->paras_.get();
                  if (row) {
                    auto it = std::find_if(model->styles.begin(), model->styles.end(),
                                           [&](const Row& r) { return r.id == row->id; });
                    if (it == model->styles.end()) return;
                    again = int(it - model->styles.begin());
                  }
                  weak->runEditor(*model, again, params);
                });
              });
}

void VXMStylesPaletteView::clearOverrides() {
  if (!paras_ || !canvas_ || !canvas_->hasParagraph()) return;
  const std::string ref = VXMTextEditState::shared().applied_para_ref();
  auto it = std::find_if(paras_->styles.begin(), paras_->styles.end(),
                         [&](const VXMParagraphStyleRow& r) { return r.id == ref; });
  if (it == paras_->styles.end()) return;
  canvas_->applyParagraphStyle(it->paragraphTwin(), it->cssTwin());
}

// ---- the root ---------------------------------------------------------------------------------------

VXMStylesPaletteRoot::VXMStylesPaletteRoot(VXMStyleKind kind, PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  const bool para = kind == VXMStyleKind::paragraph;
  setObjectName(para ? "VXMParagraphStylesPaletteRoot" : "VXMCharacterStylesPaletteRoot");
  stack_ = new QStackedLayout(this);
  empty_state_ = new QWidget;
  empty_state_->setObjectName(para ? "VXMParagraphStylesEmptyState" : "VXMCharacterStylesEmptyState");
  empty_state_->setFixedWidth(para ? 260 : 250);
  empty_state_->setMinimumHeight(160);
  auto* col = paletteColumn({20, 20, 20, 20}, 6, empty_state_);
  col->addStretch(1);
  auto* icon = new QLabel;
  icon->setPixmap(vxm::icons::icon(para ? "paragraphsign" : "textformat").pixmap(22, 22));
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon);
  auto* message = new QLabel(tr("No open document."));
  message->setObjectName("vxmStylesEmptyMessage");
  message->setAlignment(Qt::AlignCenter);
  paletteQuietText(message, 11);
  col->addWidget(message);
  col->addStretch(1);
  palette_ = new VXMStylesPaletteView(kind);
  stack_->addWidget(empty_state_);
  stack_->addWidget(palette_);
  connect(&manager_, &PaletteWindowManager::activeDocChanged, this, &VXMStylesPaletteRoot::rebind);
  connect(&manager_, &PaletteWindowManager::docReadyGenerationRaised, this, &VXMStylesPaletteRoot::rebind);
  rebind();
}

void VXMStylesPaletteRoot::rebind() {
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  if (!doc) {
    bound_.reset();
    stack_->setCurrentWidget(empty_state_);
    return;
  }
  stack_->setCurrentWidget(palette_);
  if (bound_.lock() == doc && bound_generation_ == manager_.doc_ready_generation) return;
  bound_ = doc;
  bound_generation_ = manager_.doc_ready_generation;
  palette_->bind(doc, bound_generation_);
}

void registerStylePalettes() {
  PaletteWindowManager::registerBody("Character Styles", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMStylesPaletteRoot(VXMStyleKind::character, manager);
  });
  PaletteWindowManager::registerBody("Paragraph Styles", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMStylesPaletteRoot(VXMStyleKind::paragraph, manager);
  });
}

}  // namespace vxm::palettes
