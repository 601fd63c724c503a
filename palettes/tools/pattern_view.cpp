/*
 * Lays out the pattern palette and connects its controls to a shared palette model. A control
 * typically writes its value into the model, has the model send a request, then calls showModel to
 * bring the widgets up to date. Changes made inside the model, such as a colour pick or an
 * imported image, reach showModel through the changed callback. The first show with a live
 * document takes over the selection's fill colour and sends the saved tile scaling setting.
 */
#include "palettes/tools/pattern_view.h"
#include "palettes/tools/tile_panel_parts.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/toolbox/paint_colors.h"
#include "app/values/colour/colour_values.h"
#include "app/window/panel_view_models.h"
#include "engines/core/engine_values.h"
#include "palettes/colour/picker_fields.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/gradient/gradient_stop_bar.h"
#include "palettes/patterns/pattern_grids.h"
#include "palettes/patterns/user_pattern_store.h"
#include "palettes/tools/pattern_swatch.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

namespace {

constexpr const char* kPatternTransformTilesKey = "vxm_transform_pattern_tiles";

}  // namespace

// The body reads preset_, since the preset parameter has been moved from.
VXMPatternPresetCell::VXMPatternPresetCell(VXMPatternPreset preset, QWidget* parent)
    : QAbstractButton(parent), preset_(std::move(preset)) {
  setFixedSize(kPatternCellW, kPatternCellH);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QString::fromStdString(preset_.label));
  setAccessibleName(QString::fromStdString(preset_.label));
  setObjectName(QStringLiteral("vxm.pattern.classic.") + QString::fromStdString(preset_.type));
}

// Hands over references to the stored colour and selection with the new values, so they can be
// compared before repainting; showModel calls this for every cell on every refresh.
void VXMPatternPresetCell::show(const QColor& color, bool selected) {
  paletteRepaintOnChange(*this, std::tie(color_, selected_), std::tuple(color, selected));
}

void VXMPatternPresetCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The half-point inset puts a 1-point outline on pixel centres and inside the widget. The tile
  // is fixed at 9, so the cells look the same whatever pattern size is set.
  paintPatternCell(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                   {preset_.type, 9, color_, Qt::transparent, Qt::white}, selected_, palette());
}

VXMPatternColorWell::VXMPatternColorWell(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(22, 18);
  setFocusPolicy(Qt::NoFocus);
}

void VXMPatternColorWell::setColor(const QColor& c) {
  color_ = c;
  update();
}

void VXMPatternColorWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath round;
  // The inset is half the width of the 0.5 outline, which keeps the whole line inside the widget.
  round.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 3, 3);
  p.fillPath(round, color_);
  QColor edge = palette().color(QPalette::WindowText);
  edge.setAlphaF(0.35f);
  p.strokePath(round, QPen(edge, 0.5));
}

