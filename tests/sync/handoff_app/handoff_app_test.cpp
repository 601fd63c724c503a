// Handoff in the application, on real document windows offscreen and the
// private cloud cluster: the key window's PDF is this computer's activity
// (with its page and inline copy) and answers a request for its live bytes;
// File ▸ Continue from Another Computer lists another computer's activity and
// opens its file here, or its live bytes as a new document; without a cloud
// the submenu says so and nothing connects. Over a link the test controls
// (stalled, lost, or a stopped server): the window never waits on it, a
// failed publish or resign is tried again on its own, and a listener whose
// connection died answers requests once the link is back. The account's
// password is read off the main thread: a key store slow to answer holds
// neither the window nor, once it answers, Handoff.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "sync/app/cloud_account.h"
#include "sync/handoff/handoff_cloud.h"
#include "sync/handoff_app/handoff_center.h"
#include "tests/app/document/document_window_util.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/cloud_cluster.h"
#include "tests/support/held_key_store.h"
#include "tests/sync/synchroniser/stalling_proxy.h"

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

// The submenu, opened, once it shows exactly `text` as its one item (the
// offers are read off the main thread); none when it never does.
QMenu* handoffAppMenuShowing(const std::string& text, int ms = 15000) {
  QMenu* sub = handoffAppContinueMenu();
  if (!sub) return nullptr;
  const bool shown = handoffAppPump(
      [&] { return sub->actions().size() == 1 && sub->actions()[0]->text().toStdString() == text; }, ms);
  if (!shown) ADD_FAILURE() << "the menu shows " << (sub->actions().empty() ? std::string("nothing")
                                                                             : sub->actions()[0]->text().toStdString());
  return shown ? sub : nullptr;
}

// This computer's connection to the cloud over settings.
VXMHandoffCenter::CloudConnect handoffAppConnect(const cloud::ClientSettings& settings, const std::string& password) {
  return [settings, password](std::string*) {
    return std::make_unique<VXMHandoffCloud>(settings, password, "this-computer", "This Computer");
  };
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
    settings = cluster->settingsFor(role);
    const std::string pw = password;
    VXMHandoffCenter::cloudMaker() = [settings = settings, pw] { return handoffAppConnect(settings, pw); };
    peer = std::make_unique<VXMHandoffCloud>(settings, pw, "peer", "Peer Computer");
    menu();
    static bool installed = false;
    if (!installed) {
      vxmInstallHandoff();
      installed = true;
    }
    VXMHandoffCenter::shared().resetCloud();
  }
  ~HandoffAppRig() {
    VXMHandoffCenter::shared().resetCloud();
    VXMHandoffCenter::shared().waitForCloud();
    VXMHandoffCenter::userFolders() = folders;
    VXMHandoffCenter::alertRunner() = alerts;
  }
  // This computer's cloud through a link of the test's own (a proxy's socket
  // folder), each call given up on after `seconds` without an answer, the
  // listener's quiet connection asked every `probeSeconds`.
  void throughLink(const fs::path& folder, int seconds, int probeSeconds = 30) {
    cloud::ClientSettings linked = settings;
    linked.host = folder.string();
    linked.answerTimeoutSeconds = seconds;
    linked.connectTimeoutSeconds = seconds;
    linked.listenProbeSeconds = probeSeconds;
    VXMHandoffCenter::cloudMaker() = [linked, pw = password] { return handoffAppConnect(linked, pw); };
    VXMHandoffCenter::shared().resetCloud();
  }
  cloud::ClientSettings settings;
  // The user's folders as the test gives them (put back after).
  void allowFolders(std::vector<fs::path> allowed) {
    VXMHandoffCenter::userFolders() = [allowed] { return allowed; };
  }
  std::function<std::vector<fs::path>()> folders = VXMHandoffCenter::userFolders();
  std::function<void(const std::string&, const std::string&)> alerts = VXMHandoffCenter::alertRunner();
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
  VXMHandoffCenter::shared().waitForCloud();  // made on the center's queue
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
  rig.allowFolders({dir.path});

  // Nothing offered yet.
  QMenu* sub = handoffAppMenuShowing("Nothing to continue");
  ASSERT_TRUE(sub);
  EXPECT_FALSE(sub->actions()[0]->isEnabled());

  // A clean activity for a file this computer has: the file opens.
  VXMHandoffActivity act;
  act.title = "Report.pdf";
  act.userInfo = {{"vxm_name", std::string("Report.pdf")}, {"vxm_dirty", false},
                  {"vxm_page", std::int64_t(2)}, {"vxm_path", fs::canonical(file).string()}};
  ASSERT_FALSE(rig.peer->publish(act));
  sub = handoffAppMenuShowing("Report.pdf — Peer Computer");
  ASSERT_TRUE(sub);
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
  sub = handoffAppMenuShowing("Report.pdf — Peer Computer");
  ASSERT_TRUE(sub);
  sub->actions()[0]->trigger();
  ASSERT_TRUE(handoffAppPump([&] { return VXMNewDocumentController::shared().documents().size() > before; }, 30000));
  std::shared_ptr<Document> fresh = VXMNewDocumentController::shared().documents().back();
  EXPECT_EQ(fresh->displayName(), "a-b");
  EXPECT_FALSE(fresh->fileURL());
  EXPECT_TRUE(fresh->is_pdf_document());
  fresh->close();
  settle();

  // The peer's activity gone before the click: nothing opens.
  sub = handoffAppMenuShowing("Report.pdf — Peer Computer");
  ASSERT_TRUE(sub);
  ASSERT_FALSE(rig.peer->resign());
  sub->actions()[0]->trigger();
  EXPECT_TRUE(handoffAppPump([] { return !test::logged("no longer offered").empty(); }));
  EXPECT_EQ(VXMNewDocumentController::shared().documents().size(), before);
}

