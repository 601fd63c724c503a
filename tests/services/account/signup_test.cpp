/*
 * Drives the account sign-up card and the account session behind it against an in-process fake
 * service, covering configuration, e-mail codes, Apple credentials and browser sign-in. A Rig
 * supplies the fake service, key store, defaults and captured log, while the card and the account
 * are reached through static accessors, so state can outlive one rig and has to be reset where a
 * test changes it. Most calls start work that finishes later: a test makes the call, pumps events
 * with waitFor until a phase or value appears, then checks the recorded requests, log lines and
 * stored items. AppleRig and WebRig extend the rig with a configuration that is already read,
 * because a provider has to be available before its sign-in will start.
 */
#include <gtest/gtest.h>

// The packaged library is built with these; its header must see the same.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>

#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "tests/services/account/account_rig.h"
#include "tests/support/held_key_store.h"

namespace {

using account_rig::Rig;
using vxm::account::Phase;
using vxm::account::Provider;
using vxm::account::SessionItem;
using Fault = vxm::testing::AccountFake::Fault;

// ---- configuration ----

TEST(AccountCard, AvailabilityFollowsTheFirstSourceThatSays) {
  // Sources are asked per method, not as a whole. In the fourth row accountMethods.web answers
  // false for Google and beats webMethods, but says nothing of Microsoft, so webMethods decides
  // that one and it is true. The fifth row shows accountMethods.apple false winning over
  // nativeMethods even when native Apple is forced. The last two rows differ in the forced flag
  // alone: when native Apple is available the web Apple button goes away, otherwise web Apple
  // takes its place.
  struct Case {
    const char* config;
    bool forced;
    bool native, webApple, google, microsoft;
  } cases[] = {
      {"{}", false, false, false, false, false},
      {R"({"accountMethods":{"email":true}})", false, false, false, false, false},
      {R"({"accountMethods":{},"webMethods":{"apple":true,"google":true}})", false, false, true, true, false},
      {R"({"accountMethods":{"web":{"google":false}},"webMethods":{"google":true,"microsoft":true}})", false, false,
       false, false, true},
      {R"({"accountMethods":{"apple":false},"nativeMethods":{"apple":true}})", true, false, false, false, false},
      {R"({"nativeMethods":{"apple":true},"webMethods":{"apple":true}})", true, true, false, false, false},
      {R"({"nativeMethods":{"apple":true},"webMethods":{"apple":true}})", false, false, true, false, false},
  };
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    vxm::account::VXMNewsletterSignup::forceNativeAppleAllowed(c.forced);
    rig.fake.setConfig(c.config);
    // The rig is shared by all rows and a configuration that has been read is kept, so without
    // this reset requestConfig would leave the first row's answer in place.
    Rig::signup().resetForTesting();
    Rig::signup().requestConfig();
    ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().config().has_value(); }));
    EXPECT_EQ(Rig::signup().nativeAppleAvailable(), c.native);
    EXPECT_EQ(Rig::signup().webAppleAvailable(), c.webApple);
    EXPECT_EQ(Rig::signup().webGoogleAvailable(), c.google);
    EXPECT_EQ(Rig::signup().webMicrosoftAvailable(), c.microsoft);
  }
  // The forced flag is static and would carry over into later tests. The log line checked next
  // belongs to the last row, the one where web Apple alone is available.
  vxm::account::VXMNewsletterSignup::forceNativeAppleAllowed(false);
  EXPECT_TRUE(rig.logged("/config read (native Apple no, web Apple yes, web Google no, web Microsoft no, accounts v1 no)"));
}

TEST(AccountCard, ConfigIsReadOncePerProcessAndAgainAfterAFailure) {
  Rig rig;
  // A 200 reply whose privacyUrl is a number counts as a failed read, just like a lost connection,
  // and leaves config() empty so that the next trigger tries again.
  rig.fake.setFault("GET", "config", Fault{200, R"({"privacyUrl":5})"});
  Rig::signup().requestConfig();
  ASSERT_TRUE(Rig::waitFor([&] { return rig.loggedPart("/config unreachable — "); }));
  EXPECT_FALSE(Rig::signup().config());
  rig.fake.setFault("GET", "config", Fault{503, ""});
  // Showing the card also triggers a read when no configuration is held yet, so this sends the
  // second request.
  Rig::signup().noteCardShown();
  ASSERT_TRUE(Rig::waitFor([&] { return rig.logged("/config → HTTP 503, the app's own texts stay"); }));
  Rig::signup().requestConfig();
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().config().has_value(); }));
  Rig::signup().requestConfig();
  Rig::signup().openAccountPage();
  rig.settle();
  // The three requests are the malformed 200, the 503 and the good reply. The later requestConfig
  // and openAccountPage calls find a configuration and add none. Settling first gives a stray
  // fourth request time to show up in the count.
  EXPECT_EQ(rig.fake.count("GET", "config"), 3u);
  for (const auto& seen : rig.fake.requests()) EXPECT_EQ(seen.authorization, "");
}