VXMPatternPaletteView::VXMPatternPaletteView(const std::shared_ptr<VXMPatternPaletteModel>& model,
                                             const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm,
                                             QWidget* parent)
    : QWidget(parent), model_(model), doc_(doc), vm_(&vm) {
  setObjectName(QStringLiteral("vxm.pattern"));
  setFixedWidth(236);
  // The model is shared and may bring a target from earlier use, so it is reset to match the
  // segment selected below.
  model_->target = "fill";  // a new document starts on the fill
  auto* column = paletteColumn({10, 10, 10, 10}, 8, this);

  segments_ = new VXMFillStrokeSegments(this);
  segments_->setTarget(SVGPanelEnumColorType::fill);
  // Connected after setTarget because the handler uses user_, which is created further down.
  // Choosing a target only changes where the next request goes; it sends nothing.
  connect(segments_, &VXMFillStrokeSegments::targetChosen, this, [this](SVGPanelEnumColorType t) {
    model_->target = t == SVGPanelEnumColorType::stroke ? "stroke" : "fill";
    user_->setTarget(model_->target);
  });
  column->addWidget(segments_);

  VXMTileList tiles(this);
  tiles.scroll->setObjectName(QStringLiteral("vxm.pattern.list"));
  tiles.list->setAutoFillBackground(false);
  tiles.scroll->viewport()->setAutoFillBackground(false);
  user_ = new VXMUserPatternsGrid(VXMUserPatternStore::shared(), tiles.list);
  std::weak_ptr<VXMPatternPaletteModel> weakModel = model_;
  user_->onApply = [weakModel](const VXMUserPattern& pattern, const std::string& target) {
    const std::shared_ptr<VXMPatternPaletteModel> m = weakModel.lock();
    if (!m) return;
    // A stored pattern that yields no parameters for this target is ignored. Otherwise its request
    // goes out as it is, without touching the chosen tile, colour or size.
    if (const std::optional<nlohmann::json> params = userPatternApplyParams(pattern, target)) m->sendPattern(*params);
  };
  tiles.column->addWidget(user_);
  fills_ = new VXMPatternFillsGrid(tiles.list);
  fills_->onPick = [this](const VXMPatternFills::Preset& preset) {
    // The "pf:" prefix marks a built-in fill, which patternRequest looks up by this text. The tile
    // must be set before applyCurrent, which builds the request from it.
    model_->vm.tile = "pf:" + preset.id;
    model_->applyCurrent();
    // Called directly because writing to the view model's fields does not trigger the changed
    // callback.
    showModel();
  };
  tiles.column->addWidget(fills_);
  QGridLayout* classicGrid = tiles.classicGrid();
  int i = 0;
  for (const VXMPatternPreset& preset : VXMPatternPreset::classic()) {
    auto* cell = new VXMPatternPresetCell(preset, tiles.list);
    connect(cell, &QAbstractButton::clicked, this, [this, cell] {
      model_->vm.tile = cell->preset().type;
      model_->applyCurrent();
      showModel();
    });
    classic_.push_back(cell);
    // Four cells to a row: the seven presets make rows of four and three, and index 5 lands in row
    // 1, column 1.
    classicGrid->addWidget(cell, i / 4, i % 4, Qt::AlignLeft);
    ++i;
  }
  tiles.finish(column);

  color_well_ = new VXMPatternColorWell(this);
  color_well_->setObjectName(QStringLiteral("vxm.pattern.color"));
  color_well_->setToolTip(tr("Pattern color"));
  connect(color_well_, &QAbstractButton::clicked, this, [this] { editPatternColor(); });
  // Accepts sizes from 1 to 400. A new value is stored, sent at once and shown.
  size_ = new VXMPickerNumField(model_->vm.size, 1, 400, [](std::function<void()>) {}, nullptr, [this](double v) {
    model_->vm.size = v;
    model_->applyCurrent();
    showModel();
  }, this);
  size_->setObjectName(QStringLiteral("vxm.pattern.size"));
  size_->setFixedWidth(44);
  auto* apply = new QPushButton(tr("Apply"), this);
  apply->setObjectName(QStringLiteral("vxm.pattern.apply"));
  apply->setToolTip(tr("Re-apply the selected preset with the current parameters"));
  connect(apply, &QPushButton::clicked, this, [this] { model_->applyCurrent(); });
  column->addLayout(tileSizeRow(this, color_well_, size_, apply));

  use_background_ = new QCheckBox(this);
  use_background_->setObjectName(QStringLiteral("vxm.pattern.usebackground"));
  // Runs only for the user's own toggles, as showModel blocks the signal while it sets the box.
  connect(use_background_, &QCheckBox::toggled, this, [this](bool on) {
    model_->vm.useBackground = on;
    model_->applyCurrent();
    showModel();
  });
  background_well_ = new VXMPatternColorWell(this);
  background_well_->setObjectName(QStringLiteral("vxm.pattern.background"));
  background_well_->setToolTip(tr("Background color"));
  connect(background_well_, &QAbstractButton::clicked, this, [this] { editBackgroundColor(); });
  column->addLayout(tileBackgroundRow(this, use_background_, background_well_));

  scale_ = new QCheckBox(tr("Scale pattern with object"), this);
  scale_->setObjectName(QStringLiteral("vxm.pattern.scale"));
  paletteFontPoints(scale_, 11);
  scale_->setToolTip(tr("When on, resizing an object scales its pattern tile with it. When off, the tile keeps a fixed size and simply repeats more."));
  // Off when nothing is saved. The box is set before its handler is connected, so restoring the
  // setting neither writes it back nor sends it; showEvent sends it later.
  scale_->setChecked(platform::UserDefaults::standard().boolean(kPatternTransformTilesKey).value_or(false));
  connect(scale_, &QCheckBox::toggled, this, [this](bool on) {
    platform::UserDefaults::standard().set_boolean(kPatternTransformTilesKey, on);
    model_->sendTransformTiles(on);
  });
  column->addWidget(scale_);

  preview_ = tilePreview(this, column);
  preview_->setObjectName(QStringLiteral("vxm.pattern.preview"));

  column->addWidget(paletteDivider(this));
  auto* imageHeading = new QLabel(tr("Image Pattern"), this);
  QFont semibold = imageHeading->font();
  semibold.setPointSizeF(11);
  semibold.setWeight(QFont::DemiBold);
  imageHeading->setFont(semibold);
  column->addWidget(imageHeading);
  auto* imageRow = new QHBoxLayout;
  imageRow->setSpacing(6);
  choose_image_ = new QPushButton(tr("Choose Image\u2026"), this);
  choose_image_->setObjectName(QStringLiteral("vxm.pattern.chooseimage"));
  choose_image_->setToolTip(tr("Choose an image file to tile as the pattern"));
  connect(choose_image_, &QPushButton::clicked, this, [this] { chooseImage(); });
  imageRow->addWidget(choose_image_);
  thumb_ = new QLabel(this);
  thumb_->setFixedSize(34, 26);
  thumb_->setAlignment(Qt::AlignCenter);
  imageRow->addWidget(thumb_);
  imageRow->addStretch(1);
  column->addLayout(imageRow);

  tile_row_ = new QWidget(this);
  auto* tileRow = paletteRow({0, 0, 0, 0}, 6, tile_row_);
  tileRow->addWidget(tilePanelCaption(tr("Tile"), tile_row_));
  // Changing the width sends the image pattern again, with the height following from the aspect;
  // showModel then updates the height label.
  tile_w_ = new VXMPickerNumField(model_->vm.imageTileW, 1, 2000, [](std::function<void()>) {}, nullptr,
                                  [this](double v) {
                                    model_->vm.imageTileW = v;
                                    model_->applyImagePattern();
                                    showModel();
                                  },
                                  tile_row_);
  tile_w_->setObjectName(QStringLiteral("vxm.pattern.tilewidth"));
  tile_w_->setFixedWidth(44);
  tileRow->addWidget(tile_w_);
  tileRow->addWidget(tilePanelCaption(QStringLiteral("px"), tile_row_));
  tile_h_ = new QLabel(tile_row_);
  paletteQuietText(tile_h_, 10);
  tileRow->addWidget(tile_h_);
  tileRow->addStretch(1);
  auto* applyImage = new QPushButton(tr("Apply"), tile_row_);
  applyImage->setObjectName(QStringLiteral("vxm.pattern.applyimage"));
  connect(applyImage, &QPushButton::clicked, this, [this] { model_->applyImagePattern(); });
  tileRow->addWidget(applyImage);
  column->addWidget(tile_row_);
  column->addStretch(1);

  // Set once all widgets exist, because showModel touches nearly all of them.
  model_->changed = [this] { showModel(); };
  // Without a document the whole palette stays disabled but still shows the model's values.
  setEnabled(doc != nullptr);
  showModel();
}

