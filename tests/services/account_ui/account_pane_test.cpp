// The Account pane and the sign-in controls through their own widgets, in
// the real Settings window (offscreen), against the loopback fake of the
// service; the web sign-in once in the real web window; and, in the entry
// run on a private session bus, the same road with the Secret Service.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/controller/palette_manager.h"
#include "app/icons/icon_lookup.h"
#include "platform/core/unified_log.h"
#include "app/settings/settings_window.h"
#include "pdfui/pdfui.h"
#include "services/account/ui/account_pane.h"
#include "services/account/ui/sign_in_controls.h"
#include "services/account/ui/web_sign_in_window.h"
#include "tests/services/account/account_rig.h"
#include "tests/support/held_key_store.h"
#include "tests/support/scratch_folder.h"

namespace {

using account_rig::Rig;
using vxm::account::Phase;
using vxm::account::SessionItem;
using vxm::account::VXMAccountSettingsPane;

// The application is made by the static's initializer, which runs once, at the first call; later
// calls return the same pointer. Nothing here deletes it, so it lives until the process ends and
// every test in the program shares it.
QApplication& accountPaneApp() {
  static QApplication* a = [] {
    // The last argument 0 leaves a platform that the environment already names in place, so the
    // tests can be run on a real display. It has to come before the QApplication constructor,
    // which chooses the platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vxm::pdfui::preparePdfUi();
    // QApplication takes argc by reference and keeps using argv, so both have to outlive it. As
    // plain locals they would be gone when this initializer returns.
    static int argc = 1;
    static char name[] = "services_account_ui_tests";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    vxm::account::vxmRegisterAccountViews();
    return app;
  }();
  return *a;
}

struct PaneRig : Rig {
  // The comma expression calls accountPaneApp() while the argument of the base constructor is
  // worked out. The application therefore exists before any part of Rig is built; a call in this
  // constructor's body would come too late.
  explicit PaneRig(bool configured = true) : Rig((accountPaneApp(), configured)) {}
};

// Finds a child by the pane's name prefix plus the suffix. A match that is visible within root
// wins; otherwise the first hidden match is returned, and null if there is none. A non-null result
// therefore doesn't mean that the user sees the widget, which is why callers also ask
// isVisibleTo().
template <typename T = QWidget>
T* paneFind(QWidget* root, const char* suffix) {
  const QList<T*> all = root->findChildren<T*>(QString("Quirnel.settings.account") + suffix);
  // isVisibleTo(root) asks whether the widget would show if root did, so the answer doesn't depend
  // on whether the window itself is on screen.
  for (T* w : all)
    if (w->isVisibleTo(root)) return w;
  return all.isEmpty() ? nullptr : all.front();
}

// Runs check on the Account pane inside the Settings window's modal session.
void paneWhileShown(const std::function<void(VXMAccountSettingsPane&)>& check) {
  VXMSettingsWindowController& settings = VXMSettingsWindowController::shared();
  // The call is queued before show(), because show() doesn't return while the window is open. The
  // zero timer fires inside the window's own event loop, and check runs there.
  QTimer::singleShot(0, [&settings, check] {
    QDialog* window = settings.window();
    auto* pane = qobject_cast<VXMAccountSettingsPane*>(settings.view()->pane());
    EXPECT_NE(pane, nullptr);
    if (pane) check(*pane);
    // The close stands outside the if. An ASSERT inside check leaves just that lambda, and a pane
    // of another type skips it; in both cases the window still closes, so show() returns and the
    // test ends.
    window->close();
  });
  settings.show(std::string("Account"));
}

// Compares the whole text of each visible label, not a part of it. It reads the labels afresh at
// every call, so it can serve as the condition of a wait.
bool paneShowsText(QWidget* root, const QString& text) {
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisibleTo(root) && l->text() == text) return true;
  return false;
}

// Answers the confirmation the last click asked for, with Return or with its
// first button. The alert runs its own modal loop, so the answer comes from a
// timer that runs inside it.
void paneAnswerAlert(bool confirm) {
  // Both the flag and the timer are locals that the lambda below uses by reference. The timer dies
  // with this function, so no tick can reach them afterwards.
  bool answered = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // While another modal widget is the active one, such as the Settings window, the cast gives
    // null and the tick passes without effect until the alert is up.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || answered) return;
    // Set before the click or key press, so that a tick arriving while the alert is still closing
    // doesn't answer a second time.
    answered = true;
    if (confirm) {
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::DestructiveRole) b->click();
    } else {
      // Return goes to the box as a whole and so triggers its default button. The tests use this
      // to show that the default is not the destructive one.
      QTest::keyClick(box, Qt::Key_Return);
    }
  });
  poll.start();
  // Waits for both the answer and the end of the alert, so the caller goes on with the alert
  // closed. A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 30000));
}

