/*
 * Builds the Settings dialog, swaps its panes and runs it modally. A requested section reaches the
 * view by two roads: the pending name, which the view reads when it is built and again when it
 * appears, and the notifier's selectSection signal, which reaches a view that already exists. Both
 * end in setSection, which keeps the sidebar row, section_ and the pane in step. The controller
 * pairs each hiding of the palettes in show with the restoring in windowWillClose, which the
 * dialog triggers as it closes.
 */
#include "app/settings/settings_window.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <array>
#include <map>

#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/menus/responder.h"
#include "app/settings/debug_pane.h"
#include "app/settings/general_pane.h"
#include "app/settings/mcp_pane.h"
#include "app/settings/pref_ui_obj.h"

namespace {

struct SectionRow {
  VXMSettingsSection section;
  std::string_view name;
  std::string_view symbol;
};

// The rows must stand in the order of the enum's values: rowOf indexes by value, and the view uses
// the value as the sidebar row. For example, ai has the value 2 and must be the third row.
constexpr std::array<SectionRow, 5> kRows = {{
    {VXMSettingsSection::account, "Account", "person.crop.circle"},
    {VXMSettingsSection::general, "General", "gearshape"},
    {VXMSettingsSection::ai, "AI", "sparkles"},
    {VXMSettingsSection::mcp, "MCP Server", "terminal"},
    {VXMSettingsSection::debug, "Debug", "ladybug"},
}};

const SectionRow& rowOf(VXMSettingsSection section) { return kRows[static_cast<size_t>(section)]; }

}  // namespace

std::string_view vxmSettingsSectionName(VXMSettingsSection section) { return rowOf(section).name; }
std::string_view vxmSettingsSectionSymbol(VXMSettingsSection section) { return rowOf(section).symbol; }

std::optional<VXMSettingsSection> vxmSettingsSectionNamed(std::string_view name) {
  for (const SectionRow& row : kRows)
    if (row.name == name) return row.section;
  return std::nullopt;
}

VXMSettingsNotifier& VXMSettingsNotifier::shared() {
  // Allocated once and not deleted, so the notifier stays valid for connections until the process
  // ends.
  static VXMSettingsNotifier* notifier = new VXMSettingsNotifier;
  return *notifier;
}

// ---- the view ----

VXMSettingsView::VXMSettingsView(vxm::KDPrefUIObj& pref, VXMSettingsPaneFactory panes, QWidget* parent)
    : QWidget(parent), pref_(pref), panes_(std::move(panes)) {
  // The pending name is only read here; showEvent clears it once the view appears. A name that
  // matches no row starts the view at Account.
  if (const std::optional<std::string>& pending = VXMSettingsWindowController::pendingSection())
    section_ = vxmSettingsSectionNamed(*pending).value_or(VXMSettingsSection::account);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);
  sidebar_ = new QListWidget(split);
  sidebar_->setObjectName("VXMSettingsSidebar");
  for (const SectionRow& row : kRows) {
    const QString title = QString::fromUtf8(row.name.data(), qsizetype(row.name.size()));
    sidebar_->addItem(new QListWidgetItem(vxm::icons::icon(row.symbol), title));
  }
  sidebar_->setFixedWidth(160);
  detail_ = new QScrollArea(split);
  detail_->setObjectName("VXMSettingsDetail");
  detail_->setWidgetResizable(true);
  detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  detail_->setMinimumSize(360, 300);
  split->addWidget(sidebar_);
  split->addWidget(detail_);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);
  setFixedSize(560, 480);

  // The row is set before the signal is connected, so this first selection does not call
  // setSection, and showPane makes the first pane exactly once.
  sidebar_->setCurrentRow(static_cast<int>(section_));
  showPane();
  connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < int(kRows.size())) setSection(kRows[size_t(row)].section);
  });
  // With this view as the context object, Qt drops the connection when the view is destroyed,
  // although the notifier lives on. A name that matches no row is ignored.
  connect(&VXMSettingsNotifier::shared(), &VXMSettingsNotifier::selectSection, this, [this](const QString& name) {
    if (std::optional<VXMSettingsSection> s = vxmSettingsSectionNamed(name.toStdString())) setSection(*s);
  });
}

void VXMSettingsView::setSection(VXMSettingsSection section) {
  if (section == section_ && pane()) return;
  // section_ must change before the sidebar does. Going from General to AI, setCurrentRow(2) emits
  // currentRowChanged, which calls setSection(ai) again; that inner call finds section_ already ai
  // and a pane present, and returns. With the order reversed, the pane would be made twice.
  section_ = section;
  if (sidebar_->currentRow() != int(section)) sidebar_->setCurrentRow(int(section));
  showPane();
}

QWidget* VXMSettingsView::pane() const { return detail_->widget(); }