TEST(AccountCard, WithoutAServiceNothingLeavesTheMachine) {
  Rig rig(false);
  Rig::signup().requestConfig();
  Rig::signup().startEmailSignIn("ada@example.com");
  Rig::signup().openAccountPage();
  // There is no event to wait for when nothing should happen, so the test lets the event loop run
  // for a fixed time before it looks for requests.
  QTest::qWait(100);
  EXPECT_TRUE(rig.fake.requests().empty());
  EXPECT_EQ(Rig::signup().phase(), Phase::idle);
}

TEST(AccountCard, AddressesAndTheDefaultAccountPage) {
  Rig rig;
  // An accountUrl that doesn't parse is passed over and preferencesUrl is used in its place. With
  // an empty configuration, as in the second half, the page is built from the service's base
  // address.
  rig.fake.setConfig(R"({"accountUrl":"::not a url","preferencesUrl":"https://x.example/prefs","privacyUrl":"https://x.example/p"})");
  Rig::signup().requestConfig();
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().config().has_value(); }));
  EXPECT_EQ(Rig::signup().accountURL(), "https://x.example/prefs");
  EXPECT_EQ(Rig::signup().privacyURL(), "https://x.example/p");
  Rig::signup().resetForTesting();
  rig.fake.setConfig("{}");
  Rig::signup().openAccountPage();
  rig.settle();  // the key store's answer: no manage link
  EXPECT_EQ(rig.opened, std::vector<std::string>{rig.fake.base() + "/preferences?view=account"});
}

TEST(AccountCard, ShowingRules) {
  Rig rig;
  auto& card = Rig::signup();
  EXPECT_TRUE(card.visibleThisShowing());
  card.prepareForShowing(false);
  card.noteCardShown();
  // The second call within one showing must not log again; the count of exactly one below depends
  // on it.
  card.noteCardShown();
  card.dismissCard();
  EXPECT_EQ(rig.defaults.boolean("VXMNewsletterCardDismissed"), true);
  card.prepareForShowing(false);
  EXPECT_FALSE(card.visibleThisShowing());
  // Passing true is the explicit reveal from the Help menu: it brings back a dismissed card for
  // this showing and changes the wording of the log line. The count of plain lines compares whole
  // strings, so the Help variant isn't included.
  card.prepareForShowing(true);
  EXPECT_TRUE(card.visibleThisShowing());
  card.noteCardShown();
  const auto lines = rig.log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "account card shown"), 1);
  EXPECT_TRUE(rig.logged("account card shown (Help ▸ vxm Account…)"));
  // An error survives an ordinary showing of an undismissed card, not a revealed one.
  rig.defaults.remove("VXMNewsletterCardDismissed");
  // An address that fails the check is refused before any request is made, which is why the phase
  // can be read without waiting.
  card.startEmailSignIn("no at sign");
  card.prepareForShowing(false);
  EXPECT_EQ(card.phase(), Phase::invalidEmail);
  card.prepareForShowing(true);
  EXPECT_EQ(card.phase(), Phase::idle);
}

// ---- e-mail ----

TEST(AccountEmail, AddressCheck) {
  const std::string local(64, 'a');
  // The suffix "@example.com" is 12 characters, so n - 12 letters in front give a total of exactly
  // n. withLength(254) is 242 letters plus the suffix, the longest address accepted; one more
  // letter is refused.
  auto withLength = [](std::size_t n) { return std::string(n - 12, 'a') + "@example.com"; };
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"ada@example.com", true},      {"  ada@example.com\n", true}, {"ada @example.com", false},
      {"ada@exa\tmple.com", false},    {"a@b@example.com", false},   {"@example.com", false},
      {"ada@example", false},          {"ada@.example.com", false},  {"ada@example.com.", false},
      {withLength(254), true},         {withLength(255), false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(vxm::account::isPlausibleEmail(c.text), c.ok) << c.text;
}