// Signs in through the pane's own fields.
void paneSignIn(PaneRig& rig, VXMAccountSettingsPane& pane) {
  // The sign-in takes four steps: a malformed address, a good one, the emailed code, then the wait
  // for the profile. The helper leaves the pane signed in as Ada Lovelace, which the tests that
  // call it build on.
  auto* email = paneFind<QLineEdit>(&pane, ".email");
  ASSERT_NE(email, nullptr);
  // Without an @ the address has to be refused by the card itself, before the service is asked.
  QTest::keyClicks(email, "ada example.com");
  paneFind<QPushButton>(&pane, ".sign_up")->click();
  EXPECT_TRUE(paneShowsText(&pane, "That email address doesn’t look right."));
  // Showing the pane may already have sent other requests, so the check is about the email start
  // route and not about an empty list.
  EXPECT_TRUE(rig.fake.requests().empty() || rig.fake.count("POST", "account/signin/email/start") == 0);
  // keyClicks types into what the field already holds. Without the clear the good address would be
  // appended to the bad one.
  email->clear();
  QTest::keyClicks(email, "ada@example.com");
  QTest::keyClick(email, Qt::Key_Return);
  // The wait has to come before the code is read below: the text appears once the service has
  // taken the request, and then the mailbox holds a code.
  ASSERT_TRUE(QTest::qWaitFor([&] { return paneShowsText(&pane, "We emailed you a code. Enter it here."); }, 30000));
  auto* code = paneFind<QLineEdit>(&pane, ".code");
  ASSERT_TRUE(code && code->isVisibleTo(&pane));
  const std::string sent = *rig.fake.mailboxCode("ada@example.com");
  // With a code of 123456 the keys typed are "123-x 4569". Dropping everything but digits leaves
  // 1234569, and the limit of six cuts it back to 123456.
  QTest::keyClicks(code, QString::fromStdString(sent.substr(0, 3) + "-x " + sent.substr(3) + "9"));
  EXPECT_EQ(code->text().toStdString(), sent);  // letters and the seventh digit are dropped
  paneFind<QPushButton>(&pane, ".verify")->click();
  // The label is looked up again at each turn of the wait, since it may not be shown at first. The
  // profile is awaited too, because the device list and the methods line that the caller checks
  // are made from it.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* name = paneFind<QLabel>(&pane, ".name");
    return name && name->isVisibleTo(&pane) && name->text() == "Ada Lovelace" && Rig::account().profile();
  }, 30000));
}