VXMPatternPaletteView::~VXMPatternPaletteView() {
  // The callback captures this view, and the shared model may outlive it; a later change would
  // otherwise call into a destroyed object.
  if (model_) model_->changed = nullptr;
}

void VXMPatternPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The work is done once per view. The flag is set only when a document is there, so a show
  // without one does not use up the chance.
  if (appeared_ || doc_.expired()) return;
  appeared_ = true;
  // Seeding comes through the changed callback and refreshes the widgets, but it does not apply a
  // pattern to the selection.
  if (vm_) model_->seedColorFromFill(vm_->fillHex());
  model_->sendTransformTiles(scale_->isChecked());
}

// Copies the model into the widgets and sends nothing itself, so it can be called after any
// change, including from the model's own callback.
void VXMPatternPaletteView::showModel() {
  const VXMPatternVM& vm = model_->vm;
  const QColor ink = vxm::toolbox::colorFromHex(vm.color), paper = vxm::toolbox::colorFromHex(vm.background);
  fills_->setSelected(vm.tile);
  fills_->setColors(ink, paper);
  for (VXMPatternPresetCell* cell : classic_) cell->show(ink, vm.tile == cell->preset().type);
  color_well_->setColor(ink);
  background_well_->setColor(paper);
  background_well_->setEnabled(vm.useBackground);
  // The cast relies on the well already carrying an opacity effect. The constructor sets none
  // itself, so tileBackgroundRow has to install it before the first call here.
  static_cast<QGraphicsOpacityEffect*>(background_well_->graphicsEffect())->setOpacity(vm.useBackground ? 1 : 0.4);
  {
    // Without the blocker, setChecked would fire the toggled handler and send a request. Picking a
    // background colour while the background is off would then send two: one from here and one
    // from pickColor.
    const QSignalBlocker block(use_background_);
    use_background_->setChecked(vm.useBackground);
  }
  size_->setValue(vm.size);
  // Uses the same lower limit of 1 as the request. With the background off the swatch is
  // transparent behind the tile, while paper-toned parts of a built-in fill still take the
  // background colour.
  preview_->setStyle({vm.tile, std::max(vm.size, 1.0), ink, vm.useBackground ? paper : QColor(Qt::transparent), paper});
  if (vm.imagePath) {
    QImage image(QString::fromStdString(*vm.imagePath));
    // The aspect is kept, so a picture of 200 × 100 becomes 34 × 17 in the thumbnail. A file that
    // cannot be read clears it.
    thumb_->setPixmap(image.isNull() ? QPixmap()
                                     : QPixmap::fromImage(image.scaled(34, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  // The tile width, height and apply controls appear only once an image is loaded, as imageRequest
  // gives nothing before that.
  tile_row_->setVisible(vm.imageHref.has_value());
  tile_w_->setValue(vm.imageTileW);
  tile_h_->setText(QStringLiteral("\u00d7 ") + QString::number(vm.imageTileHeight()));
}

void VXMPatternPaletteView::editColor(bool background) {
  const std::shared_ptr<VXMDocManager> doc = doc_.lock();
  if (!doc) return;
  // Taken before the panel opens, because each pick overwrites the model's colours and a cancel
  // needs the earlier ones.
  const VXMPatternPaletteModel::Captured captured = model_->capture();
  // The panel's callbacks hold the model weakly, so one that arrives after the palette's model is
  // gone does nothing.
  std::weak_ptr<VXMPatternPaletteModel> weak = model_;
  doc->showColorPickerPanel(
      background ? captured.background : captured.color, background ? "Pattern Background" : "Pattern Color",
      std::nullopt,
      [weak, background, captured](bool committed) {
        // Called when the picker ends; finishColor restores the captured values unless the choice
        // was committed.
        if (const auto m = weak.lock()) m->finishColor(background, committed, captured);
      },
      [weak, background](const VXMColor& c) {
        // Each pick is turned into hex text, the form in which the model keeps its colours, then
        // stored and sent at once.
        if (const auto m = weak.lock()) m->pickColor(background, hexStringFromRGB(c.red, c.green, c.blue));
      });
}

void VXMPatternPaletteView::editPatternColor() { editColor(false); }
void VXMPatternPaletteView::editBackgroundColor() { editColor(true); }

void VXMPatternPaletteView::chooseImage() {
  const std::shared_ptr<VXMDocManager> doc = doc_.lock();
  if (!doc) return;
  std::weak_ptr<VXMPatternPaletteModel> weak = model_;
  doc->chooseImageFile("Choose an image to repeat as a pattern", false, [weak](const std::string& path) {
    // The result needs no handling: a file that is no image leaves the model unchanged, and a good
    // one refreshes the view through the changed callback and is applied.
    if (const auto m = weak.lock()) m->loadImage(path);
  });
}

}  // namespace vxm::palettes
