/*
 * Builds and refreshes a fixed-height palette that shows one page of a stack at a time: a message,
 * the text controls, the page object controls or the markup editor. Input goes one way round: a
 * slider, swatch or chip calls the model, the model's change observers call refresh(), and
 * refresh() picks the page and writes the model's state back into the widgets. Since those writes
 * could look like user input, the sliders are guarded while they are being set. The active
 * document is held weakly and rebound when it changes, and the page object's opacity is cached in
 * the root so that an unsent drag survives a refresh.
 */
#include "pdfui/annotations/edit_palette_view.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_models.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_root.h"
#include "palettes/text/text_palette.h"
#include "pdfui/annotations/palette_style.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/common/color_sheet.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

// One process-wide list, made on the first call. It outlives every palette root, so a root that
// observes it must unobserve in its destructor or the list would call into a destroyed widget.
VXMChangeObservers& pdfMarkupsChanged() {
  static VXMChangeObservers observers;
  return observers;
}

namespace {

const char* const kNoMarkups =
    "No drawing markup on this page yet.\nDraw one with the pencil, rectangle, ellipse or line tool, then it can be "
    "restyled here.";
const char* const kNoFillTip =
    "A fill only has a meaning on a rectangle or an ellipse \u2014 a line has none, and ink has no interior at all.";

// Needs at least three components, since c[0] to c[2] are read without a size check. Values
// outside 0 to 1 are clamped because QColor::fromRgbF expects that range.
QColor edit_rgb(const std::vector<double>& c) {
  return QColor::fromRgbF(float(std::clamp(c[0], 0.0, 1.0)), float(std::clamp(c[1], 0.0, 1.0)),
                          float(std::clamp(c[2], 0.0, 1.0)));
}

QLabel* edit_caption(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  QFont f = paletteFont(parent, 9.5, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  label->setFont(f);
  vxmSetPaletteColor(label, QPalette::WindowText, paletteSecondary(parent->palette()));
  return label;
}

// The caption goes in first and the inner layout is returned, so whatever a caller adds to the
// result lands below the caption. The outer layout takes ownership of the section.
QVBoxLayout* edit_section(QVBoxLayout* into, QWidget* parent, const char* caption) {
  auto* section = new QVBoxLayout;
  section->setSpacing(7);
  section->addWidget(edit_caption(parent, caption));
  into->addLayout(section);
  return section;
}

// A clear pixmap of `size` points at the widget's pixel ratio.
QPixmap edit_canvas(const QWidget* w, QSize size) {
  const qreal ratio = w->devicePixelRatioF();
  // The pixmap is sized in device pixels but painted in points: at a ratio of 2, a 22 x 22 canvas
  // holds 44 x 44 pixels. The ratio must be set before a QPainter opens on it, or the drawing
  // would fill only a quarter of the area.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new QPixmap has undefined content, so it is cleared before anything is painted with soft
  // edges over it.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A circle swatch (or the "No fill" glyph) 20 x 20, ringed.
QIcon edit_circle(const QWidget* w, const std::optional<QColor>& fill, bool selected) {
  QPixmap pixmap = edit_canvas(w, QSize(22, 22));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(1, 1, 20, 20);
  p.setBrush(fill ? *fill : w->palette().color(QPalette::Base));
  QColor ring = selected ? w->palette().color(QPalette::Highlight) : w->palette().color(QPalette::WindowText);
  if (!selected) ring.setAlphaF(0.18f);
  p.setPen(QPen(ring, selected ? 2 : 0.8));
  // The inset puts the outline from 1.5 to 20.5, so a selected ring of width 2 covers 0.5 to 21.5
  // and is not cut off by the 22-point canvas.
  p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  if (!fill) {
    p.setPen(QPen(QColor(220, 40, 40), 1.4));
    // The slash runs from (5, 17) to (17, 5), lower left to upper right, and its ends stay inside
    // the ring.
    p.drawLine(QPointF(1 + 4, 1 + 16), QPointF(1 + 16, 1 + 4));
  }
  return QIcon(pixmap);
}

// The wide counterpart of the circle, used for the button that opens the colour chooser. Without a
// fill it shows the base colour, which is how a missing or unsupported colour appears.
QIcon edit_chip(const QWidget* w, const std::optional<QColor>& fill) {
  QPixmap pixmap = edit_canvas(w, QSize(32, 22));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(1, 1, 30, 20), 5, 5);
  p.fillPath(shape, fill ? *fill : w->palette().color(QPalette::Base));
  QColor border = w->palette().color(QPalette::WindowText);
  border.setAlphaF(0.35f);
  p.setPen(QPen(border, 0.8));
  p.drawPath(shape);
  return QIcon(pixmap);
}

// A chip-like toggle: accent at 20 % when on, the text colour at 6 % otherwise.
void edit_style_toggle(QPushButton* b, bool on) {
  b->setFlat(true);
  // Must come before setChecked(), which does nothing on a button that is not checkable.
  // setChecked() emits toggled but not clicked, so restoring the state here does not run the click
  // handlers. A click flips the button by itself, and the next refresh sets it back to what the
  // model says.
  b->setCheckable(true);
  b->setChecked(on);
  b->setStyleSheet(on ? QStringLiteral("QPushButton { background: rgba(48, 120, 220, 51); border-radius: 6px; "
                                       "padding: 5px 10px; }")
                      : QStringLiteral("QPushButton { background: rgba(128, 128, 128, 15); border-radius: 6px; "
                                       "padding: 5px 10px; }"));
}

QSlider* edit_slider(QWidget* parent, int maximum) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(0, maximum);
  return s;
}

QLabel* edit_readout(QWidget* parent, int width) {
  auto* l = new QLabel(parent);
  QFont f = paletteFont(parent, 11);
  f.setStyleHint(QFont::Monospace);
  f.setFamily(QStringLiteral("monospace"));
  l->setFont(f);
  // The fixed width keeps the slider beside it from changing length as the text goes from "0%" to
  // "100%".
  l->setFixedWidth(width);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

// A captioned section of a slider (0 to maximum) with its readout beside it.
void edit_slider_section(QVBoxLayout* sections, QWidget* parent, const char* caption, const char* name, int maximum,
                         int spacing, int readoutWidth, QSlider*& slider, QLabel*& readout) {
  // The slider and readout are handed back through references to the caller's members. Callers
  // connect valueChanged only after this returns, because their handlers write to the readout
  // member.
  auto* row = new QHBoxLayout;
  row->setSpacing(spacing);
  slider = edit_slider(parent, maximum);
  slider->setObjectName(QString::fromLatin1(name));
  readout = edit_readout(parent, readoutWidth);
  row->addWidget(slider, 1);
  row->addWidget(readout);
  edit_section(sections, parent, caption)->addLayout(row);
}

// Rounds instead of truncating: 0.29 * 100 is slightly below 29 in floating point and would
// otherwise read "28%". The value is not clamped here.
QString edit_percent(double v) { return QString::number(std::lround(v * 100)) + QStringLiteral("%"); }

}  // namespace

// ---- Swatch row ---------------------------------------------------------------------------

VXMEditSwatchRow::VXMEditSwatchRow(QWidget* parent, std::function<void(std::optional<std::vector<double>>, Pick)> choose)
    : QWidget(parent), choose_(std::move(choose)) {
  auto* row = vxmBoxLayout<QHBoxLayout>(this, {0, 0, 0, 0}, 8);
  const auto& presets = editPresetSwatches();
  // Runs one step past the presets: the extra, wider button opens the chooser. setCurrent() relies
  // on this order, with buttons_[i] belonging to preset i and buttons_.back() being the chooser.
  for (size_t i = 0; i <= presets.size(); ++i) {
    auto* b = new QPushButton(this);
    b->setFlat(true);
    b->setFixedSize(i < presets.size() ? QSize(24, 24) : QSize(34, 24));
    b->setIconSize(i < presets.size() ? QSize(22, 22) : QSize(32, 22));
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    if (i < presets.size()) {
      const std::vector<double> rgb(presets[i].begin(), presets[i].end());
      // The colour is copied into the handler, but pick_ and dimmed_ are read at the time of the
      // click. setCurrent() can therefore swap the callback without reconnecting the buttons, and
      // an empty callback makes the click do nothing.
      connect(b, &QPushButton::clicked, this, [this, rgb] {
        if (!dimmed_ && pick_) pick_(rgb);
      });
    } else {
      b->setToolTip(QStringLiteral("Choose another colour\u2026"));
      connect(b, &QPushButton::clicked, this, [this] {
        if (!dimmed_ && choose_) choose_(current_, pick_);
      });
    }
    buttons_.push_back(b);
    row->addWidget(b);
  }
  row->addStretch(1);
}

// The first preset within tolerance wins. The tolerance of 0.02 per component absorbs the rounding
// of a colour that went through "#RRGGBB", which is at most half of 1/255, about 0.002. A dimmed
// row selects nothing even if its colour matches.
std::optional<int> VXMEditSwatchRow::selectedPreset() const {
  if (dimmed_) return std::nullopt;
  const auto& presets = editPresetSwatches();
  for (size_t i = 0; i < presets.size(); ++i)
    if (swatchMatches(current_, presets[i])) return int(i);
  return std::nullopt;
}

// The three fields are stored before anything is drawn, because selectedPreset() reads current_
// and dimmed_. When it returns none, the comparison with int(i) is false for each preset and no
// swatch is ringed.
void VXMEditSwatchRow::setCurrent(std::optional<std::vector<double>> current, Pick pick, bool dimmed) {
  current_ = std::move(current);
  pick_ = std::move(pick);
  dimmed_ = dimmed;
  const auto& presets = editPresetSwatches();
  const std::optional<int> selected = selectedPreset();
  for (size_t i = 0; i < presets.size(); ++i) {
    const std::vector<double> rgb(presets[i].begin(), presets[i].end());
    buttons_[i]->setIcon(edit_circle(this, edit_rgb(rgb), selected == int(i)));
  }
  // Only a colour of exactly three components is drawn, which also meets what edit_rgb() needs. A
  // one-component grey, for example, leaves the chip in the base colour.
  const bool shows = !dimmed_ && current_ && current_->size() == 3;
  buttons_.back()->setIcon(edit_chip(this, shows ? std::optional<QColor>(edit_rgb(*current_)) : std::nullopt));
}

// ---- Root ---------------------------------------------------------------------------------

VXMEditPaletteRoot::VXMEditPaletteRoot(vxm::palettes::PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  setObjectName(QStringLiteral("vxm.edit.root"));
  auto* column = vxmBoxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 0);
  stack_ = new QStackedWidget(this);
  column->addWidget(stack_, 1);