TEST(AccountPane, EmailRoadAndTheSignedInState) {
  PaneRig rig;
  // Added before the window opens, so that the first device list the pane gets already has this
  // entry besides the computer that signs in.
  rig.fake.addDevice({"dev-2", "Studio", "quirnel", "mac", "2.1", "45"});
  paneWhileShown([&](VXMAccountSettingsPane& pane) {
    paneSignIn(rig, pane);
    QTest::qWait(50);
    EXPECT_TRUE(paneShowsText(&pane, "Signed in with email · since Mar 3, 2025"));
    auto* devices = pane.findChild<vxm::account::VXMAccountDeviceList*>("Quirnel.settings.account.devices");
    ASSERT_NE(devices, nullptr);
    // An ASSERT, because the lines below index both rows and would read past the end of a shorter
    // list.
    ASSERT_EQ(devices->rows().size(), 2u);
    EXPECT_TRUE(devices->rows()[0].current);  // this computer, first as the service lists it
    EXPECT_EQ(devices->rows()[1].title, "Studio");
    // rfind with position 0 tests for a prefix. The words after "last seen" depend on the clock
    // and are left out of the comparison.
    EXPECT_EQ(devices->rows()[1].detail.rfind("Quirnel Pro · mac · 2.1 (45) · last seen ", 0), 0u);
    EXPECT_EQ(devices->rows()[1].symbol, "laptopcomputer");
    EXPECT_TRUE(paneShowsText(&pane, "Sign-in methods: email"));
    // One Remove, for the other device only.
    auto removes = [&] {
      // Collected anew at each call, because the rows change when a device goes. Buttons that
      // exist but are hidden, as for the current computer, don't count.
      std::vector<QPushButton*> shown;
      for (QPushButton* b : pane.findChildren<QPushButton*>("Quirnel.settings.account.device.remove"))
        if (b->isVisibleTo(&pane)) shown.push_back(b);
      return shown;
    };
    EXPECT_EQ(removes().size(), 1u);
    EXPECT_TRUE(paneFind<QPushButton>(&pane, ".manage")->isVisibleTo(&pane));

    // The toggle sends one PATCH and shows the service's answer.
    auto* toggle = paneFind<QCheckBox>(&pane, ".email_updates");
    ASSERT_TRUE(toggle && toggle->isChecked());
    toggle->click();
    // Waits for the fake's own value to change as well as for the account to be idle. Idle alone
    // would also be true before the request has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Rig::account().isWorking() && !rig.fake.emailGeneral(); }, 30000));
    rig.settle();
    // A count of one also shows that putting the service's answer into the check box doesn't set
    // off another PATCH.
    EXPECT_EQ(rig.fake.count("PATCH", "account/me"), 1u);
    // The box is looked up again rather than read through toggle, so the check is about the widget
    // the pane shows now.
    EXPECT_FALSE(paneFind<QCheckBox>(&pane, ".email_updates")->isChecked());

    // Remove.
    ASSERT_EQ(removes().size(), 1u);
    removes().front()->click();
    rig.settle();
    EXPECT_EQ(rig.fake.count("DELETE", "account/devices/dev-2"), 1u);
    // The same list widget is read before and after the removal: its rows go from two to one, and
    // the remaining row, this computer, has no Remove button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices->rows().size() == 1 && removes().empty(); }, 30000));

    // "Delete account…" answered {"deleted": false}: still signed in, with the message.
    rig.fake.setDeleteAnswer(R"({"deleted":false})");
    // click() has to return while the alert is still waiting, since paneAnswerAlert starts its
    // timer after it. An alert run inside click() itself would never be answered here.
    paneFind<QPushButton>(&pane, ".delete")->click();
    paneAnswerAlert(true);
    rig.settle();
    EXPECT_TRUE(Rig::account().isSignedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneShowsText(&pane, "Something went wrong. Please try again later."); }, 30000));

    // "Sign out of all devices": Return cancels, the first button signs out.
    paneFind<QPushButton>(&pane, ".sign_out_all")->click();
    paneAnswerAlert(false);
    // An absent request can't be waited for, so the event loop gets 50 ms in which a wrongly sent
    // one would show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(rig.fake.count("POST", "account/session/signout-all"), 0u);
    EXPECT_TRUE(Rig::account().isSignedIn());
    paneFind<QPushButton>(&pane, ".sign_out_all")->click();
    paneAnswerAlert(true);
    rig.settle();
    // The count covers both clicks: the cancelled one added nothing and the confirmed one added a
    // single request.
    EXPECT_EQ(rig.fake.count("POST", "account/session/signout-all"), 1u);
    EXPECT_FALSE(Rig::account().current());
    // The pane is still open at this point, so it has to go back to the email field by itself when
    // the account ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneFind<QLineEdit>(&pane, ".email")->isVisibleTo(&pane); }, 30000));
  });
}

TEST(AccountPane, SignedOutStates) {
  {
    PaneRig rig;
    // The rig holds a complete session, and the next line revokes it at the service. The account
    // therefore still believes it is signed in when the window opens.
    rig.signedIn();
    rig.fake.revokeAll();
    paneWhileShown([&](VXMAccountSettingsPane& pane) {
      // Showing asks for the profile; the revoked session ends.
      ASSERT_TRUE(QTest::qWaitFor([&] { return paneShowsText(&pane, "Your session ended. Sign in again."); }, 30000));
    });
  }
  {
    // The second state is an account record without any tokens: the pane can name the provider but
    // has no session to use.
    PaneRig rig;
    vxm::account::Account record;
    record.provider = vxm::account::Provider::google;
    // The record has to be written before reload(), which is what makes the shared account read
    // it.
    rig.defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(record));
    Rig::account().reload();
    paneWhileShown([&](VXMAccountSettingsPane& pane) {
      EXPECT_TRUE(paneShowsText(&pane, "Signed in with Google — sign in again to connect this computer."));
      EXPECT_TRUE(paneFind<QLineEdit>(&pane, ".email")->isVisibleTo(&pane));
    });
  }
  {
    // Without a configured service the pane says so and disables the field.
    PaneRig rig(false);
    paneWhileShown([&](VXMAccountSettingsPane& pane) {
      EXPECT_TRUE(paneShowsText(&pane, "Not available: no account service is set up."));
      EXPECT_FALSE(paneFind<QLineEdit>(&pane, ".email")->isEnabled());
      // The window stays open a little longer so that a request sent by mistake would reach the
      // fake before the list is checked after closing.
      QTest::qWait(100);
    });
    EXPECT_TRUE(rig.fake.requests().empty());
  }
}