TEST(HandoffApp, WithoutACloudTheSubmenuSaysSo) {
  menu();
  VXMHandoffCenter::cloudMaker() = [] { return VXMHandoffCenter::CloudConnect(); };
  VXMHandoffCenter::shared().resetCloud();
  QMenu* sub = handoffAppContinueMenu();
  ASSERT_TRUE(sub);
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text().toStdString(), "Not available: no cloud is set up.");
  EXPECT_FALSE(sub->actions()[0]->isEnabled());
  EXPECT_EQ(VXMHandoffCenter::shared().cloud(), nullptr);
}

// A key store that gives no password: the menu says why the other
// computers could not be reached, in the key store's words, and opening it
// again asks the key store again (an unlocked keyring, a password kept since).
TEST(HandoffApp, AKeyStoreWithoutThePasswordIsSaidInTheMenuAndAskedAgain) {
  menu();
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  vxmtest::HeldKeyStore held(*keys);
  held.open();
  VXMHandoffCenter::cloudMaker() = [&held] {
    return VXMHandoffCenter::CloudConnect([&held](std::string* why) -> std::unique_ptr<VXMHandoffCloud> {
      vsync::SyncCloud account;
      account.settings.host = "/nowhere";
      account.settings.account = "someone";
      VXMCloudAccount::readPassword(account, held, why);
      return nullptr;  // never reached with a password here
    });
  };
  VXMHandoffCenter::shared().resetCloud();
  const std::string said = "The other computers could not be reached: the key store holds no password for the account";
  for (int opened = 1; opened <= 2; ++opened) {
    SCOPED_TRACE(opened);
    QMenu* sub = handoffAppMenuShowing(said);
    ASSERT_TRUE(sub);
    EXPECT_FALSE(sub->actions()[0]->isEnabled());
    EXPECT_EQ(held.asked(), opened);
  }
  EXPECT_FALSE(held.askedOnMain());
  VXMHandoffCenter::shared().waitForCloud();
  VXMHandoffCenter::cloudMaker() = [] { return VXMHandoffCenter::CloudConnect(); };
  VXMHandoffCenter::shared().resetCloud();
}

// The page this computer's activity shows, as the peer reads it; -1 without one.
std::int64_t handoffAppPublishedPage(VXMHandoffCloud& peer) {
  const auto offer = peer.offerOf("this-computer");
  if (!offer) return -1;
  const auto page = offer->activity.userInfo.find("vxm_page");
  return page == offer->activity.userInfo.end() ? -1 : std::get<std::int64_t>(page->second);
}

std::size_t handoffAppLogged(const std::string& needle) { return test::logged(needle).size(); }