TEST(AccountEmail, CodeNumerals) {
  // Digits are kept in the script they were typed in, not converted to ASCII: the Arabic-Indic row
  // comes back unchanged. Letters, spaces and hyphens are dropped, so "12a3b4" becomes "1234",
  // which is then too short to be a code.
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {{"123 456", "123456"}, {"123-456", "123456"}, {"12a3b4", "1234"}, {"١٢٣٤٥٦", "١٢٣٤٥٦"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(vxm::account::codeNumerals(c.typed), c.kept) << c.typed;
}

// A sign-in's device description reads (the first time, writes) the device
// id in the key store on the request's worker: while a stalled keyring holds
// it the main queue turns and the card is sending; once it answers the code
// is asked for with the id it kept.
TEST(AccountEmail, TheDeviceIdIsReadOffTheMainThread) {
  Rig rig;
  vxmtest::StalledKeyStore stalled(rig.keys);
  vxm::account::setAccountKeyStore(&stalled);
  vxmtest::TurnsWhileHeld turns(stalled);
  Rig::signup().startEmailSignIn("ada@example.com");
  // Three turns of the main loop while the key store is still held show that the sign-in call
  // returned and left the wait to another thread. The 2000 ms limit turns a blocked main thread
  // into a failure.
  EXPECT_TRUE(Rig::waitFor([&] { return turns.count() >= 3; }, 2000)) << "the main thread waited";
  EXPECT_EQ(Rig::signup().phase(), Phase::sending);
  stalled.open();
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::codeSent; }));
  EXPECT_EQ(stalled.askedOnMain(), 0);
  const auto start = nlohmann::json::parse(rig.fake.requests().back().body);
  EXPECT_EQ(start["device"]["id"], rig.item(SessionItem::deviceID));
  EXPECT_FALSE(rig.item(SessionItem::deviceID).empty());
  // The stalled store is a local and is destroyed before the rig, so the account code has to be
  // pointed back at the rig's own store before this scope ends.
  vxm::account::setAccountKeyStore(&rig.keys);
}

