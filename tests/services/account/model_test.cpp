/*
 * Checks the account record, the texts derived from it and the operations on it, by driving the
 * one shared account through Rig::account() against a fake service. A Rig brings the preferences,
 * the key store, the fake service and a log, and a test usually prepares those first, calls an
 * operation, then lets settle() run the replies before it looks at results. State has two homes:
 * the record is JSON in the preferences, while tokens, device id and manage link are key store
 * items. That split is why several tests expect a record without a session. The last tests swap in
 * a key store that stalls, to show that the main thread does not wait for it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>


#include "tests/services/account/account_rig.h"
#include "tests/support/held_key_store.h"

namespace {

using account_rig::Rig;
using vxm::account::Account;
using vxm::account::Provider;
using vxm::account::SessionItem;
using Fault = vxm::testing::AccountFake::Fault;

// The sign-in time is fixed at a whole second, so encoded records can be compared as literal text
// and two records built here differ just by what the test sets. Name, e-mail, account id and relay
// stay unset.
Account modelTestRecord(Provider p, std::optional<std::string> apple = std::nullopt) {
  Account a;
  a.provider = p;
  a.appleUserID = std::move(apple);
  a.signedInAt = std::chrono::system_clock::time_point(std::chrono::seconds(1740821400));  // 2025-03-01T09:30:00Z
  return a;
}

TEST(AccountRecords, StoredFormIsSortedISOAndLeavesOutAbsentFields) {
  Account a = modelTestRecord(Provider::apple, "001.apple");
  a.relay = true;
  a.displayName = "Ada";
  // The whole text is compared, so this pins the key order, the date format and the absence of
  // keys such as email that were not set. Text written in another form would fail here even if it
  // decoded to the same record.
  EXPECT_EQ(vxm::account::encodeAccount(a),
            R"({"appleUserID":"001.apple","displayName":"Ada","provider":"apple","relay":true,"signedInAt":"2025-03-01T09:30:00Z"})");
  EXPECT_EQ(vxm::account::decodeAccount(vxm::account::encodeAccount(a)), a);
  // One bad part rejects the whole record: text cut short, a provider that is not known, a missing
  // date, and also an optional field of the wrong type, such as the number 5 as e-mail. With a
  // clock of 64-bit nanoseconds the range is about 1677 to 2262, so the years 4367 and 1500 cannot
  // be held and must not wrap round to some other date.
  for (const char* bad : {"{", R"({"provider":"fax","signedInAt":"2025-03-01T09:30:00Z"})", R"({"provider":"email"})",
                          R"({"provider":"email","signedInAt":"2025-03-01T09:30:00Z","email":5})",
                          // A date past what the clock holds is none.
                          R"({"provider":"email","signedInAt":"4367-01-02T00:00:00Z"})",
                          R"({"provider":"email","signedInAt":"1500-01-02T00:00:00Z"})"})
    EXPECT_FALSE(vxm::account::decodeAccount(bad)) << bad;
}

// Reading a server account insists on the id, and "usr_1" is turned down where "acc_9" passes. The
// other fields are read leniently, so a bad value there does not cost the caller the account.
TEST(AccountRecords, ServerAccountAndProfileReading) {
  EXPECT_FALSE(vxm::account::readServerAccount(R"({"id":"usr_1"})"));
  EXPECT_FALSE(vxm::account::readServerAccount(R"({"name":"x"})"));
  auto s = vxm::account::readServerAccount(
      R"({"id":"acc_9","relay":"yes","methods":["apple","email"],"createdAt":"2025-03-03T10:00:00.250Z"})");
  ASSERT_TRUE(s);
  // The text "yes" is not the JSON value true, so it counts as false rather than as an error.
  EXPECT_FALSE(s->relay);
  EXPECT_EQ(s->methods.size(), 2u);
  // The date is accepted with a fraction of a second, as here, and without one, as in the next
  // check.
  EXPECT_TRUE(s->createdAt);
  EXPECT_TRUE(vxm::account::readServerAccount(R"({"id":"acc_9","createdAt":"2025-03-03T10:00:00Z"})")->createdAt);
  // An unusable date is dropped and the account stays, while decodeAccount refuses a stored record
  // for the same year.
  EXPECT_FALSE(vxm::account::readServerAccount(R"({"id":"acc_9","createdAt":"4367-01-02"})")->createdAt);

  Rig rig;
  // The id has to be in the key store before readProfile runs, because a device is marked as this
  // computer by comparing its id with the stored one.
  rig.put(SessionItem::deviceID, "0f0e0d0c-0b0a-4908-8706-050403020100");
  const auto p = vxm::account::readProfile(R"({
    "apps":[{"slug":"quirnel"},{"slug":"x","name":"X","frequency":"weekly"},{"name":"no slug"}],
    "devices":[{"id":"0F0E0D0C-0B0A-4908-8706-050403020100"},{"id":"other","current":true},{"name":"no id"},
               {"id":"third","current":"yes"}],
    "email":{"general":true},"accountUrl":"not a url"})");
  // Three apps go in and two come out: the entry without a slug is skipped. An app that gives its
  // slug alone takes that as its name and "every" as its frequency.
  ASSERT_EQ(p.apps.size(), 2u);
  EXPECT_EQ(p.apps[0].name, "quirnel");
  EXPECT_EQ(p.apps[0].frequency, "every");
  // Four devices go in and three come out, the one without an id being skipped. A device is
  // current if its id matches this computer's in either case of letters, or if the service says so
  // with a real true; the text "yes" does not count.
  ASSERT_EQ(p.devices.size(), 3u);
  EXPECT_TRUE(p.devices[0].current);  // this computer's id in another case
  EXPECT_TRUE(p.devices[1].current);
  EXPECT_FALSE(p.devices[2].current);
  EXPECT_TRUE(p.emailGeneral);
  // An unusable address is left out without harm to the rest of the profile.
  EXPECT_FALSE(p.accountUrl);
  // An entry that is not an object empties the whole list, even though "a" beside it is valid.
  // That is stricter than for an object without a slug, which is skipped alone.
  EXPECT_TRUE(vxm::account::readProfile(R"({"apps":[{"slug":"a"},3]})").apps.empty());
}

TEST(AccountRecords, DerivedLabels) {
  Rig rig;
  // Without a record the labels are empty texts, so callers need no separate check for a missing
  // account.
  EXPECT_EQ(Rig::account().methodLabel(), "");
  EXPECT_EQ(Rig::account().displayLabel(), "");
  // The record goes straight into the preferences, so reload() has to follow for the account to
  // take it up. No tokens are stored with it, and a record without a session is what
  // needsSignInAgain() reports.
  rig.defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(modelTestRecord(Provider::apple, "u1")));
  Rig::account().reload();
  EXPECT_TRUE(Rig::account().needsSignInAgain());
  EXPECT_FALSE(Rig::account().isSignedIn());
  EXPECT_EQ(Rig::account().signInAgainLabel(), "Signed in with Apple — sign in again to connect this computer.");
  EXPECT_EQ(Rig::account().displayLabel(), "Signed in with Apple");
  rig.defaults.set_string("VXMTelvarinAccount", "{not json");
  Rig::account().reload();
  EXPECT_FALSE(Rig::account().current());
  // Text that cannot be decoded gives no current account, yet it stays in the preferences as it
  // was. Reading must not erase what it does not understand.
  EXPECT_EQ(rig.defaults.string("VXMTelvarinAccount"), "{not json");
  EXPECT_EQ(Rig::account().problemText(429), "Too many attempts. Please try again in a few minutes.");
  EXPECT_EQ(Rig::account().problemText(500), "Something went wrong. Please try again later.");
}

// Three sign-ins follow one another on the same account, and each relies on what the one before
// left behind, so their order matters.
TEST(AccountRecords, AdoptingASignIn) {
  Rig rig;
  auto& account = Rig::account();
  // The server's name has spaces round it and its e-mail is a single blank. The name is stored
  // trimmed, as "Ada", and the blank e-mail counts as not given, so the address from the sign-in
  // itself stays.
  vxm::account::ServerAccount server{"acc_1", std::string("  Ada  "), std::string(" "), false, std::string("apple"), {}, {}};
  Account first = modelTestRecord(Provider::apple, "u1");
  first.email = "ada@relay.example";
  rig.fake.setAccount("Ada", {"apple"});
  auto [access, refresh] = rig.fake.issueSession();
  account.adoptSignIn({first, server, std::pair{access, refresh}, std::string("https://x.example/m")});
  ASSERT_TRUE(account.current());
  // The record at once; the session once the key store kept it.
  EXPECT_TRUE(account.isWaitingForKeyStore());
  // While the save is under way it is not yet known whether the session will last, so the account
  // does not ask for a new sign-in.
  EXPECT_FALSE(account.needsSignInAgain());
  // The checks on the session and the link have to wait for this, since the key store is written
  // after adoptSignIn() has returned.
  ASSERT_TRUE(Rig::waitFor([&] { return !account.isWaitingForKeyStore(); }));
  EXPECT_EQ(account.current()->displayName, "Ada");
  EXPECT_EQ(account.current()->email, "ada@relay.example");  // a blank server e-mail does not replace it
  EXPECT_FALSE(account.current()->relay);                     // false is stored as absent
  EXPECT_EQ(account.current()->accountID, "acc_1");
  EXPECT_TRUE(account.isSignedIn());
  EXPECT_TRUE(account.hasManageLink());
  EXPECT_EQ(rig.item(SessionItem::refreshToken), refresh);
  EXPECT_TRUE(rig.logged("signed in with apple — server account, session in the Keychain, account link in the Keychain"));
  rig.settle();

  // The same Apple user again, without name or e-mail: the earlier ones stay, and so does the link.
  account.adoptSignIn({modelTestRecord(Provider::apple, "u1"), std::nullopt, std::nullopt, std::nullopt});
  rig.settle();
  EXPECT_EQ(account.current()->displayName, "Ada");
  EXPECT_EQ(account.current()->accountID, "acc_1");
  EXPECT_TRUE(account.hasManageLink());
  // This sign-in brought no tokens, and the earlier session is not carried over with the name and
  // the link: the stored refresh token is removed and the account asks for a sign-in.
  EXPECT_TRUE(account.needsSignInAgain());
  EXPECT_EQ(rig.item(SessionItem::refreshToken), "");
  // Another provider replaces them and drops the link.
  account.adoptSignIn({modelTestRecord(Provider::google), std::nullopt, std::nullopt, std::nullopt});
  rig.settle();
  EXPECT_FALSE(account.current()->displayName);
  EXPECT_FALSE(account.hasManageLink());
  EXPECT_EQ(rig.item(SessionItem::manageUrl), "");
}

TEST(AccountRecords, ATokenThatCannotBeSavedLeavesARecordWithoutSession) {
  Rig rig;
  // From here on writes to the key store are refused, while the record can still be saved because
  // it lives in the preferences.
  rig.keys.refuseWrites = true;
  Rig::account().adoptSignIn(
      {modelTestRecord(Provider::email), std::nullopt, std::pair{std::string("a"), std::string("r")}, std::nullopt});
  rig.settle();
  // The tokens are dropped but the record stays, so the user sees whose account it is and is asked
  // to sign in again, instead of seeming never to have signed in.
  EXPECT_TRUE(Rig::account().needsSignInAgain());
  EXPECT_TRUE(rig.logged("Keychain — refreshToken not saved (the keyring is locked)"));
  EXPECT_TRUE(rig.fake.requests().empty());
}

TEST(AccountProfile, ReadMergesTheServerAccountAndStoresTheLink) {
  Rig rig;
  rig.signedIn();
  rig.fake.addDevice({"dev-2", "Laptop"});
  Rig::account().loadProfile();
  Rig::account().loadProfile();  // a second ask while one runs sends nothing
  ASSERT_TRUE(Rig::waitFor([] { return Rig::account().profile().has_value(); }));
  rig.settle();
  // Two calls and one request: the second call is dropped, not queued for later.
  EXPECT_EQ(rig.fake.count("GET", "account/me"), 1u);
  EXPECT_EQ(Rig::account().current()->displayName, "Ada Lovelace");
  EXPECT_EQ(Rig::account().current()->accountID, "acc_1");
  EXPECT_TRUE(rig.logged("profile read — 1 apps, 1 devices, email on"));
  // The name from the service is also written to the stored record and not just kept in memory, so
  // it is there after the next reload().
  EXPECT_EQ(nlohmann::json::parse(*rig.defaults.string("VXMTelvarinAccount"))["displayName"], "Ada Lovelace");
  // Without a session nothing is asked.
  Rig signedOut;
  Rig::account().loadProfile();
  // Checked directly after the call, without settling: a call that has no session returns before
  // it marks a read as running.
  EXPECT_FALSE(Rig::account().isLoadingProfile());
  EXPECT_TRUE(signedOut.fake.requests().empty());
}

// No profile has been read before, so a failed read must leave it absent. A reply with status 200
// fails too when its body is not JSON.
TEST(AccountProfile, FailedReadsKeepTheProfile) {
  struct Case {
    const char* name;
    Fault fault;
    const char* line;
  } cases[] = {
      {"5xx", {500, R"({"error":"boom"})"}, "GET /account/me → HTTP 500 (boom)"},
      {"malformed JSON", {200, "{"}, "GET /account/me → HTTP 200 (—)"},
      {"empty body", {200, ""}, "GET /account/me → HTTP 200 (—)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.signedIn();
    rig.fake.setFault("GET", "account/me", c.fault);
    Rig::account().loadProfile();
    rig.settle();
    EXPECT_FALSE(Rig::account().profile());
    // A failed profile read goes to the log but gives the user no problem text, unlike the
    // operations in FailureStatusesGiveTheirTexts.
    EXPECT_FALSE(Rig::account().problem());
    EXPECT_TRUE(rig.logged(c.line)) << c.line;
  }
}

TEST(AccountProfile, AManageLinkMustBeHTTPSWithAHost) {
  Rig rig;
  // A good link is stored first, so that the loop can show a refused link leaving it in place
  // instead of clearing it.
  rig.put(SessionItem::manageUrl, "https://kept.example/m");
  for (const char* link : {"http://x.example/m", "https:///nohost", "ftp://x.example"}) {
    Rig::account().applyProfile(nlohmann::json{{"manageUrl", link}}.dump());
    // The link is written to the key store after applyProfile() returns, so the item can be
    // compared once that work has settled.
    rig.settle();
    EXPECT_EQ(rig.item(SessionItem::manageUrl), "https://kept.example/m") << link;
  }
  Rig::account().applyProfile(R"({"manageUrl":"https://new.example/m"})");
  rig.settle();
  EXPECT_EQ(rig.item(SessionItem::manageUrl), "https://new.example/m");
}

// Unlike loadProfile() and removeDevice(), the preference has no guard against a second call: both
// changes are sent, since dropping the later one would lose the user's last choice.
TEST(AccountOperations, EmailPreferenceSendsOnePatchPerChange) {
  Rig rig;
  rig.signedIn();
  Rig::account().setEmailGeneral(false);
  Rig::account().setEmailGeneral(true);  // does not wait for the first
  rig.settle();
  EXPECT_EQ(rig.fake.count("PATCH", "account/me"), 2u);
  EXPECT_TRUE(rig.logged("PATCH /account/me (email.general) → 200"));
  // No profile read was started here, so the profile comes from the replies to the PATCH requests.
  ASSERT_TRUE(Rig::account().profile());
  // Both went out at once, in either order.
  std::multiset<std::string> bodies;
  for (const auto& seen : rig.fake.requests())
    if (seen.method == "PATCH") bodies.insert(nlohmann::json::parse(seen.body).dump());
  // A multiset ignores the order of arrival but still counts duplicates, so the same body sent
  // twice would fail. Parsing and dumping each body first takes differences in spacing out of the
  // comparison.
  EXPECT_EQ(bodies, (std::multiset<std::string>{R"({"email":{"general":false}})", R"({"email":{"general":true}})"}));
}

TEST(AccountOperations, FailureStatusesGiveTheirTexts) {
  // run starts the operation, method and path say which request gets the fault, and problem and
  // line are what the user and the log should see. An empty line means that the log is not
  // checked.
  struct Case {
    const char* name;
    std::string method, path;
    std::function<void()> run;
    Fault fault;
    std::string problem;
    std::string line;
  };
  const std::string wrong = "Something went wrong. Please try again later.";
  const std::string many = "Too many attempts. Please try again in a few minutes.";
  // The status alone does not decide. A 409 gets its own text just with the code email_blocked,
  // sign-out everywhere takes 204 as a failure, and a deletion answered with 200 fails unless the
  // body says deleted is true.
  std::vector<Case> cases = {
      {"blocked e-mail", "PATCH", "account/me", [] { Rig::account().setEmailGeneral(true); },
       {409, R"({"error":"email_blocked"})"}, "Emails can’t be sent to this address.",
       "PATCH /account/me (email.general) → 409 email_blocked"},
      {"another 409", "PATCH", "account/me", [] { Rig::account().setEmailGeneral(true); }, {409, "x"}, wrong,
       "PATCH /account/me (email.general) → HTTP 409 (—)"},
      {"429 on the preference", "PATCH", "account/me", [] { Rig::account().setEmailGeneral(true); }, {429, "{}"}, many,
       "PATCH /account/me (email.general) → HTTP 429 (—)"},
      {"429 on a removal", "DELETE", "account/devices/", [] { Rig::account().removeDevice("dev-2"); }, {429, "{}"}, many,
       "DELETE /account/devices/… → HTTP 429 (—)"},
      {"signout-all 204", "POST", "account/session/signout-all", [] { Rig::account().signOutAll(); }, {204, ""}, wrong,
       "POST /account/session/signout-all → HTTP 204 (—)"},
      {"signout-all 429", "POST", "account/session/signout-all", [] { Rig::account().signOutAll(); }, {429, "{}"}, many,
       "POST /account/session/signout-all → HTTP 429 (—)"},
      {"deleted false", "DELETE", "account", [] { Rig::account().deleteAccount(); }, {200, R"({"deleted":false})"}, wrong,
       "DELETE /account → HTTP 200 (—)"},
      {"deleted missing", "DELETE", "account", [] { Rig::account().deleteAccount(); }, {200, "{}"}, wrong,
       "DELETE /account → HTTP 200 (—)"},
      {"delete 429", "DELETE", "account", [] { Rig::account().deleteAccount(); }, {429, "{}"}, many,
       "DELETE /account → HTTP 429 (—)"},
      {"no connection", "POST", "account/session/signout-all", [] { Rig::account().signOutAll(); },
       {0, {}, std::chrono::milliseconds(0), 0}, "Can’t reach the server. Check your connection and try again.", ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.signedIn();
    rig.fake.addDevice({"dev-2", "Laptop"});
    // A fault to be used zero times marks the case without a connection: the service address is
    // pointed at a local port where no service is expected, instead of planting a reply.
    if (c.fault.times == 0)
      rig.defaults.set_string("VXMAccountServiceURL", "http://127.0.0.1:1");
    else
      rig.fake.setFault(c.method, c.path, c.fault);
    c.run();
    // The operation has to count as running from the moment of the call, before any reply, and not
    // from when its request goes out.
    EXPECT_TRUE(Rig::account().isWorking());
    // The reply is handled on the main queue: read only once it has been.
    ASSERT_TRUE(rig.settle()) << "no reply handled";
    EXPECT_EQ(Rig::account().problem().value_or(""), c.problem);
    // A refused sign-out everywhere or deletion must not forget the account, or this computer
    // would lose a session that the service still honours.
    EXPECT_TRUE(Rig::account().isSignedIn());
    if (!c.line.empty()) {
      EXPECT_TRUE(rig.logged(c.line)) << c.line;
    }
  }
}

TEST(AccountOperations, DeviceRemoval) {
  Rig rig;
  rig.signedIn();
  rig.fake.addDevice({"dev-2", "Laptop"});
  rig.fake.addDevice({"dev-3", "Tablet", "quirnel", "ios"});
  Rig::account().loadProfile();
  rig.settle();
  // The two devices added above are all there is: the fake does not list this computer by itself.
  ASSERT_EQ(Rig::account().profile()->devices.size(), 2u);
  Rig::account().removeDevice("dev-2");
  Rig::account().removeDevice("dev-3");  // guarded while the first runs
  rig.settle();
  // dev-3 is still there because its removal was asked for while that of dev-2 ran. Such a call is
  // dropped, not held back until the first ends.
  EXPECT_EQ(rig.fake.deviceIds(), std::vector<std::string>{"dev-3"});
  EXPECT_TRUE(rig.logged("DELETE /account/devices/… → HTTP 200"));
  // The log shows "…" in place of the id, and the whole log is searched so that no other line
  // gives it away.
  for (const std::string& line : rig.log()) EXPECT_EQ(line.find("dev-2"), std::string::npos);
  // An id the service does not know counts as removed.
  Rig::account().removeDevice("gone");
  rig.settle();
  EXPECT_TRUE(rig.logged("DELETE /account/devices/… → HTTP 404 (not_found)"));
  EXPECT_TRUE(Rig::account().isSignedIn());
  // This computer's id in another case signs this computer out, without a profile read.
  const std::size_t reads = rig.fake.count("GET", "account/me");
  Rig::account().removeDevice(QString::fromStdString(vxm::account::currentDeviceID()).toUpper().toStdString());
  rig.settle();
  EXPECT_FALSE(Rig::account().current());
  // Signing out by removing this computer is the user's own act, so it must not look like a
  // session that the service ended.
  EXPECT_FALSE(Rig::account().sessionEnded());
  EXPECT_EQ(rig.fake.count("GET", "account/me"), reads);
}

TEST(AccountOperations, SignOutForgetsWhateverTheAnswer) {
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    bool noService;
    const char* line;
  } cases[] = {
      {"200", std::nullopt, false, "POST /account/session/signout → HTTP 200"},
      {"500", Fault{500, "{}"}, false, "POST /account/session/signout → HTTP 500"},
      {"no answer", std::nullopt, true, "sign out — no answer from the service, forgotten anyway"},
  };
  // The outcome is the same in all three cases and the log line alone tells them apart. Keeping
  // the account after a 500 or no answer would leave the user unable to sign out while the service
  // is down.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.signedIn();
    if (c.fault) rig.fake.setFault("POST", "account/session/signout", *c.fault);
    if (c.noService) rig.defaults.set_string("VXMAccountServiceURL", "http://127.0.0.1:1");
    Rig::account().signOut();
    rig.settle();
    EXPECT_FALSE(Rig::account().current());
    EXPECT_FALSE(Rig::account().hasSession());
    // The record is gone from the preferences as well, so a later reload() cannot bring the
    // account back.
    EXPECT_FALSE(rig.defaults.contains("VXMTelvarinAccount"));
    EXPECT_EQ(rig.item(SessionItem::refreshToken), "");
    EXPECT_TRUE(rig.logged(c.line));
    EXPECT_TRUE(rig.logged("sign out — account and session forgotten on this Mac"));
  }
}

TEST(AccountOperations, SignOutWithoutSessionSendsNothing) {
  Rig rig;
  rig.defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(modelTestRecord(Provider::email)));
  Rig::account().reload();
  Rig::account().signOut();
  // No settle() comes before this: with no session there is no reply to wait for, and the record
  // is forgotten within the call itself.
  EXPECT_FALSE(Rig::account().current());
  EXPECT_TRUE(rig.logged("sign out (no session) — account forgotten on this Mac"));
  EXPECT_TRUE(rig.fake.requests().empty());
}

TEST(AccountOperations, SignOutWhileTheServiceRevokesForgetsOnce) {
  Rig rig;
  rig.signedIn();
  rig.fake.revokeAll();
  // This text cannot be read as a token, so the sign-out has to refresh before it can send its own
  // request, and the refresh finds the session revoked. The service's ending and the user's
  // sign-out then meet in one call.
  rig.put(SessionItem::accessToken, "expired");
  Rig::account().signOut();
  rig.settle();
  EXPECT_FALSE(Rig::account().current());
  // The user asked to sign out, so no notice of an ended session may remain, although the log
  // below shows that the service's ending was noticed too.
  EXPECT_FALSE(Rig::account().sessionEnded());
  EXPECT_TRUE(rig.logged("session ended by the service — sign in again"));
  EXPECT_TRUE(rig.logged("sign out — no answer from the service, forgotten anyway"));
}

TEST(AccountOperations, EndingRequestsAcceptedForgetTheAccount) {
  // Both operations end the session at the service, and when accepted both clear the local state
  // without a further sign-out request being needed.
  for (bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "delete" : "signout-all");
    Rig rig;
    rig.signedIn();
    if (deleting)
      Rig::account().deleteAccount();
    else
      Rig::account().signOutAll();
    rig.settle();
    EXPECT_FALSE(Rig::account().current());
    EXPECT_TRUE(rig.logged(deleting ? "DELETE /account → 200 — account deleted, local state cleared"
                                    : "POST /account/session/signout-all → 200 — signed out of all devices, local state cleared"));
  }
}

TEST(AccountOperations, ManagePage) {
  Rig rig;
  rig.signedIn();
  // No stored link: the fallback opens (once the key store said so), nothing is sent.
  Rig::account().openManagePage(std::string("https://fallback.example/p"));
  rig.settle();
  EXPECT_EQ(rig.opened, std::vector<std::string>{"https://fallback.example/p"});
  EXPECT_FALSE(Rig::account().hasManageLink());
  EXPECT_TRUE(rig.fake.requests().empty());

  // The link leads to the fake service, so that the check made before opening it can be answered
  // and counted.
  const std::string link = rig.fake.base() + "/manage/1";
  struct Case {
    const char* name;
    bool gone;
    std::optional<std::string> fallback;
    std::vector<std::string> opened;
  } cases[] = {
      {"200", false, std::nullopt, {link}},
      {"410 with a fallback", true, "https://fallback.example/p", {"https://fallback.example/p"}},
      {"410 without any", true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one rig. What was opened has to be cleared and the link stored again,
    // because a case with 410 removes it.
    rig.opened.clear();
    rig.put(SessionItem::manageUrl, link);
    rig.fake.setManageGone(c.gone);
    Rig::account().openManagePage(c.fallback);
    Rig::account().openManagePage(c.fallback);  // nothing while the check runs
    rig.settle();
    EXPECT_EQ(rig.opened, c.opened);
    // A link answered with 410 is removed from the key store, so the next attempt goes straight to
    // the fallback. A link that still works is kept.
    EXPECT_EQ(rig.item(SessionItem::manageUrl).empty(), c.gone);
    // The log is shared as well, so the 200 case, which expects no such line, has to come before
    // the cases that write it.
    EXPECT_EQ(rig.logged("manageUrl revoked"), c.gone);
  }
  // Six calls in three cases give three requests. The opening without a stored link, at the top,
  // added none.
  EXPECT_EQ(rig.fake.count("HEAD", "manage/1"), 3u);
}

// The manage page's link is read (and, revoked, removed) off the main
// thread: while a stalled keyring holds the reading the main queue turns, the
// page is being opened (a second ask does nothing), and once the keyring
// answers the page opens as before.
TEST(AccountOperations, ManagePageWaitsForAStalledKeyStoreOffTheMainThread) {
  Rig rig;
  rig.signedIn();
  const std::string link = rig.fake.base() + "/manage/1";
  const struct {
    const char* name;
    bool gone;
    std::vector<std::string> opened;
  } cases[] = {{"200", false, {link}}, {"410", true, {"https://fallback.example/p"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.opened.clear();
    rig.put(SessionItem::manageUrl, link);
    rig.fake.setManageGone(c.gone);
    // It wraps the rig's own store and is put in place after the items are prepared, so the
    // preparation is not held up. Whatever the account asks of it then waits until open().
    vxmtest::StalledKeyStore stalled(rig.keys);
    vxm::account::setAccountKeyStore(&stalled);
    vxmtest::TurnsWhileHeld turns(stalled);
    Rig::account().openManagePage(std::string("https://fallback.example/p"));
    // Several turns have to pass while the store is still held. If the account read the link on
    // the main thread, the queue would stand still and the count could not rise.
    EXPECT_TRUE(Rig::waitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
    EXPECT_TRUE(Rig::account().isOpeningManagePage());
    Rig::account().openManagePage(std::string("https://fallback.example/p"));
    // Two calls and one question to the store: the second call stops before it gets there.
    EXPECT_EQ(stalled.asked(), 1);
    EXPECT_TRUE(rig.opened.empty());
    stalled.open();
    EXPECT_TRUE(rig.settle());
    EXPECT_EQ(rig.opened, c.opened);
    // This covers the whole run, including the removal of the revoked link in the 410 case, and
    // not just the first reading.
    EXPECT_EQ(stalled.askedOnMain(), 0);
    EXPECT_EQ(rig.item(SessionItem::manageUrl).empty(), c.gone);
    // The account must be given the rig's store back before the stalled one is destroyed at the
    // end of this pass, or it would be left with a dangling pointer.
    vxm::account::setAccountKeyStore(&rig.keys);
  }
}

// Which of the profile's devices is this computer is told by the device id
// the key store holds, read with the request on its worker: the reply lands
// on the main thread, which asks the key store nothing (for a profile read
// and for the removal of this computer's own device, which signs it out).
TEST(AccountOperations, ThisComputerAmongTheDevicesIsToldWithoutTheKeyStoreOnTheMainThread) {
  const std::string mine = "0f0e0d0c-0b0a-4908-8706-050403020100";
  const struct {
    const char* name;
    bool removing;
  } cases[] = {{"profile read", false}, {"removal of this computer", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.signedIn();
    rig.put(SessionItem::deviceID, mine);
    rig.fake.addDevice({"dev-2", "Laptop"});
    // The service lists the id in capitals while the key store holds it in small letters, so the
    // match must not depend on case.
    rig.fake.addDevice({QString::fromStdString(mine).toUpper().toStdString(), "This one"});
    // The removal starts from a loaded profile, and loading it has already read the device id.
    // Without the reset the remembered id would be used and the stalled store might not be asked
    // at all.
    if (c.removing) {
      Rig::account().loadProfile();
      ASSERT_TRUE(rig.settle());
      vxm::account::resetCurrentDeviceIDForTesting();  // the id is read again for the removal
    }
    vxmtest::StalledKeyStore stalled(rig.keys);
    vxm::account::setAccountKeyStore(&stalled);
    vxmtest::TurnsWhileHeld turns(stalled);
    if (c.removing)
      Rig::account().removeDevice(mine);
    else
      Rig::account().loadProfile();
    EXPECT_TRUE(Rig::waitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
    stalled.open();
    EXPECT_TRUE(rig.settle());
    EXPECT_EQ(stalled.askedOnMain(), 0) << "the main thread asked the key store";
    if (c.removing) {
      EXPECT_FALSE(Rig::account().current());
    } else {
      ASSERT_TRUE(Rig::account().profile());
      const auto& devices = Rig::account().profile()->devices;
      ASSERT_EQ(devices.size(), 2u);
      // The devices keep the order in which they were added, so the first is the laptop and the
      // second is this computer.
      EXPECT_FALSE(devices[0].current);
      EXPECT_TRUE(devices[1].current);
    }
    vxm::account::setAccountKeyStore(&rig.keys);
  }
}

// A sign-out's removals and a sign-in's tokens go to the key store off the
// main thread: while a stalled keyring holds them the main queue turns (the
// sign-out has forgotten the account at once; the sign-in is neither signed
// in nor "sign in again"), and once it answers the items are as before.
TEST(AccountOperations, SignOutAndSignInWaitForAStalledKeyStoreOffTheMainThread) {
  const struct {
    const char* name;
    bool signingIn;
  } cases[] = {{"sign-out without session", false}, {"sign-in", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // It stays a pair of empty texts for the sign-out, so the check of the refresh token below
    // fits both cases: the issued token after a sign-in, nothing after a sign-out.
    std::pair<std::string, std::string> session;
    if (c.signingIn) {
      session = rig.fake.issueSession();
    } else {
      // A stored link gives the sign-out something to remove. The sign-in brings no link, so both
      // cases end without one.
      rig.put(SessionItem::manageUrl, "https://x.example/m");
      rig.defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(modelTestRecord(Provider::email)));
      Rig::account().reload();
    }
    vxmtest::StalledKeyStore stalled(rig.keys);
    vxm::account::setAccountKeyStore(&stalled);
    vxmtest::TurnsWhileHeld turns(stalled);
    if (c.signingIn)
      Rig::account().adoptSignIn({modelTestRecord(Provider::email), std::nullopt, session, std::nullopt});
    else
      Rig::account().signOut();
    EXPECT_TRUE(Rig::waitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
    EXPECT_TRUE(Rig::account().isWaitingForKeyStore());
    // The record changes at once in both directions: gone after the sign-out, there after the
    // sign-in. What waits for the store is the items alone.
    EXPECT_EQ(Rig::account().current().has_value(), c.signingIn);
    EXPECT_FALSE(Rig::account().isSignedIn());
    EXPECT_FALSE(Rig::account().needsSignInAgain());
    stalled.open();
    EXPECT_TRUE(rig.settle());
    EXPECT_EQ(stalled.askedOnMain(), 0);
    EXPECT_EQ(Rig::account().isSignedIn(), c.signingIn);
    EXPECT_EQ(rig.item(SessionItem::refreshToken), session.second);
    EXPECT_EQ(rig.item(SessionItem::manageUrl), "");
    vxm::account::setAccountKeyStore(&rig.keys);
  }
}

}  // namespace