// The window publishes its activity and reads the others' over a link the
// test controls, with another computer's activity offered.
struct HandoffAppLinked {
  HandoffAppRig& rig;
  TempDir dir;
  synctest::StallingProxy proxy;
  OpenWindow window{"Report.pdf", pages_pdf(3, 300, 400, 0xFF2040C0u)};
  static constexpr int kAnswerSeconds = 8;

  explicit HandoffAppLinked(HandoffAppRig& r, int answerSeconds = kAnswerSeconds, int probeSeconds = 30)
      : rig(r), proxy(dir.path / "link", rig.cluster->socketFolder(), rig.settings.port) {
    EXPECT_TRUE(proxy.listening());
    rig.throughLink(dir.path / "link", answerSeconds, probeSeconds);
    VXMHandoffActivity act;
    act.title = "Peer.pdf";
    act.userInfo = {{"vxm_name", std::string("Peer.pdf")}, {"vxm_dirty", false}};
    EXPECT_FALSE(rig.peer->publish(act));
    window.activate();
    VXMHandoffCenter::shared().makeCurrent(window.doc.get());
  }
  void showPage(std::int64_t page) {
    window.doc->doc_gui->pageState().current_page_index = page;
    VXMHandoffCenter::shared().noteChanged(*window.doc);
  }
  // The link stalls while page 2 is published: the call waits on it.
  bool stallsAPublish() {
    proxy.setStalled(true);
    showPage(2);
    return handoffAppPump([&] { return proxy.held() > 0; });
  }
  // Handoff works: a new page reaches the peer and the menu lists the peer.
  bool works(std::int64_t page) {
    showPage(page);
    const bool published = handoffAppPump([&] { return handoffAppPublishedPage(*rig.peer) == page; }, 60000);
    EXPECT_TRUE(published) << "page " << page << " not published";
    return published && handoffAppMenuShowing("Peer.pdf — Peer Computer", 60000);
  }
};

// Handoff working over the link, and the publishing failures logged so far.
class HandoffAppOverALink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rig.cluster) GTEST_SKIP() << "no PostgreSQL server programs";
    link = std::make_unique<HandoffAppLinked>(rig);
    ASSERT_TRUE(link->works(1));
    failedBefore = handoffAppLogged("could not publish the activity — ");
  }
  HandoffAppRig rig;
  std::unique_ptr<HandoffAppLinked> link;
  std::size_t failedBefore = 0;
};

// The link stalls (nothing passes, nothing closes) while the window
// publishes and reads the other computers' activities: the window goes on
// meanwhile, each call fails after the answer time-out with the problem said
// in the log and in the menu, and once the link passes Handoff works again.
TEST_F(HandoffAppOverALink, AStalledLinkFailsWithinTheBoundAndTheWindowGoesOn) {
  HandoffAppLinked& linked = *link;
  // The call the stall holds gives up after the answer time-out; the ones
  // queued behind it then meet the stalled link's connect time-out.
  const std::size_t stalledBefore = handoffAppLogged("the server did not answer for 8 s");
  ASSERT_TRUE(linked.stallsAPublish());
  // While the publish waits on the link: the menu opens with what was read
  // last and asks again behind it, and the main queue turns (a call made on
  // it would hold these turns until the time-out, after which the proxy
  // holds nothing).
  QMenu* sub = handoffAppContinueMenu();
  ASSERT_TRUE(sub);
  ASSERT_FALSE(sub->actions().empty());
  EXPECT_EQ(sub->actions().back()->text().toStdString(), "Peer.pdf — Peer Computer");
  int turned = 0;
  for (; turned < 10 && linked.proxy.held() > 0; ++turned) settle();
  EXPECT_EQ(turned, 10) << "the window waited on the stalled link";

  EXPECT_TRUE(handoffAppPump([&] { return handoffAppLogged("the server did not answer for 8 s") > stalledBefore; }, 120000));
  EXPECT_TRUE(handoffAppPump([&] { return handoffAppLogged("could not publish the activity — ") > failedBefore; }, 120000));
  EXPECT_TRUE(handoffAppPump([&] {
    return sub->actions().size() == 2 &&
           sub->actions()[0]->text().startsWith("The other computers could not be reached: ") &&
           !sub->actions()[0]->isEnabled();
  }, 120000)) << (sub->actions().empty() ? std::string() : sub->actions()[0]->text().toStdString());
  EXPECT_EQ(handoffAppPublishedPage(*rig.peer), 1) << "nothing passed the stalled link";

  linked.proxy.setStalled(false);
  EXPECT_TRUE(linked.works(2));
}