TEST(AccountEmail, TheRoadFromAddressToSignedIn) {
  Rig rig;
  auto& card = Rig::signup();
  card.startEmailSignIn("  ada@example.com ");
  card.startEmailSignIn("ada@example.com");  // nothing while sending
  ASSERT_TRUE(Rig::waitFor([&] { return card.phase() == Phase::codeSent; }));
  EXPECT_EQ(rig.fake.count("POST", "account/signin/email/start"), 1u);
  EXPECT_TRUE(card.isAwaitingCode());
  EXPECT_EQ(*card.statusMessage(), "We emailed you a code. Enter it here.");
  const auto start = nlohmann::json::parse(rig.fake.requests().back().body);
  EXPECT_EQ(start["email"], "ada@example.com");
  EXPECT_EQ(start["device"]["platform"], "linux");
  const std::string code = *rig.fake.mailboxCode("ada@example.com");

  // Codes of five and seven digits are refused on the spot, hence no wait here and a verify count
  // of zero afterwards. A request spent on them would be one the service has to refuse.
  for (const char* wrong : {"12345", "1234567"}) {
    card.verifyEmailCode(wrong);
    EXPECT_EQ(card.phase(), Phase::invalidCode) << wrong;
  }
  EXPECT_EQ(rig.fake.count("POST", "account/signin/email/verify"), 0u);
  // Picks a six-digit code that is certain to differ from the mailed one, even if that happens to
  // be 000000. The phase is already invalidCode from the loop above, so the HTTP 400 log line is
  // what proves that the service was asked this time.
  card.verifyEmailCode(code == "000000" ? "111111" : "000000");
  ASSERT_TRUE(Rig::waitFor([&] { return card.phase() == Phase::invalidCode; }));
  EXPECT_TRUE(card.isAwaitingCode());
  EXPECT_TRUE(rig.logged("email/verify → HTTP 400 (invalid_code)"));
  // A refused code leaves the right one valid: typed with spaces and a hyphen.
  card.verifyEmailCode(code.substr(0, 3) + " - " + code.substr(3));
  // Waits for the profile, not just for the signedIn phase, because the display label checked
  // below is the person's name and not the address.
  ASSERT_TRUE(Rig::waitFor([] { return Rig::account().profile().has_value(); }));
  EXPECT_EQ(card.phase(), Phase::signedIn);
  EXPECT_FALSE(card.isAwaitingCode());
  const auto seen = rig.fake.requests();
  // Searches from the end because the refused code left an earlier verify request in the list, and
  // the last request overall need not be a verify. The body must hold the bare digits: a code
  // typed as "123 - 456" is sent as "123456".
  const auto verify = std::find_if(seen.rbegin(), seen.rend(), [](const auto& r) { return r.path == "account/signin/email/verify"; });
  ASSERT_NE(verify, seen.rend());
  EXPECT_EQ(nlohmann::json::parse(verify->body)["code"], code);
  EXPECT_EQ(rig.defaults.boolean("VXMNewsletterCardDismissed"), true);
  EXPECT_TRUE(Rig::account().isSignedIn());
  EXPECT_EQ(Rig::account().current()->email, "ada@example.com");
  EXPECT_EQ(Rig::account().displayLabel(), "Ada Lovelace");
  EXPECT_FALSE(rig.item(SessionItem::accessToken).empty());
  EXPECT_TRUE(rig.logged("email/verify → 200, signed in"));
  // No secret reaches the defaults or the log.
  for (const std::string& secret : {rig.item(SessionItem::accessToken), rig.item(SessionItem::refreshToken), code}) {
    // An empty secret would be found at position 0 of every line, so a token missing from the
    // store makes this check fail instead of passing unnoticed.
    for (const std::string& line : rig.log()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    for (const char* key : {"VXMTelvarinAccount"})
      EXPECT_EQ(rig.defaults.string(key).value_or("").find(secret), std::string::npos);
  }
}

TEST(AccountEmail, VerifyWithoutAPendingAddressDoesNothing) {
  Rig rig;
  Rig::signup().verifyEmailCode("123456");
  EXPECT_EQ(Rig::signup().phase(), Phase::idle);
  EXPECT_TRUE(rig.fake.requests().empty());
}

TEST(AccountEmail, RefusedRepliesMapToPhases) {
  // For a 400 the error word in the body picks the phase; for the other statuses here the status
  // itself does. The dash in the log line stands for a reply with no readable error word, whether
  // the body is empty, "{}" or the broken "{". The CLIENT BUG prefix marks replies that blame the
  // request itself, such as invalid_json, 403, 413 and 415, and the user sees these as a plain
  // service error.
  struct Case {
    int status;
    const char* body;
    Phase phase;
    std::string line;
  } cases[] = {
      {400, R"({"error":"invalid_email"})", Phase::invalidEmail, "email/start → HTTP 400 (invalid_email)"},
      {400, R"({"error":"email_not_verified"})", Phase::invalidEmail, "email/start → HTTP 400 (email_not_verified)"},
      {400, R"({"error":"invalid_code"})", Phase::invalidCode, "email/start → HTTP 400 (invalid_code)"},
      {400, R"({"error":"expired"})", Phase::invalidCode, "email/start → HTTP 400 (expired)"},
      {400, R"({"error":"too_many_attempts"})", Phase::rateLimited, "email/start → HTTP 400 (too_many_attempts)"},
      {400, R"({"error":"invalid_token"})", Phase::signInAgain, "email/start → HTTP 400 (invalid_token)"},
      {400, R"({"error":"nonce_reused"})", Phase::signInAgain, "email/start → HTTP 400 (nonce_reused)"},
      {400, R"({"error":"invalid_handoff"})", Phase::signInAgain, "email/start → HTTP 400 (invalid_handoff)"},
      {400, R"({"error":"invalid_json"})", Phase::serviceError, "CLIENT BUG — email/start → 400 invalid_json"},
      {400, R"({"error":"invalid_device"})", Phase::serviceError, "CLIENT BUG — email/start → 400 invalid_device"},
      {400, "", Phase::serviceError, "email/start → HTTP 400 (—)"},
      {403, "{}", Phase::serviceError, "CLIENT BUG — email/start → HTTP 403 (—)"},
      {413, "{}", Phase::serviceError, "CLIENT BUG — email/start → HTTP 413 (—)"},
      {415, "{}", Phase::serviceError, "CLIENT BUG — email/start → HTTP 415 (—)"},
      {429, "{}", Phase::rateLimited, "email/start → HTTP 429 (—)"},
      {501, "{}", Phase::unavailable, "email/start → HTTP 501 (—)"},
      {503, "{}", Phase::unavailable, "email/start → HTTP 503 (—)"},
      {500, "{", Phase::serviceError, "email/start → HTTP 500 (—)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Rig rig;
    rig.fake.setFault("POST", "account/signin/email/start", Fault{c.status, c.body});
    Rig::signup().startEmailSignIn("ada@example.com");
    // This relies on startEmailSignIn entering the sending phase before it returns; otherwise the
    // idle phase would end the wait at once.
    ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() != Phase::sending; }));
    EXPECT_EQ(Rig::signup().phase(), c.phase);
    EXPECT_TRUE(rig.logged(c.line));
    // No code was mailed, so the card must not offer the code field, not even in the rows whose
    // phase is invalidCode.
    EXPECT_FALSE(Rig::signup().isAwaitingCode());
  }
}