// A loopback server that takes connections and never answers.
struct SilentServer {
  // The socket is opened by the member initializer, before the constructor's body runs. If that
  // fails, fd is negative and the body skips the rest.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  SilentServer() {
    // The zeroed address leaves the port at 0, which asks the kernel for any free one.
    // getsockname() then reads back which port it gave, so test runs side by side don't collide.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The steps depend on one another and stop at the first failure. The port then stays 0, which
    // the test checks before it uses the server.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
  }
  ~SilentServer() { if (fd >= 0) ::close(fd); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Whether a connection is waiting (the kernel took it; nobody read it).
  bool connected() const {
    // A time-out of 0 makes this a question and not a wait. A listening socket counts as readable
    // when a connection stands in its queue, and since nothing accepts it, it stays there to be
    // seen after the client has given up.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
};

// A sign-in whose server never answers ends at the requests' time-out with
// the pane's network text. The time-out ships as 30 s; the test takes 1 s.
TEST(AccountPane, ASignInToAServerThatNeverAnswersEndsAtTheTimeOut) {
  // The function returns a reference, so the same call reads the limit here and sets it below.
  EXPECT_EQ(vxm::account::accountRequestTimeoutSeconds(), 30);
  SilentServer silent;
  ASSERT_GT(silent.port, 0);
  PaneRig rig;
  // Replaces the address of the rig's fake, and does so before the window opens, so the pane's
  // requests go to the silent server.
  rig.defaults.set_string("VXMAccountServiceURL", silent.base());
  // The value belongs to the whole process, so the end of the test puts 30 back. An ASSERT inside
  // the lambda below leaves just the lambda and can't skip that.
  vxm::account::accountRequestTimeoutSeconds() = 1;
  paneWhileShown([&](VXMAccountSettingsPane& pane) {
    auto* email = paneFind<QLineEdit>(&pane, ".email");
    ASSERT_NE(email, nullptr);
    email->clear();  // the shared window keeps what an earlier test typed
    QTest::keyClicks(email, "ada@example.com");
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return paneShowsText(&pane, "Can’t reach the server. Check your connection and try again.");
    }, 30000));
    // The bound is 900 ms instead of the full 1000 to leave room for timer rounding. It still
    // tells a time-out from a connection that is refused at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << "it waited for the answer";
    EXPECT_TRUE(silent.connected()) << "the request reached the server";
    EXPECT_TRUE(rig.loggedPart("/account/signin/email/start — network: Operation timed out"))
        << "the transport's reason is logged";
  });
  vxm::account::accountRequestTimeoutSeconds() = 30;
}

TEST(AccountPane, ProviderButtonsOpenTheServicePageInTheirOwnWindow) {
  PaneRig rig;
  // One web method is switched on, so a single provider button is expected. The spaces around the
  // notice are there to show that the pane trims them.
  rig.fake.setConfig(R"({"webMethods":{"google":true},"signInNotice":"  By signing in you agree.  ","privacyUrl":"https://x.example/p"})");
  paneWhileShown([&](VXMAccountSettingsPane& pane) {
    // The button is made from the service's configuration, which arrives after the pane is shown,
    // so paneFind gives null at first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneFind<QAbstractButton>(&pane, ".google") != nullptr; }, 30000));
    // paneFind would also return a hidden widget, so null means that these buttons were not made
    // at all.
    EXPECT_EQ(paneFind<QWidget>(&pane, ".microsoft"), nullptr);
    EXPECT_EQ(paneFind<QWidget>(&pane, ".apple_web"), nullptr);
    EXPECT_TRUE(paneShowsText(&pane, "By signing in you agree."));
    EXPECT_TRUE(paneFind<QPushButton>(&pane, ".privacy")->isVisibleTo(&pane));
    // Closing the window returns to the start.
    paneFind<QAbstractButton>(&pane, ".google")->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return vxm::account::VXMWebSignInWindow::running() != nullptr; }, 30000));
    EXPECT_EQ(Rig::signup().phase(), Phase::sending);
    // While the web window is open the button is disabled, so a second sign-in can't be started on
    // top of the first.
    EXPECT_FALSE(paneFind<QAbstractButton>(&pane, ".google")->isEnabled());
    // The user closes the window at once, before the page has come.
    vxm::account::VXMWebSignInWindow::running()->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return Rig::signup().phase() == Phase::idle; }, 30000));
    EXPECT_TRUE(paneFind<QAbstractButton>(&pane, ".google")->isEnabled());
    // Drops what the abandoned attempt sent, so the count of links and the search below see the
    // second attempt alone.
    rig.fake.clearRequests();
    // The page redirects to the return scheme with a handoff: the account is linked.
    paneFind<QAbstractButton>(&pane, ".google")->click();
    // The result is kept instead of asserted at once, so that a failure first lists every request
    // the fake saw, which shows how far the road got.
    const bool linked = QTest::qWaitFor([] { return Rig::signup().phase() == Phase::signedIn; }, 30000);
    if (!linked)
      for (const auto& seen : rig.fake.requests()) ADD_FAILURE() << seen.method << " " << seen.path;
    ASSERT_TRUE(linked);
    EXPECT_EQ(rig.fake.count("POST", "account/link"), 1u);
    const auto seen = rig.fake.requests();
    const auto link = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.path == "account/link"; });
    // The service got a challenge when the page was opened, and the link request carries the
    // verifier. Hashing the verifier again has to give that same challenge, or the link would
    // belong to another attempt.
    EXPECT_EQ(vxm::account::makeCodeChallenge(nlohmann::json::parse(link->body)["code_verifier"].get<std::string>()),
              rig.fake.lastChallenge());
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneFind<QLabel>(&pane, ".name") != nullptr; }, 30000));
  });
}