// The server stops hard while a call waits on it, and starts again: the call
// fails with the problem said, the window goes on, and then Handoff works.
TEST_F(HandoffAppOverALink, AServerStoppedMidCallAndStartedAgain) {
  HandoffAppLinked& linked = *link;
  ASSERT_TRUE(linked.stallsAPublish());
  ASSERT_TRUE(rig.cluster->stop("immediate"));
  linked.proxy.setStalled(false);
  EXPECT_TRUE(handoffAppPump([&] { return handoffAppLogged("could not publish the activity — ") > failedBefore; }, 120000));
  QMenu* sub = handoffAppContinueMenu();
  ASSERT_TRUE(sub);
  EXPECT_TRUE(handoffAppPump([&] {
    return !sub->actions().empty() && sub->actions()[0]->text().startsWith("The other computers could not be reached: ");
  }, 120000));

  ASSERT_TRUE(rig.cluster->start());
  EXPECT_TRUE(linked.works(2));
}

// Moves the main queue's test clock (the retries' waits) and runs what came due.
void handoffAppAdvance(double seconds) {
  platform::MainQueue::shared().advance(seconds);
  settle();
  VXMHandoffCenter::shared().waitForCloud();
  settle();
}

// A publish that fails is tried again on its own, with no edit: after 1
// minute on the main queue's clock, then 2 when that fails too, and the
// row reaches the other computer once the server answers again; the log
// says why each try failed and when the next comes.
TEST_F(HandoffAppOverALink, AFailedPublishIsTriedAgainWithoutAnEdit) {
  HandoffAppLinked& linked = *link;
  struct Outage {
    const char* what;
    std::function<void()> begin, end;
  };
  const Outage outages[] = {
      {"a stalled link", [&] { linked.proxy.setStalled(true); }, [&] { linked.proxy.setStalled(false); }},
      {"a stopped server", [&] { ASSERT_TRUE(rig.cluster->stop("immediate")); }, [&] { ASSERT_TRUE(rig.cluster->start()); }},
  };
  // The window's boot period ends on the same clock, with a change notice
  // of its own (a publish): past it first, and its publish sent.
  handoffAppAdvance(2.5);
  handoffAppPump([] { return false; }, 1500);
  std::int64_t page = 1;
  for (const Outage& outage : outages) {
    SCOPED_TRACE(outage.what);
    const std::size_t firstWait = handoffAppLogged("; trying again in 60 s");
    const std::size_t secondWait = handoffAppLogged("; trying again in 120 s");
    const std::size_t reached = handoffAppLogged("the activity reached the cloud again");
    const std::size_t failed = handoffAppLogged("could not publish the activity — ");
    outage.begin();
    linked.showPage(++page);
    ASSERT_TRUE(handoffAppPump([&] { return handoffAppLogged("could not publish the activity — ") > failed; }, 120000));
    EXPECT_EQ(handoffAppLogged("; trying again in 60 s"), firstWait + 1);
    handoffAppAdvance(60);  // the retry meets the outage
    ASSERT_TRUE(handoffAppPump([&] { return handoffAppLogged("could not publish the activity — ") > failed + 1; }, 120000))
        << "the failed publish was not tried again";
    EXPECT_EQ(handoffAppLogged("; trying again in 120 s"), secondWait + 1);
    outage.end();
    // (A statement the stalled link held may still reach the server once it
    // passes: the row is no sign of the retry, the log is.)
    handoffAppAdvance(119);
    EXPECT_EQ(handoffAppLogged("the activity reached the cloud again"), reached) << "tried again before its wait was over";
    handoffAppAdvance(1);
    EXPECT_TRUE(handoffAppPump([&] { return handoffAppLogged("the activity reached the cloud again") > reached; }, 60000));
    EXPECT_TRUE(handoffAppPump([&] { return handoffAppPublishedPage(*rig.peer) == page; }, 60000))
        << "the activity never reached the cloud without an edit";
  }
}