TEST(AccountEmail, VerifyRepliesThatAreNotASignIn) {
  // A 200 alone is not a sign-in: the reply needs a session with a refresh token that isn't empty.
  // The network row gives just the start of its log line, since the error text after it varies, so
  // the lines are matched in part.
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    bool noService;
    Phase phase;
    std::string line;
    bool signedIn;
  } cases[] = {
      {"200 without session", Fault{200, R"({"account":{"id":"acc_1"}})"}, false, Phase::serviceError,
       "email/verify → 200 WITHOUT session — service defect, nothing saved", false},
      {"an empty refresh token", Fault{200, R"({"session":{"accessToken":"a","refreshToken":""}})"}, false,
       Phase::serviceError, "email/verify → 200 WITHOUT session — service defect, nothing saved", false},
      {"empty body", Fault{200, ""}, false, Phase::serviceError,
       "email/verify → 200 WITHOUT session — service defect, nothing saved", false},
      {"no connection", std::nullopt, true, Phase::networkError, "email/verify /account/signin/email/verify — network: ",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    Rig::signup().startEmailSignIn("ada@example.com");
    ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::codeSent; }));
    if (c.fault) rig.fake.setFault("POST", "account/signin/email/verify", *c.fault);
    // The address is changed after the code was mailed, so the start request succeeds and the
    // verify request alone meets a dead port.
    if (c.noService) rig.defaults.set_string("VXMAccountServiceURL", "http://127.0.0.1:1");
    Rig::signup().verifyEmailCode(*rig.fake.mailboxCode("ada@example.com"));
    ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() != Phase::sending; }));
    EXPECT_EQ(Rig::signup().phase(), c.phase);
    EXPECT_TRUE(rig.loggedPart(c.line)) << c.line;
    // The pending address survives a failed verify, so the user can try again without asking for
    // another code.
    EXPECT_TRUE(Rig::signup().isAwaitingCode());
    EXPECT_EQ(Rig::account().isSignedIn(), c.signedIn);
    EXPECT_EQ(rig.item(SessionItem::refreshToken), "");
  }
}

TEST(AccountEmail, ASignInWithoutAccountOrHTTPSLinkStillCompletes) {
  Rig rig;
  // The tokens come from the fake itself, so they are ones it has issued, while the reply around
  // them leaves out the account and carries a manage link with plain http. The link is dropped, as
  // hasManageLink shows below, but the sign-in still goes through.
  auto [access, refresh] = rig.fake.issueSession();
  rig.fake.setFault("POST", "account/signin/email/verify",
                    Fault{200, nlohmann::json{{"session", {{"accessToken", access}, {"refreshToken", refresh}}},
                                              {"manageUrl", "http://x.example/m"}}
                                   .dump()});
  Rig::signup().startEmailSignIn("ada@example.com");
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::codeSent; }));
  // Any six digits will do, because the fault set above answers the verify request in place of the
  // real code check.
  Rig::signup().verifyEmailCode("123456");
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::signedIn; }));
  EXPECT_TRUE(rig.logged("email/verify → 200 without account/manageUrl"));
  rig.settle();  // the key store kept the session
  EXPECT_TRUE(Rig::account().isSignedIn());
  EXPECT_FALSE(Rig::account().hasManageLink());
  Rig::signup().useAnotherEmail();
  EXPECT_EQ(Rig::signup().phase(), Phase::idle);
}

// ---- Apple ----