void VXMSettingsView::showPane() {
  QWidget* pane = panes_ ? panes_(section_, pref_) : nullptr;
  // A missing factory or a null pane becomes an empty widget, so pane() is not null after this and
  // the early return in setSection works.
  if (!pane) pane = new QWidget;
  pane->setObjectName(QString::fromUtf8(rowOf(section_).name.data(), qsizetype(rowOf(section_).name.size())));
  // takeWidget hands the old pane back to the caller, which must delete it. On the first call
  // there is none, and deleting null does nothing. setWidget then gives the new pane to the scroll
  // area.
  delete detail_->takeWidget();
  detail_->setWidget(pane);
}

void VXMSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  std::optional<std::string>& pending = VXMSettingsWindowController::pendingSection();
  if (!pending) return;
  // Usually the section is already selected by now, so setSection returns at once and what remains
  // is to clear the request. A name that matches no row stays pending.
  if (std::optional<VXMSettingsSection> s = vxmSettingsSectionNamed(*pending)) {
    setSection(*s);
    pending.reset();
  }
}

namespace {
std::map<VXMSettingsSection, std::function<QWidget*()>>& settingsPaneMakers() {
  // The map is created on first use, so a service can register at any point of start-up, whatever
  // the order of initialisation. Registering a section again replaces its maker.
  static std::map<VXMSettingsSection, std::function<QWidget*()>> makers;
  return makers;
}
}  // namespace

void vxmSetSettingsPaneMaker(VXMSettingsSection section, std::function<QWidget*()> maker) {
  settingsPaneMakers()[section] = std::move(maker);
}

QWidget* vxmMakeSettingsPane(VXMSettingsSection section, vxm::KDPrefUIObj& pref) {
  switch (section) {
    case VXMSettingsSection::general: return new VXMGeneralPane(pref);
    case VXMSettingsSection::mcp: return new VXMMCPPane;
    case VXMSettingsSection::debug: return new VXMDebugPane;
    // The services register theirs (services/account/ui/, services/ai/ui/).
    case VXMSettingsSection::account:
    case VXMSettingsSection::ai: {
      const auto maker = settingsPaneMakers().find(section);
      // An empty function counts as no maker, since calling it would throw.
      return maker != settingsPaneMakers().end() && maker->second ? maker->second() : new QWidget;
    }
  }
  return nullptr;
}

// ---- the controller ----

namespace {

// Tells the controller when the dialog closes (by its button, Escape or done).
class SettingsDialog : public QDialog {
 public:
  SettingsDialog(std::function<void()> willClose) : QDialog(nullptr), will_close_(std::move(willClose)) {}
  void done(int result) override {
    // The visibility is read first because QDialog::done hides the dialog. A call on a dialog that
    // is already hidden then does not restore the palettes a second time.
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (wasVisible && will_close_) will_close_();
  }

 private:
  std::function<void()> will_close_;
};

}  // namespace

VXMSettingsWindowController& VXMSettingsWindowController::shared() {
  static VXMSettingsWindowController* controller = new VXMSettingsWindowController;
  return *controller;
}

std::optional<std::string>& VXMSettingsWindowController::pendingSection() {
  static std::optional<std::string> pending;
  return pending;
}

QDialog* VXMSettingsWindowController::window() const { return window_; }

void VXMSettingsWindowController::prebuild() {
  if (window_) return;
  auto* dialog = new SettingsDialog([this] { windowWillClose(); });
  dialog->setObjectName("VXMSettingsWindow");
  dialog->setWindowTitle("Settings");
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog->setWindowModality(Qt::ApplicationModal);
  // Closing only hides the dialog, so window_ stays set and later shows reuse the same view.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  // The view takes its own copy of the pane factory, so a call to setPaneFactory after this point
  // does not affect the built window.
  auto* view = new VXMSettingsView(vxm::KDPrefUIObj::shared(), panes_, dialog);
  auto* layout = new QHBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Polishing and laying out now moves that work out of the first show.
  dialog->ensurePolished();
  layout->activate();
  window_ = dialog;
  view_ = view;
}

void VXMSettingsWindowController::show(const std::optional<std::string>& section) {
  // A second request while the dialog is open must not reach exec or beginOpenHide again: one
  // close ends one hiding. The section goes by signal alone, as no showEvent will follow to read a
  // pending name.
  if (window_ && window_->isVisible()) {
    if (section) Q_EMIT VXMSettingsNotifier::shared().selectSection(QString::fromStdString(*section));
    window_->raise();
    window_->activateWindow();
    return;
  }
  // Stored before prebuild, because a view built there takes its first section from it.
  if (section) pendingSection() = *section;
  prebuild();
  VXMPaletteManager::shared().beginOpenHide();
  // A window built earlier switches here, before it appears, so it does not open on the previous
  // section. A view just built is already there and ignores the signal.
  if (section) Q_EMIT VXMSettingsNotifier::shared().selectSection(QString::fromStdString(*section));
  Q_EMIT VXMSettingsNotifier::shared().willShow();
  window_->layout()->activate();
  // Blocks in a nested event loop until the dialog closes; windowWillClose has run by then.
  window_->exec();
}

void VXMSettingsWindowController::windowWillClose() {
  VXMPaletteManager::shared().endOpenHide(VXMResponderChain::mainWindow());
}