// The document closes while its publish waits to be tried again: the
// publish is dropped, the resign takes its place (tried again as well), so
// the other computer is not left offered a closed document.
TEST_F(HandoffAppOverALink, ClosingWhileAPublishWaitsResignsInstead) {
  HandoffAppLinked& linked = *link;
  const std::size_t resignFailed = handoffAppLogged("could not resign the activity — ");
  ASSERT_TRUE(rig.cluster->stop("immediate"));
  linked.showPage(2);
  ASSERT_TRUE(handoffAppPump([&] { return handoffAppLogged("could not publish the activity — ") > failedBefore; }, 120000));
  linked.window.doc->close();
  linked.window.doc.reset();
  ASSERT_TRUE(handoffAppPump([&] { return handoffAppLogged("could not resign the activity — ") > resignFailed; }, 120000));
  ASSERT_TRUE(rig.cluster->start());
  EXPECT_EQ(handoffAppPublishedPage(*rig.peer), 1);
  handoffAppAdvance(3600);
  EXPECT_TRUE(handoffAppPump([&] { return !rig.peer->offerOf("this-computer"); }, 60000))
      << "the closed document is still offered, at page " << handoffAppPublishedPage(*rig.peer);
}

// Settings' Connect starts Handoff over while a call waits on a stalled
// link: the window does not wait for the call, which ends on its own.
TEST_F(HandoffAppOverALink, StartingOverWaitsForNoCallInFlight) {
  ASSERT_TRUE(link->stallsAPublish());
  const auto start = std::chrono::steady_clock::now();
  VXMHandoffCenter::shared().resetCloud();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(HandoffAppLinked::kAnswerSeconds / 2))
      << "the window waited for the stalled call";
  link->proxy.setStalled(false);
  EXPECT_TRUE(link->works(3));
}

// What another computer reads of this one's live bytes, asked of it now.
std::future<std::optional<std::string>> handoffAppAsk(VXMHandoffCloud& peer) {
  auto stream = peer.requestStream("this-computer");
  EXPECT_TRUE(stream);
  return std::async(std::launch::async, [&peer, stream]() -> std::optional<std::string> {
    if (!stream) return std::nullopt;
    auto source = peer.source(*stream);
    return vsync::VXMHandoffStream::read(*source);
  });
}

