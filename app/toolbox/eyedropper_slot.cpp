#include "app/toolbox/eyedropper_slot.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/tool_slots.h"
#include "app/window/panel_view_models.h"
#include "engines/core/editor_engine.h"
#include "platform/qt/user_defaults.h"

namespace vxm::toolbox {
namespace {

struct Choice {
  const char* key;
  const char* title;
};
constexpr std::array<Choice, 4> kChoices = {{
    {"VXMEyedropperPicksFill", "Fill color"},
    {"VXMEyedropperPicksStroke", "Stroke color"},
    {"VXMEyedropperPicksStrokeWeight", "Stroke weight"},
    {"VXMEyedropperPicksOpacity", "Opacity"},
}};

}  // namespace

VXMEyedropperToolSlot::VXMEyedropperToolSlot(SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                                             QWidget* parent)
    : VXMPopoverToolCell(vxm_tool::tool_eyedropper, tool_vm, manager, cell, QStringLiteral("vxm.tool.eyedropper"),
                         tr("Eyedropper"), QStringLiteral("Eyedropper — double-click for options"), parent) {}

void VXMEyedropperToolSlot::pushOptions() {
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  std::shared_ptr<VXMEditorEngine> engine = doc ? doc->activeEngine() : nullptr;
  if (!engine) return;
  std::array<bool, 4> picks{};
  for (size_t i = 0; i < kChoices.size(); ++i) picks[i] = manager_.defaults().boolean(kChoices[i].key).value_or(true);
  engine->js_set_eyedropper_options_a(picks[0], picks[1], picks[2], picks[3], {});
}

void VXMEyedropperToolSlot::openOptions() {
  if (popover_) return;
  auto* popup = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  popup->setObjectName(QStringLiteral("vxm.eyedropper.options"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFixedWidth(200 + 24);
  QFont panel = popup->font();
  panel.setPointSize(11);
  popup->setFont(panel);
  auto* column = new QVBoxLayout(popup);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* title = new QLabel(tr("Eyedropper Options"), popup);
  QFont bold = panel;
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  column->addWidget(title);
  auto* caption = new QLabel(tr("Eyedropper picks up:"), popup);
  QFont small = panel;
  small.setPointSize(10);
  caption->setFont(small);
  caption->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(caption);
  for (const Choice& choice : kChoices) {
    auto* box = new QCheckBox(tr(choice.title), popup);
    box->setObjectName(QString::fromLatin1(choice.key));
    box->setChecked(manager_.defaults().boolean(choice.key).value_or(true));
    connect(box, &QCheckBox::toggled, this, [this, key = choice.key](bool on) {
      if (manager_.defaults().boolean(key).value_or(true) == on) return;
      manager_.defaults().set_boolean(key, on);
      pushOptions();
    });
    column->addWidget(box);
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* done = new QPushButton(tr("Done"), popup);
  done->setDefault(true);
  done->setAutoDefault(true);
  connect(done, &QPushButton::clicked, popup, &QWidget::close);
  row->addWidget(done);
  column->addLayout(row);
  popover_ = popup;
  showOnTrailingEdge(this, popup);
}

}  // namespace vxm::toolbox
