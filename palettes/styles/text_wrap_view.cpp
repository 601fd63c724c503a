/*
 * Builds the Text Wrap palette and keeps its widgets in step with a shared model. User input goes
 * to the model's setters or its link flag, and the model asks the view for the engine through a
 * callback when it needs one. State comes back the other way: the model reports a change, and
 * refresh then rewrites the widgets on a later turn of the event loop. While refresh runs,
 * syncing_ is set so that signals caused by its own writes are not taken for edits. Binding a
 * document replaces the selection connection and reads the state again.
 */
#include "palettes/styles/text_wrap_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/panel_view_models.h"
#include "palettes/styles/text_wrap_icon.h"
#include "palettes/text/text_engine_lookup.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

// Three decimals at most, with trailing zeros and a bare point cut off: 12.5 goes from "12.500" to
// "12.5", and 100 from "100.000" to "100." to "100". The test for a point ends the loop there;
// without it the zeros of 100 would go too. The C locale matches the one the fields are parsed
// with.
QString textWrapOffsetText(double v) {
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::OmitGroupSeparator);
  QString t = c.toString(v, 'f', 3);
  while (t.contains('.') && (t.endsWith('0') || t.endsWith('.'))) t.chop(1);
  return t;
}

}  // namespace

VXMTextWrapPaletteView::VXMTextWrapPaletteView(QWidget* parent)
    : QWidget(parent), model_(std::make_shared<VXMTextWrapModel>()) {
  setObjectName("VXMTextWrapPaletteView");
  setFixedWidth(268);
  setMinimumHeight(220);
  // Deferred by a zero timer, so a change reported while a widget is still delivering its signal
  // does not empty the side picker under it. The view is the timer's context, so a pending refresh
  // is dropped when the view is destroyed.
  model_->changed = [this] { QTimer::singleShot(0, this, [this] { refresh(); }); };
  // Looked up afresh at each call. The document is held weakly, so the palette does not keep a
  // closed one alive; a lookup set by setEngineLookup takes precedence and may be handed a null
  // document.
  model_->engine = [this]() -> std::shared_ptr<VXMEditorEngine> {
    auto doc = doc_.lock();
    if (engine_of_) return engine_of_(doc);
    return doc ? vxmTextEngineOf(doc) : nullptr;
  };
  model_->refused = [this](const std::string& detail) {
    QMessageBox alert(QMessageBox::Warning, QString(), tr("The text wrap was not applied."), QMessageBox::Ok,
                      window());
    alert.setObjectName("vxmTextWrapRefusal");
    alert.setInformativeText(QString::fromStdString(detail));
    alert.exec();
  };
  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);

  auto* modeRow = paletteRow({8, 7, 8, 7}, 4);
  for (VXMTextWrapMode m : kTextWrapModes) {
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setIconSize(QSize(22, 16));
    b->setIcon(QIcon(QPixmap::fromImage(textWrapModeIconImage(m, 22, 16, 2, palette().color(QPalette::Text)))));
    b->setToolTip(QString::fromUtf8(textWrapModeHelp(m).data(), int(textWrapModeHelp(m).size())));
    b->setAccessibleName(QString::fromUtf8(textWrapModeTitle(m).data(), int(textWrapModeTitle(m).size())));
    connect(b, &QToolButton::clicked, this, [this, m] {
      refresh();  // the highlight follows the state read back, not the click
      model_->setMode(m);
    });
    // Indexed by the enum value, which refresh and modeButton rely on as well.
    modes_[size_t(m)] = b;
    modeRow->addWidget(b);
  }
  modeRow->addStretch(1);
  invert_ = new QCheckBox(tr("Invert"));
  // toggled also fires for the setChecked call in refresh, so without the syncing_ test showing a
  // state would send it back as an edit.
  connect(invert_, &QCheckBox::toggled, this, [this](bool on) {
    if (syncing_) return;
    model_->setInverse(on);
  });
  modeRow->addWidget(invert_);
  column->addLayout(modeRow);
  column->addWidget(paletteDivider());

  auto* offsetRow = paletteRow({8, 7, 8, 7}, 6);
  // Listed by screen position: the first two go to the column left of the link button, the last
  // two to the right. Storage in offsets_ goes by the enum value instead, so this order can change
  // without touching refresh.
  struct Edge {
    VXMTextWrapEdge edge;
    const char* symbol;
    const char* label;
  } const edges[] = {{VXMTextWrapEdge::top, "arrow.up.to.line", "Top offset"},
                     {VXMTextWrapEdge::bottom, "arrow.down.to.line", "Bottom offset"},
                     {VXMTextWrapEdge::left, "arrow.left.to.line", "Left offset"},
                     {VXMTextWrapEdge::right, "arrow.right.to.line", "Right offset"}};
  QVBoxLayout* columns[2] = {new QVBoxLayout, new QVBoxLayout};
  for (int i = 0; i < 4; ++i) {
    const Edge& e = edges[i];
    auto* h = new QHBoxLayout;
    h->setSpacing(3);
    auto* sym = new QLabel;
    sym->setPixmap(vxm::icons::icon(e.symbol).pixmap(9, 9));
    sym->setFixedWidth(13);
    h->addWidget(sym);
    auto* field = new QLineEdit;
    field->setFixedWidth(52);
    field->setAlignment(Qt::AlignRight);
    field->setAccessibleName(tr(e.label));
    field->setToolTip(tr("%1 \u2014 the distance the text keeps from this edge, in points.").arg(tr(e.label)));
    // Standard notation rules out input such as "1e3", and the C locale makes the decimal sign a
    // point whatever the system's language, as the parsing below expects.
    auto* validator = new QDoubleValidator(0, 1e9, 3, field);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    field->setValidator(validator);
    const VXMTextWrapEdge edge = e.edge;
    connect(field, &QLineEdit::editingFinished, this, [this, field, edge] {
      // editingFinished comes on Return and again on loss of focus. Only typing marks a field as
      // modified, so tabbing through sends nothing, which matters when mixed offsets are shown as
      // 0. Clearing the mark stops the second signal from sending the same value twice.
      if (syncing_ || !field->isModified()) return;
      field->setModified(false);
      bool ok = false;
      const double v = QLocale::c().toDouble(field->text(), &ok);
      if (ok) model_->setOffset(edge, v);
    });
    offsets_[size_t(edge)] = field;
    h->addWidget(field);
    auto* pt = new QLabel("pt");
    h->addWidget(pt);
    columns[i < 2 ? 0 : 1]->addLayout(h);
  }
  offsetRow->addLayout(columns[0]);
  link_ = new QToolButton;
  link_->setIcon(vxm::icons::icon("link"));
  link_->setCheckable(true);
  link_->setFixedSize(22, 34);
  // Flips only the model's flag and sends no offsets. The click has already toggled the button,
  // and refresh sets its check from the flag.
  connect(link_, &QToolButton::clicked, this, [this] {
    model_->linked = !model_->linked;
    refresh();
  });
  offsetRow->addWidget(link_);
  offsetRow->addLayout(columns[1]);
  offsetRow->addStretch(1);
  column->addLayout(offsetRow);
  column->addWidget(paletteDivider());

  auto* sideSection = paletteColumn({8, 7, 8, 7}, 4);
  auto* options = new QLabel(tr("Wrap Options:"));
  options->setForegroundRole(QPalette::PlaceholderText);
  sideSection->addWidget(options);
  auto* sideRow = new QHBoxLayout;
  sideRow->setSpacing(6);
  sideRow->addWidget(new QLabel(tr("Wrap To:")));
  side_ = new QComboBox;
  side_->setToolTip(tr("Wrap To \u2014 which side of the object the text may run down. Left Side and Right Side are "
                       "drawn exactly; Both Sides and Largest Area are both drawn as the largest free span, because "
                       "a line is painted as one span."));
  // activated fires for a user's choice only, not for setCurrentIndex, so this needs no syncing_
  // test.
  connect(side_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    model_->setSide(side_->itemData(i).toString().toStdString());
  });
  sideRow->addWidget(side_, 1);
  sideSection->addLayout(sideRow);
  column->addLayout(sideSection);
  column->addWidget(paletteDivider());
  status_ = new QLabel;
  status_->setObjectName("vxmTextWrapStatus");
  status_->setWordWrap(true);
  status_->setContentsMargins(8, 6, 8, 6);
  paletteQuietText(status_, 10);
  column->addWidget(status_);
  column->addStretch(1);

  no_wrap_ = new QAction(tr("No Text Wrap"), this);
  connect(no_wrap_, &QAction::triggered, this, [this] { model_->setMode(VXMTextWrapMode::none); });
  reload_ = new QAction(tr("Reload from Selection"), this);
  connect(reload_, &QAction::triggered, this, [this] { model_->loadState(); });
  refresh();
}