TEST(AccountSignInControls, FieldsAndButtonsFollowTheCard) {
  PaneRig rig;
  // The controls stand alone here, without the Settings window. "p" is the prefix of the
  // children's names, and red is the colour asked for errors, which the status label is checked
  // against.
  vxm::account::VXMTelvarinSignInControls controls(Rig::signup(), Qt::red, "Sign in with email", "p", false);
  controls.show();
  auto* email = controls.findChild<QLineEdit*>("p.email");
  auto* submit = controls.findChild<QPushButton*>("p.sign_up");
  // Blank text of any kind keeps the button off. A lone letter is enough to turn it on, because
  // the button looks for some text and the card judges the address when asked.
  for (const char* text : {"", " ", "\t \t"}) {
    email->setText(text);
    EXPECT_FALSE(submit->isEnabled()) << text;
  }
  email->setText(" a");
  EXPECT_TRUE(submit->isEnabled());
  // Return in an empty field still asks, and the card refuses.
  email->clear();
  // A disabled button can't be clicked, so Return is the way to reach the card's own check with an
  // empty field.
  QTest::keyClick(email, Qt::Key_Return);
  EXPECT_EQ(Rig::signup().phase(), Phase::invalidEmail);
  // The status label is found by its text. The pointer is kept, because the same label is checked
  // later, when it holds a normal message and must no longer be red.
  QLabel* status = nullptr;
  for (QLabel* l : controls.findChildren<QLabel*>())
    if (l->text() == "That email address doesn’t look right.") status = l;
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_FALSE(controls.findChild<QWidget*>("p.google"));  // no configuration: no provider block

  email->setText("ada@example.com");
  submit->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return Rig::signup().isAwaitingCode(); }, 30000));
  auto* code = controls.findChild<QLineEdit*>("p.code");
  auto* verify = controls.findChild<QPushButton*>("p.verify");
  EXPECT_TRUE(code->isVisibleTo(&controls));
  EXPECT_FALSE(email->isVisibleTo(&controls));
  EXPECT_NE(status->palette().color(QPalette::WindowText), QColor(Qt::red));
  // setText goes through the same filter as typing. "12a34" becomes 1234, too short to verify;
  // "1234567" is cut to 123456, which is complete and turns the button on.
  code->setText("12a34");
  EXPECT_EQ(code->text(), "1234");
  EXPECT_FALSE(verify->isEnabled());
  code->setText("1234567");
  EXPECT_EQ(code->text(), "123456");
  EXPECT_TRUE(verify->isEnabled());
  // Going back throws away the code, which belongs to the old request, but keeps the address so
  // that it can be corrected.
  controls.findChild<QPushButton*>("p.another_email")->click();
  EXPECT_TRUE(code->text().isEmpty());
  EXPECT_TRUE(email->isVisibleTo(&controls));
  EXPECT_EQ(email->text(), "ada@example.com");
}