  message_page_ = new QWidget(stack_);
  auto* messageLayout = new QVBoxLayout(message_page_);
  messageLayout->setContentsMargins(14, 14, 14, 14);
  message_ = new QLabel(message_page_);
  message_->setObjectName(QStringLiteral("vxm.edit.message"));
  message_->setWordWrap(true);
  message_->setFont(paletteFont(this, 11));
  QPalette secondary = message_->palette();
  secondary.setColor(QPalette::WindowText, paletteSecondary(palette()));
  message_->setPalette(secondary);
  messageLayout->addWidget(message_);
  messageLayout->addStretch(1);
  stack_->addWidget(message_page_);

  // Text mode: the Text palette's character and paragraph sections over the
  // active document's selection model, rebuilt when another document becomes
  // active.
  text_page_ = new QWidget(stack_);
  auto* textLayout = new QVBoxLayout(text_page_);
  textLayout->setContentsMargins(0, 0, 0, 0);
  text_palette_ = new vxm::palettes::VXMDocumentPaletteRoot(
      manager_, QStringLiteral("vxm.edit.text"),
      [](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm) -> QWidget* {
        return new vxm::palettes::VXMTextPaletteView(doc, vm);
      },
      text_page_);
  textLayout->addWidget(text_palette_);
  textLayout->addStretch(1);
  stack_->addWidget(text_page_);

