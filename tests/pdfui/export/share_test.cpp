// File ▸ Share… as a user meets it: an unedited PDF hands on its own file
// byte for byte, an edited one a copy assembled as "<name>.pdf" in a folder
// only its owner can enter, each item of the menu reaching the desktop
// without a shell; a drawing has nothing to share; earlier runs' folders go.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "../pdfui_test_util.h"
#include "app/window/base_vc.h"
#include "pdfui/export/share_command.h"

namespace {

using namespace pdfuitest;

// The share menu answered with `choice`; the items it offered; the programs started.
struct ShareSeams {
  std::string choice;
  std::vector<std::string> items;
  std::vector<std::vector<std::string>> started;
  std::function<std::string(QMenu&)> savedMenu = vxm::pdfui::shareMenuRunner();
  std::function<bool(const std::string&, const std::vector<std::string>&)> savedLauncher =
      vxm::pdfui::shareLauncher();
  explicit ShareSeams(std::string c) : choice(std::move(c)) {
    vxm::pdfui::shareMenuRunner() = [this](QMenu& menu) {
      items.clear();
      for (QAction* a : menu.actions()) items.push_back(a->text().toStdString());
      return choice;
    };
    vxm::pdfui::shareLauncher() = [this](const std::string& program, const std::vector<std::string>& args) {
      std::vector<std::string> line{program};
      line.insert(line.end(), args.begin(), args.end());
      started.push_back(line);
      return true;
    };
  }
  ~ShareSeams() {
    vxm::pdfui::shareMenuRunner() = savedMenu;
    vxm::pdfui::shareLauncher() = savedLauncher;
  }
};

std::string share_test_copied_path() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && !data->urls().isEmpty() ? data->urls().front().toLocalFile().toStdString() : std::string();
}

TEST(ShareDocument, TheSavedFileThenAnAssembledPrivateCopy) {
  PdfWindow w("Report.pdf", textPages(2, "Page"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  {
    ShareSeams seams("Copy");
    w.choose({"File", "Share\u2026"});
    EXPECT_EQ(seams.items, (std::vector<std::string>{"Email\u2026", "Open With\u2026", "Show in File Manager", "Copy"}));
    EXPECT_EQ(std::filesystem::canonical(share_test_copied_path()), std::filesystem::canonical(w.file));
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("application/pdf")).toStdString(), original)
        << "byte for byte";
  }
  w.trigger("x_layout_rotate_pages_cw");
  ASSERT_TRUE(w.edited());
  ShareSeams seams("Email\u2026");
  w.choose({"File", "Share\u2026"});
  ASSERT_EQ(seams.started.size(), 1u);
  ASSERT_EQ(seams.started[0].size(), 3u);
  EXPECT_EQ(seams.started[0][0], "xdg-email");
  EXPECT_EQ(seams.started[0][1], "--attach");
  const path copy = seams.started[0][2];
  EXPECT_EQ(copy.filename(), "Report.pdf");
  EXPECT_NE(copy.parent_path(), w.file.parent_path());
  EXPECT_EQ(copy.parent_path().filename().string().rfind("VXMShare-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the owner enters the folder";
  if (havePeer("qpdf")) {
    EXPECT_TRUE(peerOK({"qpdf", "--check", copy.string()}));
  }
  if (havePeer("pdfinfo")) {
    EXPECT_NE(peer({"pdfinfo", copy.string()}).find("Page rot:        90"), std::string::npos)
        << "the edit is in the copy";
  }
  EXPECT_EQ(docwin::slurp(w.file), original) << "the document's file is left alone";
  // A launch meanwhile leaves the fresh folder to the instance sharing it; a
  // later launch removes it once it is a day old.
  vxm::pdfui::removeStaleShareFolders();
  EXPECT_TRUE(std::filesystem::exists(copy)) << "another instance's fresh copy stays";
  std::filesystem::last_write_time(copy.parent_path(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(25));
  vxm::pdfui::removeStaleShareFolders();
  EXPECT_FALSE(std::filesystem::exists(copy.parent_path()));
}

TEST(ShareDocument, ADrawingHasNothingToShare) {
  docwin::OpenWindow w((vxm::pdfui::registerPdfUi(), "Poster.svg"), docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  std::vector<std::string> errors;
  auto saved = VXMBaseVC::errorPresenter();
  VXMBaseVC::errorPresenter() = [&](const std::string& text, QWidget*) { errors.push_back(text); };
  ShareSeams seams("Copy");
  QAction* item = docwin::menuItem({"File", "Share\u2026"});
  ASSERT_TRUE(item);
  VXMResponderChain::validate(item);
  EXPECT_FALSE(item->isEnabled());
  vxm::pdfui::x_share_document(*w.doc->doc_gui);
  VXMBaseVC::errorPresenter() = saved;
  EXPECT_EQ(errors, std::vector<std::string>{"This PDF document is not open, so there is nothing to share."});
  EXPECT_TRUE(seams.items.empty()) << "no menu";
}

}  // namespace