TEST(AccountApple, NonceHashAndDigestStrings) {
  const auto bytes = vxm::account::sha256HexByteStrings("abc");
  // SHA-256 gives 32 bytes, and each becomes two hex digits with its leading zero kept. Joined,
  // they make the 64 characters that sha256HexString returns.
  ASSERT_EQ(bytes.size(), 32u);
  for (const std::string& b : bytes) EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(vxm::account::sha256HexString("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const auto nonce = vxm::account::makeAppleNonce();
  ASSERT_TRUE(nonce);
  EXPECT_EQ(nonce->size(), 64u);
  EXPECT_EQ(nonce->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(AccountApple, OnlyWhenAvailableAndNotSending) {
  Rig rig;
  Rig::signup().startAppleSignIn();
  EXPECT_EQ(Rig::signup().phase(), Phase::idle);
  // The credential does carry a token, but no sign-in was started and so no nonce is pending. That
  // case ends in the same error and the same log line as a missing token, and nothing is sent.
  Rig::signup().appleSignInCompleted({std::string("idt"), {}, {}, {}, "u1", {}});
  EXPECT_EQ(Rig::signup().phase(), Phase::serviceError);  // no nonce pending
  EXPECT_TRUE(rig.logged("Apple — no identityToken in the credential"));
  EXPECT_TRUE(rig.fake.requests().empty());
}

// A rig on which native Apple sign-in can start at once. The constructor waits for the
// configuration because startAppleSignIn does nothing until the method is known to be available,
// and the destructor clears the static flag so that the next test doesn't inherit it.
struct AppleRig : Rig {
  AppleRig() {
    vxm::account::VXMNewsletterSignup::forceNativeAppleAllowed(true);
    fake.setConfig(R"({"nativeMethods":{"apple":true},"webMethods":{"apple":true}})");
    signup().requestConfig();
    waitFor([] { return signup().config().has_value(); });
  }
  ~AppleRig() { vxm::account::VXMNewsletterSignup::forceNativeAppleAllowed(false); }
};

TEST(AccountApple, TheCredentialIsPostedWithTheRawNonce) {
  struct Case {
    const char* name;
    // The values are, in order, the identity token, authorization code, given name, family name,
    // Apple's user id and e-mail address. Absent name parts are left out of the posted object, and
    // with neither part the whole "name" key is omitted.
    vxm::account::AppleCredential credential;
    nlohmann::json nameObject;  // null: no "name"
    bool code;
  } cases[] = {
      {"full name", {std::string("idt"), std::string("ac"), std::string("Ada"), std::string("Lovelace"), "u1", {}},
       {{"givenName", "Ada"}, {"familyName", "Lovelace"}}, true},
      {"family name only", {std::string("idt"), std::string("ac"), {}, std::string("Lovelace"), "u1", {}},
       {{"familyName", "Lovelace"}}, true},
      {"no name, no code", {std::string("idt"), {}, {}, {}, "u1", std::string("a@relay.example")}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppleRig rig;
    Rig::signup().startAppleSignIn();
    ASSERT_EQ(Rig::signup().phase(), Phase::sending);
    // Apple is handed the hash while the service gets the raw nonce, so the service can hash it
    // and compare. The nonce is generated per attempt, so the test hashes the posted value and
    // expects this string.
    const std::string hashed = Rig::signup().appleRequestNonce();
    EXPECT_EQ(hashed.size(), 64u);
    Rig::signup().appleSignInCompleted(c.credential);
    ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::signedIn; }));
    const auto seen = rig.fake.requests();
    const auto post = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.path == "account/signin/apple"; });
    ASSERT_NE(post, seen.end());
    const auto body = nlohmann::json::parse(post->body);
    EXPECT_EQ(vxm::account::sha256HexString(body["nonce"].get<std::string>()), hashed);
    EXPECT_EQ(body["id_token"], "idt");
    EXPECT_EQ(body.contains("authorizationCode"), c.code);
    if (c.nameObject.is_null())
      EXPECT_FALSE(body.contains("name"));
    else
      EXPECT_EQ(body["name"], c.nameObject);
    // Comparing with !c.code checks both directions: the line must appear when the code is missing
    // and must be absent when it is there.
    EXPECT_EQ(rig.logged("Apple — no authorizationCode in the credential (the revocation at deletion will be skipped)"),
              !c.code);
    EXPECT_EQ(Rig::account().current()->appleUserID, "u1");
  }
}

TEST(AccountApple, AServiceWithoutAccountsFallsBackToSubscribing) {
  AppleRig rig;
  rig.fake.setAppleAccounts(false);
  Rig::signup().startAppleSignIn();
  Rig::signup().appleSignInCompleted({std::string("idt"), {}, std::string("Ada"), {}, "u1", {}});
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::subscribed; }));
  EXPECT_EQ(rig.fake.count("POST", "subscribe/apple"), 1u);
  const auto seen = rig.fake.requests();
  // The refused account request is next to last and the fallback to subscribe/apple is last. Both
  // must carry the same nonce, since the identity token is tied to it; the fallback drops the
  // device description and names its source instead.
  const auto first = nlohmann::json::parse(seen[seen.size() - 2].body);
  const auto old = nlohmann::json::parse(seen.back().body);
  EXPECT_EQ(old["nonce"], first["nonce"]);
  EXPECT_EQ(old["name"], "Ada");
  EXPECT_FALSE(old.contains("device"));
  EXPECT_EQ(old["source"], "app");
  rig.settle();  // the key store's answer
  // Subscribing yields no session, so the account asks for a new sign-in although the card counts
  // as done and is dismissed.
  EXPECT_TRUE(Rig::account().needsSignInAgain());
  EXPECT_EQ(rig.defaults.boolean("VXMNewsletterCardDismissed"), true);
  EXPECT_TRUE(rig.logged("/subscribe/apple → 200, signed up (no session)"));
}