TEST(AccountSignInControls, TheNativeAppleButtonReplacesTheDrawnOne) {
  PaneRig rig;
  // The native button needs two things: the service has to offer the method, and the platform has
  // to allow it. The switch supplies the second here.
  vxm::account::VXMNewsletterSignup::forceNativeAppleAllowed(true);
  rig.fake.setConfig(R"({"nativeMethods":{"apple":true},"webMethods":{"apple":true,"microsoft":true}})");
  // No pane is open to ask for the configuration, so the test asks for it and waits before it
  // makes the controls.
  Rig::signup().requestConfig();
  ASSERT_TRUE(QTest::qWaitFor([] { return Rig::signup().config().has_value(); }, 30000));
  vxm::account::VXMTelvarinSignInControls controls(Rig::signup(), Qt::red, "Go", "p", true);
  EXPECT_NE(controls.findChild<QWidget*>("p.apple"), nullptr);
  EXPECT_EQ(controls.findChild<QWidget*>("p.apple_web"), nullptr);
  EXPECT_NE(controls.findChild<QWidget*>("p.microsoft"), nullptr);
  // With the switch off the service still offers Apple on the web, so refresh() has to put the
  // drawn button in the native one's place.
  vxm::account::VXMNewsletterSignup::forceNativeAppleAllowed(false);
  controls.refresh();
  QTest::qWait(10);
  EXPECT_NE(controls.findChild<QWidget*>("p.apple_web"), nullptr);
}

// Within one step of 8-bit rounding, opaque.
bool paneNear(const QImage& image, int x, int y, float r, float g, float b) {
  const QColor c = image.pixelColor(x, y);
  const QColor want = QColor::fromRgbF(r, g, b);
  // Alpha has to be exactly 255. A pixel on a smoothed edge is partly transparent and fails, so
  // the sample points have to lie well inside a shape.
  return c.alpha() == 255 && std::abs(c.red() - want.red()) <= 1 && std::abs(c.green() - want.green()) <= 1 &&
         std::abs(c.blue() - want.blue()) <= 1;
}

TEST(AccountSignInControls, MarksAreDrawnToTheirGeometry) {
  QImage ms(11, 11, QImage::Format_ARGB32);
  ms.fill(Qt::transparent);
  {
    // The painter lives in its own block, so that painting has ended before the image's pixels are
    // read.
    QPainter p(&ms);
    vxm::account::paintMicrosoftMark(p, QSizeF(11, 11));
  }
  // Squares of side 5 with a gap of 1 at x = 5 and y = 5.
  EXPECT_TRUE(paneNear(ms, 2, 2, 0.95f, 0.31f, 0.13f));
  EXPECT_TRUE(paneNear(ms, 8, 2, 0.50f, 0.73f, 0.00f));
  EXPECT_TRUE(paneNear(ms, 2, 8, 0.00f, 0.64f, 0.94f));
  EXPECT_TRUE(paneNear(ms, 8, 8, 1.00f, 0.73f, 0.00f));
  // The squares cover 0 to 5 and 6 to 11, so pixel 5 lies wholly in the gap and has to keep the
  // transparent fill.
  EXPECT_EQ(ms.pixelColor(5, 2).alpha(), 0);
  EXPECT_EQ(ms.pixelColor(2, 5).alpha(), 0);

  QImage g(120, 120, QImage::Format_ARGB32);
  g.fill(Qt::transparent);
  {
    QPainter p(&g);
    vxm::account::paintGoogleMark(p, QSizeF(120, 120));
  }
  // s = 120, t = 26.4, r = 46.8: the bar right of the centre, the ring open between 315° and 0°.
  EXPECT_TRUE(paneNear(g, 100, 60, 0.26f, 0.52f, 0.96f));
  // The ring's stroke runs from 46.8 - 13.2 = 33.6 to 60 from the centre at (60, 60). This point
  // is 46 below it, inside the stroke; y grows downwards, so 90° is at the bottom.
  EXPECT_TRUE(paneNear(g, 60, 106, 0.20f, 0.66f, 0.33f));   // 90°: green
  EXPECT_TRUE(paneNear(g, 14, 60, 0.98f, 0.74f, 0.02f));    // 180°: yellow
  EXPECT_TRUE(paneNear(g, 60, 14, 0.92f, 0.26f, 0.21f));    // 270°: red
  // The point is 43 right of the centre and 18 above it, about 46.6 away. It would lie on the
  // stroke if the ring were closed there.
  EXPECT_EQ(g.pixelColor(103, 42).alpha(), 0);  // 337°: the opening
  EXPECT_EQ(g.pixelColor(50, 60).alpha(), 0);  // inside the ring, left of the bar
}