  object_page_ = new QWidget(stack_);
  // Both build functions have to run before the refresh() at the end of the constructor, which
  // writes to the widgets they create.
  buildObjectMode(object_page_);
  stack_->addWidget(object_page_);
  markup_page_ = new QWidget(stack_);
  buildMarkupMode(markup_page_);
  stack_->addWidget(markup_page_);

  banner_ = new QWidget(this);
  banner_->setObjectName(QStringLiteral("vxm.edit.banner"));
  banner_->setAutoFillBackground(true);
  auto* bannerRow = vxmBoxLayout<QHBoxLayout>(banner_, {12, 8, 12, 8}, 6);
  auto* warning = new QLabel(banner_);
  warning->setPixmap(vxm::icons::icon("exclamationmark.triangle.fill", QColor(255, 149, 0)).pixmap(13, 13));
  warning->setAlignment(Qt::AlignTop);
  banner_text_ = new QLabel(banner_);
  banner_text_->setWordWrap(true);
  banner_text_->setFont(paletteFont(this, 10.5));
  banner_text_->setPalette(secondary);
  bannerRow->addWidget(warning, 0, Qt::AlignTop);
  bannerRow->addWidget(banner_text_, 1);
  column->addWidget(banner_);
  banner_->hide();

  setMinimumWidth(260);
  setFixedHeight(420);
  resize(300, 420);

