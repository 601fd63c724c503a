// Handoff in the application, on real document windows offscreen and the
// private cloud cluster: the key window's PDF is this computer's activity
// (with its page and inline copy) and answers a request for its live bytes;
// File ▸ Continue from Another Computer lists another computer's activity and
// opens its file here, or its live bytes as a new document; without a cloud
// the submenu says so and nothing connects.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <memory>
#include <string>

#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "sync/handoff/handoff_cloud.h"
#include "sync/handoff_app/handoff_center.h"
#include "tests/app/document/document_window_util.h"
#include "tests/support/cloud_cluster.h"

namespace {

using namespace docwin;
using vsync::VXMHandoffActivity;
using vsync::VXMHandoffCloud;

template <class Pred>
bool handoffAppPump(Pred pred, int ms = 15000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    settle();
    if (pred()) return true;
    QTest::qWait(20);
  }
  return pred();
}

QMenu* handoffAppContinueMenu() {
  menu();
  vxmAddHandoffMenu();
  QAction* item = menuItem({"File", "Continue from Another Computer"});
  QMenu* sub = item ? item->menu() : nullptr;
  if (sub) Q_EMIT sub->aboutToShow();
  return sub;
}

struct HandoffAppRig {
  test::CloudCluster* cluster = nullptr;
  std::string password;
  std::unique_ptr<VXMHandoffCloud> peer;
  HandoffAppRig() {
    std::string why;
    cluster = test::CloudCluster::shared(why);
    if (!cluster) return;
    static int n = 0;
    const std::string role = "handoff_app_" + std::to_string(++n);
    password = cluster->addAccount(role, 1LL << 30);
    const cloud::ClientSettings settings = cluster->settingsFor(role);
    const std::string pw = password;
    VXMHandoffCenter::cloudMaker() = [settings, pw] {
      return std::make_unique<VXMHandoffCloud>(settings, pw, "this-computer", "This Computer");
    };
    peer = std::make_unique<VXMHandoffCloud>(settings, pw, "peer", "Peer Computer");
    menu();
    static bool installed = false;
    if (!installed) {
      vxmInstallHandoff();
      installed = true;
    }
    VXMHandoffCenter::shared().resetCloud();
  }
  ~HandoffAppRig() { VXMHandoffCenter::shared().resetCloud(); }
};

TEST(HandoffApp, TheKeyWindowsPdfIsPublishedAndAnswersForItsLiveBytes) {
  HandoffAppRig rig;
  if (!rig.cluster) GTEST_SKIP() << "no PostgreSQL server programs";
  OpenWindow w("Report.pdf", pages_pdf(3, 300, 400, 0xFF2040C0u));
  ASSERT_TRUE(w.doc);
  ASSERT_TRUE(w.doc->handoff);
  w.doc->doc_gui->pageState().current_page_index = 2;  // page 3 shown
  w.activate();
  VXMHandoffCenter::shared().makeCurrent(w.doc.get());
  EXPECT_EQ(VXMHandoffCenter::shared().current(), w.doc.get());
  EXPECT_NE(VXMHandoffCenter::shared().cloud(), nullptr);
  std::optional<VXMHandoffCloud::Offer> offer;
  ASSERT_TRUE(handoffAppPump([&] {
    offer = rig.peer->offerOf("this-computer");
    if (!offer) return false;
    const auto page = offer->activity.userInfo.find("vxm_page");
    return page != offer->activity.userInfo.end() && std::get<std::int64_t>(page->second) == 2;
  })) << "the page reached the activity: "
      << (offer ? vsync::VXMHandoffRules::describeUserInfo(offer->activity.userInfo) : std::string("no offer"))
      << " page now " << w.doc->doc_gui->pageState().current_page_index;
  EXPECT_EQ(offer->activity.title, "Report.pdf");
  EXPECT_EQ(std::get<std::string>(offer->activity.userInfo.at("vxm_path")), fs::canonical(w.file).string());
  EXPECT_EQ(offer->deviceName, "This Computer");

  // The peer asks for the live bytes: they are the document's own.
  auto stream = rig.peer->requestStream("this-computer");
  ASSERT_TRUE(stream);
  std::optional<std::string> got;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    auto source = rig.peer->source(*stream);
    got = vsync::VXMHandoffStream::read(*source);
    done = true;
  });
  EXPECT_TRUE(handoffAppPump([&] { return done.load(); }, 30000));
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, *w.doc->doc_gui->handoffPDFData());

  // Closing resigns: the row goes.
  w.doc->close();
  w.doc.reset();
  EXPECT_TRUE(handoffAppPump([&] { return !rig.peer->offerOf("this-computer"); }));
}

