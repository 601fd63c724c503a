// One product name and a version in what a user reads: every item and
// tooltip of the main menu as a launch patches it, every text of the Settings
// panes and the About box name the application "vxm" only and describe this
// system's own services; About shows the version the build gives the project
// (project(VERSION) of the top CMakeLists.txt).
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <fstream>
#include <sstream>

#include "app/settings/settings_window.h"
#include "app/shell/app_delegate.h"
#include "app/startup/mcp_server_entries.h"
#include "document_window_util.h"
#include "services/ai/ui/ai_pane.h"

namespace {

using namespace docwin;

// Names of other products and of another desktop's frameworks, as whole words.
const QRegularExpression& product_name_foreign() {
  static const QRegularExpression re(
      QStringLiteral("\\b(Quirnel|Telvarin|Vexmira|VexmiraMac|Quendrix|Finder|macOS|Mac|PDFKit|Keychain|iCloud|AppKit|"
                     "Cocoa|CoreGraphics|Dock)\\b"));
  return re;
}

void product_name_check(const QString& text, const std::string& where) {
  const QRegularExpressionMatch m = product_name_foreign().match(text);
  EXPECT_FALSE(m.hasMatch()) << where << " says \"" << m.captured(0).toStdString() << "\": " << text.toStdString();
}

std::string product_name_project_version() {
  std::ifstream in(std::string(VXM_FIXTURES_DIR) + "/../../CMakeLists.txt");
  std::stringstream s;
  s << in.rdbuf();
  const QRegularExpression re(QStringLiteral("project\\(vxm VERSION ([0-9.]+)"));
  return re.match(QString::fromStdString(s.str())).captured(1).toStdString();
}

TEST(ProductNameWindow, MenusSettingsAndAboutNameTheApplicationVxmWithTheProjectsVersion) {
  int texts = 0;
  for (QMenu* m : menu().menus()) {
    product_name_check(m->title(), "the menu bar");
    ++texts;
  }
  for (QAction* a : menu().allItems()) {
    const std::string where = "the menu item " + vxmItemTitle(a).toStdString();
    product_name_check(a->text(), where);
    product_name_check(a->toolTip(), where + "'s tooltip");
    ++texts;
  }
  // The panes as the application registers them: the AI pane by the AI
  // views, the MCP pane over the real server.
  vxmSetSettingsPaneMaker(VXMSettingsSection::ai, [] { return new VXMAIPane; });
  vxmInstallMCPServerEntries();
  for (VXMSettingsSection section : kVXMSettingsSections) {
    std::unique_ptr<QWidget> pane(vxmMakeSettingsPane(section, vxm::KDPrefUIObj::shared()));
    ASSERT_TRUE(pane);
    const std::string where = "the Settings section " + std::string(vxmSettingsSectionName(section));
    for (QLabel* l : pane->findChildren<QLabel*>()) product_name_check(l->text(), where), ++texts;
    for (QAbstractButton* b : pane->findChildren<QAbstractButton*>()) {
      product_name_check(b->text(), where);
      product_name_check(b->toolTip(), where);
      ++texts;
    }
    for (QGroupBox* g : pane->findChildren<QGroupBox*>()) product_name_check(g->title(), where);
  }
  EXPECT_GT(texts, 150) << "the walk read the menus and the panes";

  const std::string about = VXMAppDelegate::aboutText();
  product_name_check(QString::fromStdString(about), "About");
  EXPECT_EQ(about.rfind("vxm\n", 0), 0u) << about;
  const std::string version = product_name_project_version();
  ASSERT_FALSE(version.empty()) << "the top CMakeLists.txt gives the project a version";
  EXPECT_NE(about.find("Version " + version + " ("), std::string::npos) << about;
}

}  // namespace