  // vm_ is a member and its observer list goes with it, so the destructor needs no matching
  // unobserve for this token, unlike the one for the process-wide list.
  vm_token_ = vm_.changes.observe([this] { refresh(); });
  markups_token_ = pdfMarkupsChanged().observe([this] { vm_.reload(); });
  connect(&VXMEditSelectionState::shared(), &VXMEditSelectionState::changed, this, [this] {
    // mode_ still holds the result of the last refresh here, so the opacity is read on entering
    // page object mode and not again on later changes. While the mode lasts, a new selection is
    // reported through the connection made in bindSelection().
    if (mode_ != Mode::pageObject && VXMEditSelectionState::shared().pageObjectSelected()) readObjectOpacity();
    refresh();
  });
  connect(&manager_, &vxm::palettes::PaletteWindowManager::activeDocChanged, this, [this] {
    // Rebinds before reloading, so that selection changes are already followed on the new document
    // when the model announces its new rows.
    bindSelection();
    vm_.reload();
  });
  bindSelection();
  refresh();
}

VXMEditPaletteRoot::~VXMEditPaletteRoot() {
  pdfMarkupsChanged().unobserve(markups_token_);
  // QObject would drop this connection only in its own destructor, after the members of this class
  // are gone. Disconnecting here keeps the handler from running on a half-destroyed root.
  QObject::disconnect(selection_connection_);
}

// Asks for the explicit hidden flag, not isVisible(), which would also be false whenever the
// palette itself is not on screen. Similarly, message() is empty unless the message page is the
// current one.
bool VXMEditPaletteRoot::bannerShown() const { return !banner_->isHidden(); }
QString VXMEditPaletteRoot::message() const { return stack_->currentWidget() == message_page_ ? message_->text() : QString(); }

void VXMEditPaletteRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor binds and refreshes but does not call reload() itself, so showing the palette
  // is what brings the rows up to date.
  bindSelection();
  vm_.reload();
}

void VXMEditPaletteRoot::bindSelection() {
  const std::shared_ptr<VXMDocManager> doc = editPaletteDocument();
  // Nothing to do when the same living document is already bound. The reference is weak, so the
  // palette does not keep a closed document alive; once expired, it no longer equals the active
  // one and a new binding is made.
  if (doc && !selection_doc_.expired() && selection_doc_.lock() == doc) return;
  // The old connection is cut before the new one is made, so at most one document drives the
  // palette. With no active document the function stops after clearing both, and the next document
  // binds normally.
  QObject::disconnect(selection_connection_);
  selection_doc_ = doc;
  if (!doc) return;
  // A new selection on the page re-reads the page object's opacity.
  selection_connection_ =
      connect(&doc->panelState().svg_info_panel_sui_vm, &SVGInfoPanelVM::changed, this, [this](const QString& p) {
        if (p == QLatin1String("svg_panel") && mode_ == Mode::pageObject) {
          readObjectOpacity();
          refresh();
        }
      });
}