TEST(AccountPaneTexts, DeviceLinesMethodsAndSymbols) {
  vxm::account::Profile p;
  // Gives the app id "quirnel" its display name. The id "other" has no entry here, so its line
  // falls back to the id itself.
  p.apps = {{"quirnel", "Quirnel Pro", "every"}};
  struct Case {
    vxm::account::Profile::Device device;
    const char* line;
  } cases[] = {
      {{"1", "", "quirnel", "mac", "2.1", "45", "macOS 14.5", {}}, "Quirnel Pro · mac · 2.1 (45) · macOS 14.5"},
      {{"2", "", "quirnel", "linux", "2.1", "", "", {}}, "Quirnel Pro · linux · 2.1"},
      {{"3", "", "other", "ios", "", "45", "", {}}, "other · ios"},
      {{"4", "", "", "", "", "", "", {}}, ""},
  };
  for (const Case& c : cases) {
    // The parts are joined with a dot and empty ones are left out. A build number appears just
    // behind a version: the ios case has build 45 but no version, and its line ends after "ios".
    p.devices = {c.device};
    EXPECT_EQ(vxm::account::accountPaneDeviceDetail(p, 0, QDateTime::currentDateTime()), c.line);
  }
  // A fixed moment instead of the clock makes the relative texts exact: three hours before noon
  // gives "3 hours ago", and one whole day gives "yesterday".
  const QDateTime now = QDateTime::fromString("2025-03-05T12:00:00Z", Qt::ISODate);
  EXPECT_EQ(vxm::account::accountPaneRelative(now.addSecs(-3 * 3600), now), "3 hours ago");
  EXPECT_EQ(vxm::account::accountPaneRelative(now.addDays(-1), now), "yesterday");
  EXPECT_EQ(vxm::account::accountPaneRelative(now.addDays(-3), now), "3 days ago");
  p.account = vxm::account::ServerAccount{};
  p.account->id = "acc_1";
  // An account that lists no methods gives an empty line, not a heading with nothing behind it.
  EXPECT_EQ(vxm::account::accountPaneMethodsLine(p), "");
  p.account->methods = {"apple", "passkey"};
  EXPECT_EQ(vxm::account::accountPaneMethodsLine(p), "Sign-in methods: Apple and passkey");
  p.account->methods = {"apple", "google", "email"};
  EXPECT_EQ(vxm::account::accountPaneMethodsLine(p), "Sign-in methods: Apple, Google, and email");
  EXPECT_EQ(vxm::account::accountPaneDeviceSymbol("mac"), "laptopcomputer");
  EXPECT_EQ(vxm::account::accountPaneDeviceSymbol("ios"), "ipad.and.iphone");
  EXPECT_EQ(vxm::account::accountPaneDeviceSymbol("linux"), "desktopcomputer");
  // The names the pane uses have to be known to the icon lookup.
  for (const char* name : {"laptopcomputer", "ipad.and.iphone", "desktopcomputer", "apple.logo", "tq_logo_mark"})
    EXPECT_TRUE(vxm::icons::known(name)) << name;
}

