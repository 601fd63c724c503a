// The Settings window: one application-wide dialog with a sidebar of five
// sections and the selected section's pane beside it (a 560 x 480 splitter).
// It is built hidden once (at the start-up pre-build or the first show) and
// kept when it closes, so a later show reopens at the last section. Showing
// runs it application-modal and hides the floating palettes until it closes.
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QListWidget;
class QScrollArea;

namespace vxm {
class KDPrefUIObj;
}

// The sidebar's rows, in order.
enum class VXMSettingsSection { account, general, ai, mcp, debug };
inline constexpr VXMSettingsSection kVXMSettingsSections[] = {
    VXMSettingsSection::account, VXMSettingsSection::general, VXMSettingsSection::ai, VXMSettingsSection::mcp,
    VXMSettingsSection::debug};

// "Account", "General", "AI", "MCP Server", "Debug": the row titles and the
// names callers request sections by.
std::string_view vxmSettingsSectionName(VXMSettingsSection section);
// The section of that exact (case-sensitive) name; none for any other text.
std::optional<VXMSettingsSection> vxmSettingsSectionNamed(std::string_view name);
// The row's symbol name (see app/window/symbol_icons.h).
std::string_view vxmSettingsSectionSymbol(VXMSettingsSection section);

// The window's two notifications.
class VXMSettingsNotifier : public QObject {
  Q_OBJECT
 public:
  static VXMSettingsNotifier& shared();
 Q_SIGNALS:
  // "VXMSettingsSelectSection": the settings view selects the named section.
  void selectSection(const QString& name);
  // "VXMSettingsWillShow": each time the window is about to be shown.
  void willShow();
};

// Makes the pane of a section (a new widget each time the section is selected).
using VXMSettingsPaneFactory = std::function<QWidget*(VXMSettingsSection, vxm::KDPrefUIObj&)>;

// The window's content: the sidebar and the scrolling detail.
class VXMSettingsView : public QWidget {
  Q_OBJECT
 public:
  // Starts at the pending section when it names one, else at Account.
  VXMSettingsView(vxm::KDPrefUIObj& pref, VXMSettingsPaneFactory panes, QWidget* parent = nullptr);

  VXMSettingsSection section() const { return section_; }
  void setSection(VXMSettingsSection section);
  // The pane on show (owned by the detail area).
  QWidget* pane() const;
  QListWidget* sidebar() const { return sidebar_; }

 protected:
  // On appearing: a pending section that names one is selected and cleared.
  void showEvent(QShowEvent* event) override;

 private:
  void showPane();
  vxm::KDPrefUIObj& pref_;
  VXMSettingsPaneFactory panes_;
  VXMSettingsSection section_ = VXMSettingsSection::account;
  QListWidget* sidebar_ = nullptr;
  QScrollArea* detail_ = nullptr;
};

// The panes of the five sections as the application shows them.
QWidget* vxmMakeSettingsPane(VXMSettingsSection section, vxm::KDPrefUIObj& pref);
// The maker of a section's pane, registered by the service that owns it at
// start-up (the Account pane by the account views, the AI pane by the AI
// views); a section without one shows an empty pane. General, MCP Server and
// Debug are the application's own.
void vxmSetSettingsPaneMaker(VXMSettingsSection section, std::function<QWidget*()> maker);

class VXMSettingsWindowController : public QObject {
  Q_OBJECT
 public:
  static VXMSettingsWindowController& shared();
  // The section most recently requested while the window was not visible.
  static std::optional<std::string>& pendingSection();

  // The window (null until built).
  QDialog* window() const;
  VXMSettingsView* view() const { return view_; }
  // Builds the hidden window once and lays it out; does nothing when built.
  void prebuild();
  // Shows the window, at the section when it names one, and returns when it
  // closes (a visible window is only brought to the front).
  void show(const std::optional<std::string>& section);

  // The pane maker (tests give their own before the window is built).
  void setPaneFactory(VXMSettingsPaneFactory panes) { panes_ = std::move(panes); }

 private:
  void windowWillClose();
  QPointer<QDialog> window_;
  QPointer<VXMSettingsView> view_;
  VXMSettingsPaneFactory panes_ = vxmMakeSettingsPane;
};