void VXMEditPaletteRoot::readObjectOpacity() {
  // When the model has no opacity to report, the previous value stays, so the slider keeps its
  // position instead of jumping to a default.
  if (const std::optional<double> o = vm_.currentObjectOpacity()) selection_alpha_ = *o;
}

void VXMEditPaletteRoot::buildMarkupMode(QWidget* page) {
  auto* column = vxmBoxLayout<QVBoxLayout>(page, {0, 0, 0, 0}, 0);
  auto* header = new QWidget(page);
  auto* headerColumn = vxmBoxLayout<QVBoxLayout>(header, {12, 10, 12, 10}, 6);
  headerColumn->addWidget(edit_caption(header, "ON THIS PAGE"));
  auto* chipsScroll = new QScrollArea(header);
  chipsScroll->setFrameShape(QFrame::NoFrame);
  chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipsScroll->setWidgetResizable(true);
  chipsScroll->setFixedHeight(32);
  chips_row_ = new QWidget(chipsScroll);
  auto* chips = vxmBoxLayout<QHBoxLayout>(chips_row_, {0, 0, 0, 0}, 6);
  // The stretch is the layout's first item, and refreshMarkups() inserts each chip at its row
  // index. The chips therefore stay in row order, packed to the left of the stretch.
  chips->addStretch(1);
  chipsScroll->setWidget(chips_row_);
  headerColumn->addWidget(chipsScroll);
  column->addWidget(header);
  auto* line = new QFrame(page);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  column->addWidget(line);

  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  editor_ = new QWidget(scroll);
  auto* sections = vxmBoxLayout<QVBoxLayout>(editor_, {12, 12, 12, 12}, 16);

  // The slider counts tenths of a point: 240 is 24.0 pt, and a value of 25 sends 2.5.
  edit_slider_section(sections, editor_, "STROKE WIDTH", "vxm.edit.width", 240, 10, 52, width_, width_text_);
  // The readout follows every change, but a restyle is sent only when updating_ is off, that is,
  // when the user moved the slider. Unlike the page object's opacity, a drag here sends a request
  // at each step.
  connect(width_, &QSlider::valueChanged, this, [this](int v) {
    width_text_->setText(QString::asprintf("%.1f pt", v / 10.0));
    if (!updating_) vm_.restyle(std::nullopt, std::nullopt, v / 10.0, std::nullopt, std::nullopt);
  });

  edit_slider_section(sections, editor_, "OPACITY", "vxm.edit.opacity", 100, 10, 52, opacity_, opacity_text_);
  connect(opacity_, &QSlider::valueChanged, this, [this](int v) {
    opacity_text_->setText(edit_percent(v / 100.0));
    if (!updating_) vm_.restyle(std::nullopt, std::nullopt, std::nullopt, v / 100.0, std::nullopt);
  });

  auto* borderRow = new QHBoxLayout;
  borderRow->setSpacing(6);
  const char* names[] = {"Solid", "Dashed", "Dotted"};
  for (int s = 0; s < 3; ++s) {
    border_[size_t(s)] = new QPushButton(QString::fromUtf8(names[s]), editor_);
    border_[size_t(s)]->setFont(paletteFont(this, 11));
    connect(border_[size_t(s)], &QPushButton::clicked, this, [this, s] {
      // Solid sends an empty dash array, which is not the same as std::nullopt: the empty array
      // replaces the pattern, while std::nullopt leaves that property unchanged.
      vm_.restyle(std::nullopt, std::nullopt, std::nullopt, std::nullopt, borderStyleDash(s));
    });
    borderRow->addWidget(border_[size_t(s)]);
  }
  borderRow->addStretch(1);
  edit_section(sections, editor_, "BORDER STYLE")->addLayout(borderRow);

  const auto choose = [this](std::optional<std::vector<double>> current, VXMEditSwatchRow::Pick pick) {
    openChooser(std::move(current), std::move(pick));
  };
  stroke_row_ = new VXMEditSwatchRow(editor_, choose);
  edit_section(sections, editor_, "STROKE COLOR")->addWidget(stroke_row_);

  fill_section_ = new QWidget(editor_);
  fill_section_->setObjectName(QStringLiteral("vxm.edit.fill"));
  fill_section_->setGraphicsEffect(new QGraphicsOpacityEffect(fill_section_));
  auto* fillRow = vxmBoxLayout<QHBoxLayout>(fill_section_, {0, 0, 0, 0}, 8);
  no_fill_ = new QPushButton(fill_section_);
  no_fill_->setFlat(true);
  no_fill_->setFixedSize(24, 24);
  no_fill_->setIconSize(QSize(22, 22));
  no_fill_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
  connect(no_fill_, &QPushButton::clicked, this, [this] {
    // The picked row is looked up at the click, not captured, since the rows may have been
    // reloaded since the button was built. A line, an ink markup or no pick at all sends nothing.
    const VXMMarkupRow* row = vm_.pickedRow();
    if (row && row->takesFill()) vm_.restyle(std::nullopt, VXMInteriorChange{true, {}}, std::nullopt, std::nullopt, std::nullopt);
  });
  fill_row_ = new VXMEditSwatchRow(fill_section_, choose);
  fillRow->addWidget(no_fill_);
  fillRow->addWidget(fill_row_, 1);
  edit_section(sections, editor_, "FILL COLOR")->addWidget(fill_section_);
  sections->addStretch(1);
  scroll->setWidget(editor_);
  column->addWidget(scroll, 1);
}