// Run by the private-bus entry (tests/platform/keystore/private_keyring.sh).
TEST(AccountPaneSecretService, TokensGoToTheKeyringAndNowhereElse) {
  if (!std::getenv("VXM_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "runs on the private session bus only";
  accountPaneApp();
  const std::filesystem::path folder = vxmtest::scratchFolder("vxm-account-ss-");
  platform::UserDefaults defaults((folder / "defaults.ini").string());
  std::unique_ptr<platform::KeyStore> keyring = platform::open_key_store();
  // Checked first, because with another backend the rest of the test would say nothing about the
  // Secret Service.
  ASSERT_EQ(keyring->backend(), "Secret Service");
  PaneRig rig;
  // Set after the rig is made, so that this test's defaults file and the real keyring take the
  // place of the rig's own. reload() then makes the account read from them.
  vxm::account::setAccountDefaults(&defaults);
  vxm::account::setAccountKeyStore(keyring.get());
  defaults.set_string("VXMAccountServiceURL", rig.fake.base());
  Rig::account().reload();
  paneWhileShown([&](VXMAccountSettingsPane& pane) { paneSignIn(rig, pane); });
  rig.settle();
  // A second store is opened for reading, so the tokens are found in the keyring itself and not
  // merely in the object that wrote them.
  const std::unique_ptr<platform::KeyStore> reader = platform::open_key_store();
  const auto access = reader->get(vxm::account::kAccountKeyService, "accessToken");
  const auto refresh = reader->get(vxm::account::kAccountKeyService, "refreshToken");
  ASSERT_TRUE(access.ok());
  ASSERT_TRUE(refresh.ok());
  defaults.synchronize();  // the file as it stands once the store has written it
  std::stringstream ini;
  ini << std::ifstream(folder / "defaults.ini").rdbuf();
  // Finding the record shows that the right file was read and has content. Without this, the
  // searches for the tokens below would also succeed on an empty file.
  EXPECT_NE(ini.str().find("VXMTelvarinAccount"), std::string::npos);
  for (const std::string& secret : {access.secret, refresh.secret}) {
    EXPECT_EQ(ini.str().find(secret), std::string::npos);
    for (const std::string& line : rig.log()) EXPECT_EQ(line.find(secret), std::string::npos);
    for (const auto& e : platform::UnifiedLog::shared().entries()) EXPECT_EQ(e.message.find(secret), std::string::npos);
  }
  Rig::account().signOut();
  rig.settle();
  EXPECT_EQ(reader->get(vxm::account::kAccountKeyService, "refreshToken").status, platform::KeyStoreStatus::not_found);
  // The account was given pointers to two locals of this test. The rig's own stores go back in
  // before those locals end.
  vxm::account::setAccountKeyStore(&rig.keys);
  vxm::account::setAccountDefaults(&rig.defaults);
}

// The account's first reading of the key store runs on a worker: the record
// is known at once, the sign-in state is neither signed in nor "sign in
// again" while the keyring keeps the reading waiting (a timer on the main
// thread fires again and again meanwhile), and it is signed in once the
// keyring answers. No token reaches the log.
TEST(AccountPaneSecretService, ASlowKeyringHoldsNoMainThreadAndTheSessionIsKnownOnceItAnswers) {
  if (!std::getenv("VXM_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "runs on the private session bus only";
  accountPaneApp();
  const std::filesystem::path folder = vxmtest::scratchFolder("vxm-account-slow-");
  platform::UserDefaults defaults((folder / "defaults.ini").string());
  std::unique_ptr<platform::KeyStore> keyring = platform::open_key_store();
  ASSERT_EQ(keyring->backend(), "Secret Service");
  // Wraps the keyring and holds back its answers until open(). It also records whether it was
  // asked on the main thread.
  vxmtest::HeldKeyStore held(*keyring);
  PaneRig rig;
  vxm::account::setAccountDefaults(&defaults);
  vxm::account::setAccountKeyStore(&held);
  defaults.set_string("VXMAccountServiceURL", rig.fake.base());
  const auto [access, refresh] = rig.fake.issueSession();
  // The session is written straight to the keyring, past the holding wrapper, so preparing the
  // test neither waits nor counts as a question.
  for (auto [item, text] : {std::pair{vxm::account::SessionItem::accessToken, access},
                            {vxm::account::SessionItem::refreshToken, refresh},
                            {vxm::account::SessionItem::manageUrl, std::string("https://account.example/manage")}})
    ASSERT_TRUE(keyring->set(vxm::account::kAccountKeyService, vxm::account::sessionItemName(item), "t", text).ok());
  vxm::account::Account record;
  record.provider = vxm::account::Provider::email;
  record.email = "ada@example.com";
  defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(record));

  Rig::account().reloadInBackground();
  EXPECT_TRUE(Rig::account().isReadingKeyStore());
  ASSERT_TRUE(Rig::account().current());
  EXPECT_EQ(Rig::account().current()->email.value_or(""), "ada@example.com");
  int ticks = 0;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start();
  // Both conditions are needed: the worker has to have reached the key store, and the timer has to
  // have fired while the answer was held back.
  ASSERT_TRUE(Rig::waitFor([&] { return held.asked() > 0 && ticks >= 5; }, 60000));
  EXPECT_FALSE(held.askedOnMain());
  EXPECT_TRUE(Rig::account().isReadingKeyStore());
  // Without tokens read yet the account must claim neither state. Showing "sign in again" here
  // would be wrong for a user whose session is about to appear.
  EXPECT_FALSE(Rig::account().isSignedIn());
  EXPECT_FALSE(Rig::account().needsSignInAgain());

  held.open();
  ASSERT_TRUE(Rig::waitFor([] { return !Rig::account().isReadingKeyStore(); }, 60000));
  EXPECT_FALSE(held.askedOnMain());
  EXPECT_TRUE(Rig::account().isSignedIn());
  EXPECT_TRUE(Rig::account().hasManageLink());
  for (const std::string& secret : {access, refresh})
    for (const std::string& line : rig.log()) EXPECT_EQ(line.find(secret), std::string::npos);

  timer.stop();
  for (auto item : {vxm::account::SessionItem::accessToken, vxm::account::SessionItem::refreshToken,
                    vxm::account::SessionItem::manageUrl})
    keyring->remove(vxm::account::kAccountKeyService, vxm::account::sessionItemName(item));
  vxm::account::setAccountKeyStore(&rig.keys);
  vxm::account::setAccountDefaults(&rig.defaults);
  // Makes the shared account read the rig's stores again, so it doesn't keep the session of this
  // test.
  Rig::account().reload();
}

}  // namespace