void VXMTextWrapPaletteView::setEngineLookup(EngineLookup lookup) { engine_of_ = std::move(lookup); }

// The document is stored and the load key set before loadState, since the engine callback reads
// doc_. The old connection is cut first; otherwise the previous document's selection would go on
// triggering loads.
void VXMTextWrapPaletteView::bind(const std::shared_ptr<VXMDocManager>& doc) {
  doc_ = doc;
  QObject::disconnect(selection_);
  if (doc)
    selection_ = paletteFollowSelection(doc->panelState().svg_info_panel_sui_vm, this, [this] { model_->loadState(); });
  model_->setLoadKey(doc ? std::to_string(std::hash<const void*>{}(doc.get())) : std::string("-"));
  model_->loadState();
}

void VXMTextWrapPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done on show because the palette root creates this view without a parent, so the constructor
  // has no chrome to find.
  if (VXMPaletteChromeView* chrome = VXMPaletteChromeView::of(this)) chrome->setOptionsItems({no_wrap_, reload_});
}

void VXMTextWrapPaletteView::refresh() {
  syncing_ = true;
  const VXMTextWrapModel& m = *model_;
  const VXMTextWrapState& s = m.state;
  for (VXMTextWrapMode mode : kTextWrapModes) {
    QToolButton* b = modes_[size_t(mode)];
    b->setEnabled(m.modesEnabled());
    b->setChecked(m.highlighted(mode));
  }
  invert_->setEnabled(m.invertEnabled());
  invert_->setChecked(s.inverse && !s.inverseMixed);
  invert_->setToolTip(m.boxWrap() ? tr("Invert \u2014 the text is confined INSIDE the object's box instead of pushed "
                                       "outside it.")
                                  : tr("Invert \u2014 only meaningful for the two box wraps."));
  // Must follow the numeric order of VXMTextWrapEdge, because the same index picks the field in
  // offsets_.
  const double values[4] = {s.top, s.left, s.bottom, s.right};
  for (int i = 0; i < 4; ++i) {
    QLineEdit* field = offsets_[size_t(i)];
    const bool vertical = i == int(VXMTextWrapEdge::top) || i == int(VXMTextWrapEdge::bottom);
    field->setEnabled(vertical ? m.topBottomEnabled() : m.leftRightEnabled());
    // A focused field is left alone so that a reload does not wipe out what is being typed.
    if (!field->hasFocus()) field->setText(textWrapOffsetText(s.offsetsMixed ? 0 : values[i]));
  }
  link_->setEnabled(m.linkEnabled());
  link_->setChecked(m.linked);
  link_->setToolTip(m.linked ? tr("The four offsets are linked \u2014 typing one sets all four.")
                             : tr("The four offsets are independent."));
  side_->clear();
  if (s.sideMixed) side_->addItem(QString::fromUtf8("\u2014"), QString());
  for (VXMTextWrapSide side : kTextWrapSides)
    side_->addItem(QString::fromUtf8(textWrapSideTitle(side).data(), int(textWrapSideTitle(side).size())),
                   QString::fromUtf8(textWrapSideRaw(side).data(), int(textWrapSideRaw(side).size())));
  // A side text outside the six known ones gives index -1, so the picker shows no choice rather
  // than a wrong one.
  side_->setCurrentIndex(side_->findData(s.sideMixed ? QString() : QString::fromStdString(s.side)));
  side_->setEnabled(m.sideEnabled());
  QStringList lines;
  for (const std::string& l : m.statusLines()) lines << QString::fromStdString(l);
  status_->setText(lines.join("\n"));
  no_wrap_->setEnabled(m.modesEnabled());
  syncing_ = false;
}

// The empty state gets the same width as the view, 268, so the palette keeps its width when a
// document opens or closes.
VXMTextWrapPaletteRoot::VXMTextWrapPaletteRoot(PaletteWindowManager& manager, QWidget* parent)
    : VXMDocumentStackRoot(manager, "VXMTextWrapPaletteRoot",
                           paletteNoDocumentState("VXMTextWrapEmptyState", "text.append", "vxmTextWrapEmptyMessage",
                                                  268),
                           new VXMTextWrapPaletteView, parent) {}

void registerTextWrapPalette() {
  PaletteWindowManager::registerBody("Text Wrap", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMTextWrapPaletteRoot(manager);
  });
}

}  // namespace vxm::palettes