// The link loses every connection without a word (nothing passes on them
// again, nothing closes them) while this computer listens for requests, and
// new ones stall until it is restored. The listener finds its connection
// dead within the probe and the answer time-out, off the main thread, and
// connects again once the link passes: a request made during the loss and
// one made after are both answered.
TEST(HandoffApp, AListenerWhoseLinkDiesSilentlyAnswersOnceItIsBack) {
  HandoffAppRig rig;
  if (!rig.cluster) GTEST_SKIP() << "no PostgreSQL server programs";
  HandoffAppLinked linked(rig, 2, 1);
  ASSERT_TRUE(linked.works(1));
  const std::string bytes = *linked.window.doc->doc_gui->handoffPDFData();
  auto answered = [](std::future<std::optional<std::string>>& f) {
    return handoffAppPump([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 40000);
  };
  auto before = handoffAppAsk(*rig.peer);
  ASSERT_TRUE(answered(before));
  EXPECT_EQ(before.get(), bytes);

  const std::size_t lost = handoffAppLogged("the listener's connection was lost");
  linked.proxy.setStalled(true);
  linked.proxy.loseConnections();
  auto during = handoffAppAsk(*rig.peer);
  // The listener's probe waits on the dead link; the window turns meanwhile.
  ASSERT_TRUE(handoffAppPump([&] { return linked.proxy.held() > 0; }));
  int turned = 0;
  for (; turned < 10 && linked.proxy.held() > 0; ++turned) settle();
  EXPECT_EQ(turned, 10) << "the window waited on the dead link";
  EXPECT_TRUE(handoffAppPump([&] { return handoffAppLogged("the listener's connection was lost") > lost; }, 30000));
  linked.proxy.setStalled(false);
  auto after = handoffAppAsk(*rig.peer);
  ASSERT_TRUE(answered(during)) << "a request made while the link was lost was never answered";
  EXPECT_EQ(during.get(), bytes);
  ASSERT_TRUE(answered(after)) << "a request made after the link came back was never answered";
  EXPECT_EQ(after.get(), bytes);
}

// Another computer's activity whose names and sizes lie changes nothing
// here: it is not listed, or its choice opens nothing, each with its reason.
TEST(HandoffApp, APeerWhoseNamesAndSizesLieChangesNothing) {
  HandoffAppRig rig;
  if (!rig.cluster) GTEST_SKIP() << "no PostgreSQL server programs";
  TempDir dir;
  fs::create_directories(dir.path / "home");
  fs::create_directories(dir.path / "elsewhere");
  spit(dir.path / "elsewhere" / "Secret.pdf", one_page_pdf());
  rig.allowFolders({dir.path / "home"});
  std::vector<std::string> alerts;
  VXMHandoffCenter::alertRunner() = [&](const std::string&, const std::string& informative) {
    alerts.push_back(informative);
  };
  const std::string whole = one_page_pdf();
  ASSERT_NE(whole.rfind("%%EOF"), std::string::npos);
  const std::string cut = whole.substr(0, whole.size() / 2);
  rig.peer->listen([&] {
    for (const std::string& s : rig.peer->takeRequests()) {
      auto sink = rig.peer->sink(s);
      vsync::VXMHandoffStream::write(cut, *sink);
    }
  });
  const std::string packed = *vsync::VXMHandoffRules::compressInline(whole);
  const struct {
    const char* what;
    std::string title;
    vsync::VXMHandoffUserInfo info;
    bool listed;
    std::string logged;
    std::string alert;  // the alert's text, when one is shown
  } cases[] = {
      {"a file outside the user's folders", "Secret.pdf",
       {{"vxm_name", std::string("Secret.pdf")}, {"vxm_dirty", false},
        {"vxm_path", fs::canonical(dir.path / "elsewhere" / "Secret.pdf").string()}},
       true, "outside this user's folders — not opened",
       "“Secret.pdf” was not opened: the other computer named a file outside your folders."},
      {"a title of 10 MB", std::string(10u << 20, 'T'), {{"vxm_dirty", false}}, false,
       "refused — it carries a title of 10485760 bytes (at most 8000)", ""},
      {"a length that lies", "Short.pdf",
       {{"vxm_name", std::string("Short.pdf")}, {"vxm_pdfz", vsync::VXMHandoffBytes{packed}},
        {"vxm_len", std::int64_t(whole.size() + 1)}},
       false, "refused — it carries an inline copy of " + std::to_string(whole.size()) + " bytes that declares", ""},
      {"a stream that ends early", "Cut.pdf",
       {{"vxm_name", std::string("Cut.pdf")}, {"vxm_dirty", true}, {"vxm_path", std::string("/nowhere/Cut.pdf")}},
       true, "continuation stream ended after " + std::to_string(cut.size()) + " bytes, before the end of its document",
       vsync::VXMHandoffReceiving::notAvailableText("Cut.pdf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    alerts.clear();
    const std::size_t loggedBefore = handoffAppLogged(c.logged);
    const std::size_t documents = VXMNewDocumentController::shared().documents().size();
    VXMHandoffActivity act;
    act.title = c.title;
    act.userInfo = c.info;
    // The cloud keeps titles to 2,000 characters; a server without that
    // check (an older one, or one that lies) is stood in for by dropping it.
    const bool pastServer = c.title.size() > 8000;
    if (pastServer)
      rig.cluster->adminSQL("ALTER TABLE cloud.handoff_activities DROP CONSTRAINT handoff_activities_title_check");
    ASSERT_FALSE(rig.peer->publish(act));
    if (c.listed) {
      QMenu* sub = handoffAppMenuShowing(c.title + " — Peer Computer");
      ASSERT_TRUE(sub);
      sub->actions()[0]->trigger();
    } else {
      EXPECT_TRUE(handoffAppMenuShowing("Nothing to continue"));
    }
    EXPECT_TRUE(handoffAppPump([&] { return handoffAppLogged(c.logged) > loggedBefore; }, 30000)) << c.logged;
    if (!c.alert.empty()) {
      EXPECT_TRUE(handoffAppPump([&] { return !alerts.empty(); }));
    }
    settle();
    EXPECT_EQ(alerts, c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
    EXPECT_EQ(VXMNewDocumentController::shared().documents().size(), documents) << "a document opened";
    EXPECT_FALSE(VXMNewDocumentController::shared().documentForURL(
        fs::canonical(dir.path / "elsewhere" / "Secret.pdf").string()));
    if (pastServer) {
      EXPECT_FALSE(rig.peer->resign());
      rig.cluster->adminSQL("ALTER TABLE cloud.handoff_activities ADD CONSTRAINT handoff_activities_title_check "
                            "CHECK (length(title) <= 2000)");
    }
  }
  // The application's own call refuses a lying activity the same way.
  VXMHandoffActivity liar;
  liar.title = std::string(9000, 'x');
  const std::size_t before = handoffAppLogged("the activity carries a title of 9000 bytes");
  EXPECT_TRUE(VXMHandoffCenter::shared().continueHandoff(liar, "peer"));
  EXPECT_EQ(handoffAppLogged("the activity carries a title of 9000 bytes"), before + 1);
}

// The account's password comes from a key store that keeps it waiting (a
// prompt, a keyring slow to answer): the main queue turns meanwhile and the
// menu says the cloud is being connected to; once the key store answers, the
// key window's activity reaches the cloud and the menu lists the other
// computer's.
TEST(HandoffApp, AKeyStoreSlowToAnswerHoldsNoMainThreadAndHandoffConnectsAfter) {
  HandoffAppRig rig;
  if (!rig.cluster) GTEST_SKIP() << "no PostgreSQL server programs";
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  ASSERT_TRUE(keys->set(VXMCloudAccount::keyStoreService, rig.settings.account, "Cloud account", rig.password).ok());
  vxmtest::HeldKeyStore held(*keys);
  VXMHandoffCenter::cloudMaker() = [&held, settings = rig.settings] {
    return VXMHandoffCenter::CloudConnect([&held, settings](std::string* why) -> std::unique_ptr<VXMHandoffCloud> {
      vsync::SyncCloud account;
      account.settings = settings;
      VXMCloudAccount::readPassword(account, held, why);
      if (!account.password) return nullptr;
      return std::make_unique<VXMHandoffCloud>(account.settings, *account.password, "this-computer", "This Computer");
    });
  };
  VXMHandoffCenter::shared().resetCloud();
  VXMHandoffActivity act;
  act.title = "Peer.pdf";
  act.userInfo = {{"vxm_name", std::string("Peer.pdf")}, {"vxm_dirty", false}};
  ASSERT_FALSE(rig.peer->publish(act));

  OpenWindow window("Report.pdf", pages_pdf(2, 300, 400, 0xFF2040C0u));
  ASSERT_TRUE(window.doc);
  window.activate();
  VXMHandoffCenter::shared().makeCurrent(window.doc.get());
  QMenu* sub = handoffAppContinueMenu();
  ASSERT_TRUE(sub);
  ASSERT_TRUE(handoffAppPump([&] { return held.asked() > 0; }));
  std::atomic<bool> ran{false};
  platform::MainQueue::shared().post([&ran] { ran = true; });
  EXPECT_TRUE(handoffAppPump([&] { return ran.load(); }, 2000)) << "the main queue waited for the key store";
  EXPECT_FALSE(held.askedOnMain());
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text().toStdString(), "The other computers could not be reached: connecting…");
  EXPECT_FALSE(sub->actions()[0]->isEnabled());
  EXPECT_EQ(handoffAppPublishedPage(*rig.peer), -1);

  held.open();
  EXPECT_TRUE(handoffAppPump([&] { return handoffAppPublishedPage(*rig.peer) == 0; }, 30000))
      << "the key window's activity never reached the cloud";
  EXPECT_TRUE(handoffAppPump([&] {
    return sub->actions().size() == 1 && sub->actions()[0]->text() == QString::fromUtf8("Peer.pdf — Peer Computer");
  }, 30000)) << (sub->actions().empty() ? std::string() : sub->actions()[0]->text().toStdString());
  EXPECT_FALSE(held.askedOnMain());
  EXPECT_FALSE(rig.peer->resign());
  VXMHandoffCenter::shared().resetCloud();
  VXMHandoffCenter::shared().waitForCloud();
}

}  // namespace