void VXMEditPaletteRoot::buildObjectMode(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  auto* sections = vxmBoxLayout<QVBoxLayout>(body, {12, 12, 12, 12}, 14);
  const auto choose = [this](std::optional<std::vector<double>> current, VXMEditSwatchRow::Pick pick) {
    openChooser(std::move(current), std::move(pick));
  };
  object_fill_row_ = new VXMEditSwatchRow(body, choose);
  edit_section(sections, body, "FILL COLOR")->addWidget(object_fill_row_);
  object_stroke_row_ = new VXMEditSwatchRow(body, choose);
  edit_section(sections, body, "STROKE COLOR")->addWidget(object_stroke_row_);
  edit_slider_section(sections, body, "OPACITY", "vxm.edit.objectOpacity", 100, 8, 44, object_opacity_,
                      object_opacity_text_);
  connect(object_opacity_, &QSlider::valueChanged, this, [this](int v) {
    // The cached value is updated before anything is sent. A refresh in the middle of a drag then
    // writes the same position back instead of pulling the handle to the old one.
    selection_alpha_ = v / 100.0;
    object_opacity_text_->setText(edit_percent(selection_alpha_));
    // A drag sends once, when it ends; a key or a click on the groove at once.
    if (!object_opacity_->isSliderDown()) vm_.applyObjectOpacity(selection_alpha_, false);
  });
  // Sends the value the drag ended on, which the valueChanged handler stored but held back while
  // the slider was down.
  connect(object_opacity_, &QSlider::sliderReleased, this, [this] { vm_.applyObjectOpacity(selection_alpha_, false); });
  auto* line = new QFrame(body);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  sections->addWidget(line);
  auto* note = new QLabel(QStringLiteral("Gradient and pattern fills can't be written onto a page object yet \u2014 "
                                         "the write-back has no v1 path for them, so they are not offered here."),
                          body);
  note->setWordWrap(true);
  note->setFont(paletteFont(this, 10));
  vxmSetPaletteColor(note, QPalette::WindowText, paletteSecondary(palette()));
  sections->addWidget(note);
  sections->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll);
}

