/*
 * Builds the General pane: a switch that reads and writes one user-defaults key, and a last row
 * obtained from a replaceable maker function. The maker is consulted while the pane is
 * constructed, so it has to be set before then.
 */
#include "app/settings/general_pane.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/settings/pref_ui_obj.h"
#include "app/settings/settings_pane_util.h"
#include "platform/qt/user_defaults.h"

namespace {

constexpr const char* kTelemetryKey = "VXMMissingFontTelemetry";

constexpr const char* kTelemetryCaption =
    "When a PDF uses a font it does not embed, the app shows it with a system typeface. With this on, the app sends "
    "the FONT NAMES involved \u2014 the one the document asked for and the one it was shown with \u2014 so we learn "
    "which typefaces are actually missing and can do something about it. Nothing else leaves this computer: not the file "
    "name, not its contents, not a single page. Each set of fonts is sent once, never again.";

}  // namespace

// Returned by reference so that assigning to the result installs the maker; until then the
// function is empty and tests false.
std::function<QWidget*(QWidget* parent)>& vxmSyncSettingsSectionMaker() {
  static std::function<QWidget*(QWidget*)> maker;
  return maker;
}

VXMGeneralPane::VXMGeneralPane(vxm::KDPrefUIObj&, platform::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent) {
  // The click handler keeps a reference to this store, so a store passed in must outlive the pane.
  platform::UserDefaults& store = defaults ? *defaults : platform::UserDefaults::standard();
  auto* layout = vxmSettingsPaneLayout(this);
  telemetry_ = new QCheckBox("Send anonymous statistics about missing fonts", this);
  telemetry_->setChecked(store.boolean(kTelemetryKey).value_or(false));
  // toggled by the user only: a fresh store keeps the key absent until then.
  connect(telemetry_, &QCheckBox::clicked, this, [&store](bool on) { store.set_boolean(kTelemetryKey, on); });
  layout->addWidget(telemetry_);
  layout->addWidget(vxmSettingsCaption(kTelemetryCaption, this));
  // The document-sync section, from its maker (empty without one).
  QWidget* sync = vxmSyncSettingsSectionMaker() ? vxmSyncSettingsSectionMaker()(this) : nullptr;
  // Reached without a maker and also when the maker returns null; the empty widget keeps the row
  // in place under a name it can be found by.
  if (!sync) {
    sync = new QWidget(this);
    sync->setObjectName("VXMSyncSettingsSection");
  }
  layout->addWidget(sync);
  layout->addStretch(1);
}