TEST(AccountApple, CancelAndErrors) {
  AppleRig rig;
  Rig::signup().startAppleSignIn();
  // Code 1001 is taken as the user cancelling: the card returns to idle without an error and the
  // pending nonce is dropped. Another code, such as 1000 below, is an error and its message is
  // logged.
  Rig::signup().appleSignInFailed(1001, "cancelled");
  EXPECT_EQ(Rig::signup().phase(), Phase::idle);
  EXPECT_TRUE(Rig::signup().appleRequestNonce().empty());
  Rig::signup().startAppleSignIn();
  Rig::signup().appleSignInFailed(1000, "The operation failed");
  EXPECT_EQ(Rig::signup().phase(), Phase::serviceError);
  EXPECT_TRUE(rig.logged("Sign in with Apple — The operation failed"));
}

// ---- web ----

struct FakeWebSession : vxm::account::WebAuthSession {
  // Reports success without opening anything; the test plays the browser and ends the session
  // through the stored finish callback.
  bool start() override { return true; }
};

// Records what the card asks of a web session and lets the test decide how it ends. The factory
// captures this rig, so the destructor has to remove it before the rig goes away. callback()
// returns once the session is no longer running, but a link request may still be under way, so
// callers wait for the phase themselves.
struct WebRig : Rig {
  std::string startURL;
  std::function<void(vxm::account::WebAuthEnd)> finish;
  int made = 0;
  WebRig() {
    fake.setConfig(R"({"webMethods":{"apple":true,"google":true,"microsoft":true}})");
    signup().requestConfig();
    waitFor([] { return signup().config().has_value(); });
    signup().setWebSessionFactory([this](const std::string& url, const std::string& scheme, auto done) {
      EXPECT_EQ(scheme, "quirnel-newsletter");
      startURL = url;
      finish = done;
      ++made;
      return std::make_unique<FakeWebSession>();
    });
  }
  ~WebRig() { signup().setWebSessionFactory({}); }
  void callback(const std::string& query) {
    finish({"quirnel-newsletter://done?" + query, std::nullopt, {}});
    waitFor([] { return !signup().webSessionRunning(); });
  }
};

TEST(AccountWeb, VerifierChallengeAndStartAddress) {
  const auto verifier = vxm::account::makeCodeVerifier();
  ASSERT_TRUE(verifier);
  // 64 bytes in unpadded URL-safe base64 take 86 characters. The challenge is a SHA-256 digest of
  // 32 bytes, which takes 43.
  EXPECT_EQ(verifier->size(), 86u);
  EXPECT_EQ(verifier->find_first_of("+/="), std::string::npos);
  // RFC 7636's example pair.
  EXPECT_EQ(vxm::account::makeCodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_EQ(vxm::account::makeCodeChallenge(*verifier).size(), 43u);

  WebRig rig;
  Rig::signup().startWebSignIn(Provider::google);
  Rig::signup().startWebSignIn(Provider::microsoft);  // one session at a time
  EXPECT_EQ(rig.made, 1);
  const QUrlQuery q(QUrl(QString::fromStdString(rig.startURL)));
  std::vector<std::string> names;
  for (const auto& [name, value] : q.queryItems()) names.push_back(name.toStdString());
  // The comparison covers order as well as names, so adding, dropping or moving a query item in
  // the start address means changing this list.
  EXPECT_EQ(names, (std::vector<std::string>{"provider", "app", "platform", "channel", "appVersion", "locale", "timezone",
                                             "return", "code_challenge", "code_challenge_method"}));
  EXPECT_EQ(q.queryItemValue("provider"), "google");
  EXPECT_EQ(q.queryItemValue("platform"), "linux");
  EXPECT_EQ(q.queryItemValue("return"), "quirnel-newsletter");
  EXPECT_EQ(q.queryItemValue("code_challenge").size(), 43);
  EXPECT_EQ(QUrl(QString::fromStdString(rig.startURL)).path(), "/subscribe/web");
  // An end without a callback address and with code 1 means that the window was closed, which
  // counts as a cancel and not as an error.
  rig.finish({std::nullopt, 1, "closed"});
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::idle; }));
  EXPECT_TRUE(rig.logged("web google → cancelled (window closed)"));
  EXPECT_FALSE(Rig::signup().webSessionRunning());
}