void VXMEditPaletteRoot::openChooser(std::optional<std::vector<double>> current, VXMEditSwatchRow::Pick pick) {
  // Closes the earlier sheet first, so a colour cannot arrive from a chooser opened for another
  // swatch row.
  if (sheet_) sheet_->close();
  // A missing colour, or one that does not have three components, has no hex form and starts the
  // chooser at the fallback instead.
  const std::string initial = (current ? hexFromComponents(*current) : std::nullopt).value_or("#C63D30");
  QDialog* sheet = openColorPickerSheet(this, "vxm.edit.chooser", "Colour", initial, [pick](const std::string& hex) {
    // The sheet keeps its own copy of the callback, so later setCurrent() calls do not affect it.
    // Text that is not six hex digits, with or without "#", yields no components and changes
    // nothing.
    if (std::optional<std::vector<double>> c = hexToComponents(trimmedSpacesAndLineBreaks(hex)); c && pick) pick(*c);
  });
  if (sheet) sheet_ = sheet;
}

void VXMEditPaletteRoot::refreshMarkups() {
  // Chips, one a row.
  auto* chips = static_cast<QHBoxLayout*>(chips_row_->layout());
  // Buttons are rebuilt only when the number of rows changes. A pick or restyle leaves the count
  // alone, so the existing buttons are just relabelled below.
  const bool same = chip_buttons_.size() == vm_.rows().size();
  if (!same) {
    // deleteLater() and not delete, because a refresh can be started from a chip's own click
    // handler, and that button must live until the handler returns.
    for (QPushButton* b : chip_buttons_) b->deleteLater();
    chip_buttons_.clear();
    for (size_t i = 0; i < vm_.rows().size(); ++i) {
      auto* b = new QPushButton(chips_row_);
      b->setFont(paletteFont(this, 11));
      b->setIconSize(QSize(12, 12));
      chips->insertWidget(int(i), b);
      // Captures the index, not the object number, since a reused button may come to stand for
      // another row. The bounds check covers a row list that is shorter by the time of the click.
      connect(b, &QPushButton::clicked, this, [this, i] {
        if (i < vm_.rows().size()) vm_.pick(vm_.rows()[i].objNum);
      });
      chip_buttons_.push_back(b);
    }
  }
  for (size_t i = 0; i < vm_.rows().size(); ++i) {
    const VXMMarkupRow& row = vm_.rows()[i];
    QPushButton* b = chip_buttons_[i];
    b->setText(QString::fromStdString(markupKindName(row.kind)));
    b->setIcon(vxm::icons::icon(markupKindSymbol(row.kind)));
    b->setToolTip(row.minted ? QStringLiteral("Drawn in this session") : QStringLiteral("Read from the file"));
    // With nothing picked the optional equals no object number, so every chip is drawn as off.
    edit_style_toggle(b, vm_.picked() == row.objNum);
  }
  const VXMMarkupRow* row = vm_.pickedRow();
  editor_->setVisible(row != nullptr);
  // With no picked row the editor is hidden and its controls keep their old values; they are
  // filled again before it next matters.
  if (!row) return;
  // setValue() fires valueChanged when the position changes; the flag stops the handlers from
  // sending a restyle the user did not ask for.
  updating_ = true;
  width_->setValue(int(std::lround(std::clamp(row->width, 0.0, 24.0) * 10)));
  // Written after setValue() because the handler has just put the slider's clamped value there, or
  // nothing if the position did not change. A width of 30 leaves the slider at 240 but reads "30.0
  // pt".
  width_text_->setText(QString::asprintf("%.1f pt", row->width));
  opacity_->setValue(int(std::lround(std::clamp(row->opacity, 0.0, 1.0) * 100)));
  opacity_text_->setText(edit_percent(row->opacity));
  updating_ = false;
  const std::optional<int> style = borderStyleOf(row->dash);
  // A dash pattern outside the three known ones, such as [3, 3], gives no style and leaves all
  // three buttons off.
  for (int s = 0; s < 3; ++s) edit_style_toggle(border_[size_t(s)], style == s);
  stroke_row_->setCurrent(row->color, [this](const std::vector<double>& c) {
    vm_.restyle(c, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  });
  const bool fills = row->takesFill();
  // The "No fill" glyph is ringed for a rectangle or ellipse without an interior, and always for
  // kinds that cannot have one.
  no_fill_->setIcon(edit_circle(this, std::nullopt, fills ? !row->interior.has_value() : true));
  fill_row_->setCurrent(fills ? row->interior : std::nullopt,
                        [this](const std::vector<double>& c) {
                          vm_.restyle(std::nullopt, VXMInteriorChange{false, c}, std::nullopt, std::nullopt,
                                      std::nullopt);
                        },
                        !fills);
  fill_section_->setEnabled(fills);
  fill_section_->setAttribute(Qt::WA_TransparentForMouseEvents, !fills);
  if (auto* dim = qobject_cast<QGraphicsOpacityEffect*>(fill_section_->graphicsEffect()))
    dim->setOpacity(fills ? 1 : 0.35);
  fill_section_->setToolTip(fills ? QString() : QString::fromUtf8(kNoFillTip));
  no_fill_->setToolTip(fills ? QStringLiteral("No fill") : QString::fromUtf8(kNoFillTip));
}

void VXMEditPaletteRoot::refreshObject() {
  // Colours are read from the model at each refresh, while the opacity below comes from
  // selection_alpha_, which may hold a drag not yet sent.
  object_fill_row_->setCurrent(vm_.currentObjectColor(false),
                               [this](const std::vector<double>& c) { vm_.applyObjectColor(c, false); });
  object_stroke_row_->setCurrent(vm_.currentObjectColor(true),
                                 [this](const std::vector<double>& c) { vm_.applyObjectColor(c, true); });
  // Without the blocker, setValue() would run the valueChanged handler, which sends a paint
  // request whenever the slider is not held down. As the handler is silenced, the readout is set
  // by hand.
  const QSignalBlocker quiet(object_opacity_);
  object_opacity_->setValue(int(std::lround(std::clamp(selection_alpha_, 0.0, 1.0) * 100)));
  object_opacity_text_->setText(edit_percent(selection_alpha_));
}

void VXMEditPaletteRoot::refresh() {
  const std::shared_ptr<VXMDocManager> doc = editPaletteDocument();
  const VXMEditSelectionState& canvas = VXMEditSelectionState::shared();
  // The order of the tests is the priority: no PDF first, then an armed text tool, then a picked
  // page object, and the markups only when none of these applies. An armed text tool thus hides a
  // page object that is still selected.
  if (!doc || !doc->pdf_model) {
    mode_ = Mode::noPdf;
    message_->setText(QStringLiteral("Open a PDF to edit what is on its pages."));
    stack_->setCurrentWidget(message_page_);
  } else if (canvas.textToolArmed()) {
    mode_ = Mode::text;
    stack_->setCurrentWidget(text_page_);
  } else if (canvas.pageObjectSelected() && doc->pdfObjectPickActive()) {
    // The pick is the active document's own: one left in a window closed or
    // sent behind shows nothing here.
    if (mode_ != Mode::pageObject) readObjectOpacity();
    mode_ = Mode::pageObject;
    refreshObject();
    stack_->setCurrentWidget(object_page_);
  } else if (vm_.rows().empty()) {
    mode_ = Mode::noMarkups;
    message_->setText(QString::fromUtf8(kNoMarkups));
    stack_->setCurrentWidget(message_page_);
  } else {
    mode_ = Mode::markups;
    refreshMarkups();
    stack_->setCurrentWidget(markup_page_);
  }
  // The refusal is shown whichever page is up, and the banner goes away as soon as a refresh finds
  // the model without one.
  banner_text_->setText(vm_.refusal() ? QString::fromStdString(*vm_.refusal()) : QString());
  banner_->setVisible(vm_.refusal().has_value());
}

}  // namespace vxm::pdfui