TEST(HandoffApp, ContinueOpensTheFileHereOrTheLiveBytes) {
  HandoffAppRig rig;
  if (!rig.cluster) GTEST_SKIP() << "no PostgreSQL server programs";
  TempDir dir;
  const fs::path file = dir.path / "Report.pdf";
  spit(file, pages_pdf(3, 300, 400, 0xFF00A000u));

  // Nothing offered yet.
  QMenu* sub = handoffAppContinueMenu();
  ASSERT_TRUE(sub);
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text().toStdString(), "Nothing to continue");
  EXPECT_FALSE(sub->actions()[0]->isEnabled());

  // A clean activity for a file this computer has: the file opens.
  VXMHandoffActivity act;
  act.title = "Report.pdf";
  act.userInfo = {{"vxm_name", std::string("Report.pdf")}, {"vxm_dirty", false},
                  {"vxm_page", std::int64_t(2)}, {"vxm_path", fs::canonical(file).string()}};
  ASSERT_FALSE(rig.peer->publish(act));
  sub = handoffAppContinueMenu();
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text().toStdString(), "Report.pdf — Peer Computer");
  sub->actions()[0]->trigger();
  std::shared_ptr<Document> opened;
  ASSERT_TRUE(handoffAppPump([&] {
    return (opened = VXMNewDocumentController::shared().documentForURL(fs::canonical(file).string())) != nullptr;
  }));
  opened->close();
  settle();

  // Unsaved edits on the peer: its live bytes open as a new document.
  const std::string live = one_page_pdf();
  act.userInfo["vxm_dirty"] = true;
  act.userInfo["vxm_path"] = std::string("/nowhere/here/a:b.pdf");
  act.userInfo["vxm_name"] = std::string("a:b.pdf");
  ASSERT_FALSE(rig.peer->publish(act));
  rig.peer->listen([&] {
    for (const std::string& s : rig.peer->takeRequests()) {
      auto sink = rig.peer->sink(s);
      vsync::VXMHandoffStream::write(live, *sink);
    }
  });
  const std::size_t before = VXMNewDocumentController::shared().documents().size();
  sub = handoffAppContinueMenu();
  ASSERT_EQ(sub->actions().size(), 1);
  sub->actions()[0]->trigger();
  ASSERT_TRUE(handoffAppPump([&] { return VXMNewDocumentController::shared().documents().size() > before; }, 30000));
  std::shared_ptr<Document> fresh = VXMNewDocumentController::shared().documents().back();
  EXPECT_EQ(fresh->displayName(), "a-b");
  EXPECT_FALSE(fresh->fileURL());
  EXPECT_TRUE(fresh->is_pdf_document());
  fresh->close();
  settle();

  // The peer's activity gone before the click: nothing opens.
  sub = handoffAppContinueMenu();
  ASSERT_FALSE(rig.peer->resign());
  sub->actions()[0]->trigger();
  settle();
  EXPECT_EQ(VXMNewDocumentController::shared().documents().size(), before);
}

TEST(HandoffApp, WithoutACloudTheSubmenuSaysSo) {
  menu();
  VXMHandoffCenter::cloudMaker() = [] { return std::unique_ptr<VXMHandoffCloud>(); };
  VXMHandoffCenter::shared().resetCloud();
  QMenu* sub = handoffAppContinueMenu();
  ASSERT_TRUE(sub);
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text().toStdString(), "Not available: no cloud is set up.");
  EXPECT_FALSE(sub->actions()[0]->isEnabled());
  EXPECT_EQ(VXMHandoffCenter::shared().cloud(), nullptr);
}

}  // namespace