// Success needs exactly ok=1, so ok=true is reported as no_ok, and so is an empty error value. An
// empty handoff counts as none: the user is subscribed without an account, and account/link must
// not be called.
TEST(AccountWeb, CallbacksMapToPhases) {
  struct Case {
    const char* query;
    Phase phase;
    std::string line;
  } cases[] = {
      {"ok=1", Phase::subscribed, "web google → ok without handoff: no account"},
      {"ok=1&handoff=", Phase::subscribed, "web google → ok without handoff: no account"},
      {"ok=true", Phase::serviceError, "web google → error no_ok"},
      {"error=cancelled", Phase::idle, "web google → error cancelled"},
      {"error=rate_limited", Phase::rateLimited, "web google → error rate_limited"},
      {"error=not_configured", Phase::unavailable, "web google → error not_configured"},
      {"error=email_not_verified", Phase::invalidEmail, "web google → error email_not_verified"},
      {"error=invalid_state", Phase::signInAgain, "web google → error invalid_state"},
      {"error=invalid_challenge", Phase::serviceError,
       "web google → error invalid_challenge — CLIENT BUG (code_challenge)"},
      {"error=", Phase::serviceError, "web google → error no_ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    WebRig rig;
    Rig::signup().startWebSignIn(Provider::google);
    rig.callback(c.query);
    ASSERT_TRUE(Rig::waitFor([&] { return Rig::signup().phase() == c.phase; }));
    EXPECT_TRUE(rig.logged(c.line));
    EXPECT_EQ(rig.fake.count("POST", "account/link"), 0u);
  }
}

TEST(AccountWeb, AHandoffLinksTheAccountWithTheSessionsVerifier) {
  WebRig rig;
  Rig::signup().startWebSignIn(Provider::microsoft);
  // The page the session opens hands out a handoff for the challenge.
  httplib::Client client(rig.fake.base());
  // The client already holds the base address, so it is cut off the start address, leaving path
  // and query. Fetching the page stands in for the browser and makes the fake remember the
  // challenge sent with it.
  const std::string path = rig.startURL.substr(rig.fake.base().size());
  auto page = client.Get(path);
  ASSERT_TRUE(page);
  const std::string text = page->body;
  const auto at = text.find("handoff=");
  ASSERT_NE(at, std::string::npos);
  // "handoff=" is 8 characters long and the value runs up to the next single quote. With the key
  // at 100 and the quote at 130, this takes 22 characters from position 108.
  const std::string handoff = text.substr(at + 8, text.find('\'', at) - at - 8);
  // The extra error value shows that ok=1 wins when both are present.
  rig.callback("ok=1&error=ignored&handoff=" + handoff);
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::signedIn; }));
  EXPECT_EQ(rig.fake.count("POST", "account/link"), 1u);
  const auto seen = rig.fake.requests();
  const auto link = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.path == "account/link"; });
  const auto body = nlohmann::json::parse(link->body);
  // The service can match the link request to the session only if the verifier posted here hashes
  // to the challenge from the start address, so one verifier has to be kept from start to link.
  EXPECT_EQ(vxm::account::makeCodeChallenge(body["code_verifier"].get<std::string>()), rig.fake.lastChallenge());
  EXPECT_EQ(Rig::account().current()->provider, Provider::microsoft);
  EXPECT_TRUE(rig.logged("web microsoft /account/link → 200, signed in"));
  // The handoff is single-use: a second link with it is refused as expired.
  Rig::signup().resetForTesting();
  rig.fake.setConfig(R"({"webMethods":{"microsoft":true}})");
  // The reset dropped the configuration, and without reading it again Microsoft would not be
  // available and no second session would start.
  Rig::signup().requestConfig();
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().config().has_value(); }));
  Rig::account().reload();
  Rig::signup().startWebSignIn(Provider::microsoft);
  rig.callback("ok=1&handoff=" + handoff);
  // Here an expired handoff asks for a new sign-in, whereas the same word in an e-mail reply means
  // invalidCode: a handoff can't be typed again.
  ASSERT_TRUE(Rig::waitFor([] { return Rig::signup().phase() == Phase::signInAgain; }));
  EXPECT_TRUE(rig.logged("web microsoft /account/link → 400 expired"));
}

}  // namespace
