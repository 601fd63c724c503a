/*
 * Builds the modal form from one layer's record and hands the edited values back once it is
 * accepted. The colour lives in color_hex_ rather than in a widget: a choice from the menu changes
 * that string, and the button's face is then redrawn from it. Check boxes are found again by
 * object name, so their titles double as lookup keys. The dialog sits on the stack of the function
 * that runs it.
 */
#include "palettes/layers/layer_options_dialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <QPointer>

#include <memory>

#include "app/shell/appkit_utils.h"
#include "app/toolbox/paint_colors.h"
#include "app/toolbox/paint_colors.h"
#include "platform/core/main_queue.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::layers {

namespace {

// The pop-up's face swatch: colorFromHex of the text (clear for none) in a
// 13-point rounded square outlined in black at 22 %.
QIcon layer_options_face_swatch(const std::string& hex, qreal dpr) {
  // The pixel size is cut to a whole number: at a ratio of 1.5, 13 points come to 19.5 and the
  // image is 19 pixels wide.
  QPixmap image = vxm::palettes::paletteClearPixmap(QSize(int(13 * dpr), int(13 * dpr)), dpr);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(QRectF(0.25, 0.25, 12.5, 12.5), 3, 3);
  p.fillPath(square, vxm::toolbox::colorFromHex(hex));
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.22f), 0.5));
  p.drawPath(square);
  return QIcon(image);
}

QLabel* layer_options_label(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setFixedWidth(100);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

VXMLayerOptionsView::VXMLayerOptionsView(const VXMLayer& layer, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), color_hex_(layer.color) {
  setObjectName(QStringLiteral("vxm.layers.options"));
  setWindowTitle(QStringLiteral("Layer Options"));
  setModal(true);
  setWindowModality(Qt::ApplicationModal);
  setFixedWidth(420);
  auto* column = vxm::palettes::paletteColumn({20, 20, 20, 20}, 14, this);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(layer_options_label("Name:", this));
  name_ = new QLineEdit(QString::fromStdString(layer.name), this);
  name_->setObjectName(QStringLiteral("vxm.layers.options.name"));
  name_->setFixedWidth(240);
  nameRow->addWidget(name_);
  nameRow->addStretch();
  column->addLayout(nameRow);

  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(layer_options_label("Selection color:", this));
  color_ = new QPushButton(this);
  color_->setObjectName(QStringLiteral("vxm.layers.options.color"));
  color_->setFixedWidth(200);
  color_->setIconSize(QSize(13, 13));
  color_->setStyleSheet(QStringLiteral("text-align: left;"));
  auto* menu = new QMenu(color_);
  for (const vxm::toolbox::VXMLayerColorOption& option : vxm::toolbox::VXMLayerColorOption::all()) {
    QAction* item = menu->addAction(QIcon(vxm::toolbox::layerColorSwatchImage(option.hex, 13, devicePixelRatioF())),
                                    QString::fromStdString(option.name));
    // The action outlives this pass of the loop, so its lambda keeps its own copy of the name.
    const std::string name = option.name;
    connect(item, &QAction::triggered, this, [this, name] { chooseColor(name); });
  }
  color_->setMenu(menu);
  colorRow->addWidget(color_);
  colorRow->addStretch();
  column->addLayout(colorRow);
  // Needs color_ to exist; color_hex_ was already set from the layer in the initializer list.
  showColorFace();

  // Makes one row of boxes. Each title is also the tail of the object name, such as
  // vxm.layers.options.Show, which check() searches for, so rewording a title means changing the
  // lookups too.
  auto checks = [&](std::initializer_list<std::pair<const char*, bool>> boxes) {
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    for (const auto& [title, on] : boxes) {
      auto* box = new QCheckBox(QString::fromUtf8(title), this);
      box->setObjectName(QStringLiteral("vxm.layers.options.") + QString::fromUtf8(title));
      box->setChecked(on);
      row->addWidget(box);
    }
    row->addStretch();
    column->addLayout(row);
  };
  checks({{"Show", layer.visible}, {"Preview", true}, {"Lock", layer.locked}});
  checks({{"Print", true}, {"Dim placed EPS", false}});

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

// Answers null for a title no box was made with; case and spaces must match.
QCheckBox* VXMLayerOptionsView::check(const QString& title) const {
  return findChild<QCheckBox*>(QStringLiteral("vxm.layers.options.") + title);
}

// Takes the name just as typed, even empty. Both lookups rely on the constructor having made boxes
// titled Show and Lock.
VXMLayerOptionsResult VXMLayerOptionsView::values() const {
  return {name_->text().toStdString(), color_hex_, check("Show")->isChecked(), check("Lock")->isChecked()};
}

// A name that is not in the list changes neither the colour nor the face.
void VXMLayerOptionsView::chooseColor(const std::string& name) {
  for (const vxm::toolbox::VXMLayerColorOption& option : vxm::toolbox::VXMLayerColorOption::all())
    if (option.name == name) {
      color_hex_ = option.hex;
      showColorFace();
      return;
    }
}

void VXMLayerOptionsView::showColorFace() {
  color_->setIcon(layer_options_face_swatch(color_hex_, devicePixelRatioF()));
  color_->setText(QString::fromStdString(vxm::toolbox::VXMLayerColorOption::nameForHex(color_hex_)));
}

std::optional<VXMLayerOptionsResult> runLayerOptionsDialog(const VXMLayer& layer) {
  // Stays empty unless accepted fires. The values are read inside the signal, while the dialog and
  // its widgets still exist.
  auto holder = std::make_shared<std::optional<VXMLayerOptionsResult>>();
  VXMLayerOptionsView dialog(layer);
  QObject::connect(&dialog, &QDialog::accepted, &dialog, [holder, &dialog] { *holder = dialog.values(); });
  // The size has to be settled first, because the centring below subtracts half of it: a width of
  // 420 puts the left edge 209 points left of the screen's centre.
  dialog.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  // Once the modal loop runs: the Name field takes the keyboard with its text selected.
  QPointer<VXMLayerOptionsView> guard(&dialog);
  // Posted before exec() because that call does not return until the dialog closes. The weak
  // pointer makes the task do nothing if it runs after the dialog is gone.
  platform::MainQueue::shared().post([guard] {
    if (guard) focusFirstEditableField(guard);
  });
  dialog.exec();
  dialog.hide();
  return *holder;
}

}  // namespace vxm::layers
