/*
 * Checks the session layer under the account: how a request gets a usable access token, when it
 * refreshes, and which answers end the session. Most tests store tokens through a Rig, plan the
 * fake service's replies and send GET account/me, then compare the requests counted, the items
 * left in the key store and the log. The calls block and throw a session error on failure, so they
 * run directly on the test's thread, and the account learns of an ended session later on the main
 * queue. The rest covers the service address, the device id and description, and failures of the
 * key store and the network.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUuid>
#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/services/account/account_rig.h"

namespace {

using account_rig::Rig;
using vxm::account::SessionItem;
using vxm::account::VXMTelvarinSession;
using Kind = vxm::account::VXMTelvarinSessionError::Kind;
using Fault = vxm::testing::AccountFake::Fault;

// If the call throws nothing, the failure is already recorded, and the value returned is there
// just to end the function. A test that expects network therefore still fails. Exceptions of
// another type pass through to the test framework.
Kind sessionTestKind(const std::function<void()>& call) {
  try {
    call();
  } catch (const vxm::account::VXMTelvarinSessionError& e) {
    return e.kind;
  }
  ADD_FAILURE() << "no session error";
  return Kind::network;
}

vxm::account::HTTPReply sessionTestGetMe() {
  return VXMTelvarinSession::shared().authorizedRequest("GET", "account/me", std::nullopt);
}

// The limit lies at 300 seconds left: a token with 301 is sent as it is, one with 300 is refreshed
// first. A token whose expiry cannot be read, including one given as text, is treated like an
// expired one, so a damaged item costs one refresh and not the session.
TEST(AccountSession, TokenExpiryDecidesWhetherToRefreshFirst) {
  struct Case {
    const char* name;
    std::function<std::string(vxm::testing::AccountFake&)> token;
    std::size_t refreshes;
  } cases[] = {
      {"301 s left", [](auto& f) { return f.issueAccessToken(301); }, 0},
      {"300 s left", [](auto& f) { return f.issueAccessToken(300); }, 1},
      {"expired", [](auto& f) { return f.issueAccessToken(-10); }, 1},
      {"two parts", [](auto&) { return std::string("aaa.bbb"); }, 1},
      {"an empty middle", [](auto&) { return std::string("aaa..bbb"); }, 1},
      {"no exp", [](auto&) { return vxm::testing::accountFakeToken(R"({"sub":"acc_1"})"); }, 1},
      {"text exp", [](auto&) { return vxm::testing::accountFakeToken(R"({"exp":"9999999999"})"); }, 1},
      {"not JSON", [](auto&) { return std::string("eyJ.bm90IGpzb24.c2ln"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.signedIn();
    // This replaces the access token alone. The refresh token from signedIn() stays valid, so the
    // request gets its 200 with or without a refresh.
    rig.put(SessionItem::accessToken, c.token(rig.fake));
    EXPECT_EQ(sessionTestGetMe().status, 200);
    EXPECT_EQ(rig.fake.count("POST", "account/session/refresh"), c.refreshes);
  }
}

TEST(AccountSession, ConcurrentCallersShareOneRefresh) {
  Rig rig;
  rig.signedIn();
  rig.put(SessionItem::accessToken, rig.fake.issueAccessToken(-5));
  // Status 0 with a delay slows the real reply down instead of replacing it. The 300 ms keep the
  // first refresh open long enough for the other callers to arrive while it runs.
  rig.fake.setFault("POST", "account/session/refresh", Fault{0, {}, std::chrono::milliseconds(300), 1});
  std::vector<std::future<int>> calls;
  // std::launch::async gives each call its own thread. Run one after another, the later calls
  // would find a fresh token and prove nothing about sharing.
  for (int i = 0; i < 3; ++i) calls.push_back(std::async(std::launch::async, [] { return sessionTestGetMe().status; }));
  for (auto& c : calls) EXPECT_EQ(c.get(), 200);
  EXPECT_EQ(rig.fake.count("POST", "account/session/refresh"), 1u);
  std::set<std::string> bearers;
  for (const auto& seen : rig.fake.requests())
    if (seen.path == "account/me") bearers.insert(seen.authorization);
  // Three requests carry one and the same token, and it is the one stored afterwards, so no caller
  // went on with the expired token.
  EXPECT_EQ(bearers.size(), 1u);
  EXPECT_EQ(*bearers.begin(), "Bearer " + rig.item(SessionItem::accessToken));
}

TEST(AccountSession, UnauthorizedRepliesRefreshRetryOrEnd) {
  // No error means that the request succeeds in the end. The last number in a fault is how often
  // it is given: with 1 the retry gets through (1 refresh, 2 GETs), with 2 the retry meets a 401
  // as well and the session ends. The code session_revoked ends it at once, without a refresh.
  struct Case {
    const char* name;
    Fault fault;
    std::optional<Kind> error;
    std::size_t refreshes, gets;
    const char* line;
  } cases[] = {
      {"session_revoked", {401, R"({"error":"session_revoked"})", {}, 1}, Kind::revoked, 0, 1,
       "GET /account/me → 401 session_revoked"},
      {"another code once", {401, R"({"error":"token_expired"})", {}, 1}, std::nullopt, 1, 2,
       "GET /account/me → 401 token_expired — refresh and retry once"},
      {"a body that is not JSON", {401, "<html>", {}, 1}, std::nullopt, 1, 2,
       "GET /account/me → 401 — — refresh and retry once"},
      {"401 again after the refresh", {401, R"({"error":"nope"})", {}, 2}, Kind::revoked, 1, 2,
       "GET /account/me → 401 nope after the refresh too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.signedIn();
    rig.put(SessionItem::deviceID, "0f0e0d0c-0b0a-4908-8706-050403020100");
    rig.fake.setFault("GET", "account/me", c.fault);
    if (c.error) {
      EXPECT_EQ(sessionTestKind([] { sessionTestGetMe(); }), *c.error);
      EXPECT_EQ(rig.item(SessionItem::refreshToken), "");
      EXPECT_EQ(rig.item(SessionItem::accessToken), "");
      // The device id names this computer and not the session, so it has to outlast the tokens.
      EXPECT_EQ(rig.item(SessionItem::deviceID), "0f0e0d0c-0b0a-4908-8706-050403020100");
      // The account hears of it on the main queue.
      EXPECT_TRUE(Rig::waitFor([] { return Rig::account().sessionEnded(); }));
      EXPECT_FALSE(Rig::account().current());
    } else {
      EXPECT_EQ(sessionTestGetMe().status, 200);
    }
    EXPECT_EQ(rig.fake.count("POST", "account/session/refresh"), c.refreshes);
    EXPECT_EQ(rig.fake.count("GET", "account/me"), c.gets);
    EXPECT_TRUE(rig.logged(c.line)) << c.line;
  }
}

// Just a 401 to the refresh ends the session. A 5xx, or a 200 without a usable pair of tokens, is
// an error of the service: the stored tokens stay, so that a later attempt can succeed.
TEST(AccountSession, RefreshOutcomes) {
  struct Case {
    const char* name;
    Fault fault;
    Kind error;
    int status;
    std::string code;
    bool tokensKept;
    const char* line;
  } cases[] = {
      {"answered 401", {401, R"({"error":"invalid_refresh"})"}, Kind::revoked, 0, "", false,
       "refresh → 401 invalid_refresh — session ended"},
      {"200 with an empty token", {200, R"({"session":{"accessToken":"a.b.c","refreshToken":""}})"}, Kind::http, 200,
       "no_session", true, "refresh → 200 without session — service defect"},
      {"200 without session", {200, R"({"ok":true})"}, Kind::http, 200, "no_session", true,
       "refresh → 200 without session — service defect"},
      {"200 that is not JSON", {200, ""}, Kind::http, 200, "no_session", true,
       "refresh → 200 without session — service defect"},
      {"5xx", {503, R"({"error":"maintenance"})"}, Kind::http, 503, "maintenance", true,
       "refresh → HTTP 503 (maintenance)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.signedIn();
    // Not a readable token, so the request must refresh before it is sent.
    rig.put(SessionItem::accessToken, "expired");
    const std::string refresh = rig.item(SessionItem::refreshToken);
    rig.fake.setFault("POST", "account/session/refresh", c.fault);
    try {
      sessionTestGetMe();
      ADD_FAILURE() << "no error";
    } catch (const vxm::account::VXMTelvarinSessionError& e) {
      EXPECT_EQ(e.kind, c.error);
      // Status and code are compared for http errors alone; the 0 and the empty code in the 401
      // case are fillers.
      if (c.error == Kind::http) {
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.code, c.code);
      }
    }
    EXPECT_EQ(rig.item(SessionItem::refreshToken), c.tokensKept ? refresh : "");
    // When the refresh fails, the request it was meant for is not sent with the old token.
    EXPECT_EQ(rig.fake.count("GET", "account/me"), 0u);
    EXPECT_TRUE(rig.logged(c.line)) << c.line;
  }
}

TEST(AccountSession, WithoutRefreshTokenNothingIsSent) {
  Rig rig;
  EXPECT_EQ(sessionTestKind([] { sessionTestGetMe(); }), Kind::signedOut);
  EXPECT_TRUE(rig.fake.requests().empty());
}

TEST(AccountSession, NoServiceSetUpSendsNothing) {
  Rig rig(false);
  rig.signedIn();
  // The token forces a refresh, and even that sends nothing when no service is set up. The caller
  // gets the same kind of error as for a lost connection.
  rig.put(SessionItem::accessToken, "expired");
  EXPECT_EQ(sessionTestKind([] { sessionTestGetMe(); }), Kind::network);
  EXPECT_TRUE(rig.fake.requests().empty());
}

// An empty base means that the address is refused. One trailing slash is taken off, but a real
// path, a user name or plain http to a host that is not this computer is not accepted.
TEST(AccountSession, ServiceAddressMustBeHTTPSOrLoopback) {
  struct Case {
    const char* text;
    const char* base;
  } cases[] = {
      {"https://accounts.example.com", "https://accounts.example.com"},
      {"https://accounts.example.com/", "https://accounts.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:9", "http://localhost:9"},
      {"http://accounts.example.com", ""},
      {"https://accounts.example.com/api", ""},
      {"https://user:pw@accounts.example.com", ""},
      {"ftp://accounts.example.com", ""},
      {"not an address", ""},
      {"", ""},
  };
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same rig is used for all cases, so the address has to be read from the preferences at
    // each call and not remembered from the first.
    rig.defaults.set_string("VXMAccountServiceURL", c.text);
    EXPECT_EQ(vxm::account::accountServiceURL(), c.base);
  }
}

TEST(AccountSession, DeviceIdIsALowerCaseUUIDKeptAcrossSignOut) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> expected;  // none: a new id
  } cases[] = {
      {"upper case", "0F0E0D0C-0B0A-4908-8706-050403020100", "0f0e0d0c-0b0a-4908-8706-050403020100"},
      {"not a UUID", "device-1", std::nullopt},
      {"none", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.stored) rig.put(SessionItem::deviceID, *c.stored);
    const std::string id = vxm::account::currentDeviceID();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(QString::fromStdString(id).toLower().toStdString(), id);
    EXPECT_FALSE(QUuid::fromString(QString::fromStdString(id)).isNull());
    if (c.expected) {
      EXPECT_EQ(id, *c.expected);
    }
    // An id stored in capitals is returned in small letters but not rewritten in the store. Text
    // that is not a UUID is replaced by the new id.
    EXPECT_EQ(rig.item(SessionItem::deviceID), c.expected ? *c.stored : id);
    EXPECT_EQ(rig.logged("device id created (Keychain)"), !c.expected);
    vxm::account::clearSessionItems();
    EXPECT_FALSE(rig.item(SessionItem::deviceID).empty());
  }
}

TEST(AccountSession, DeviceDescriptionAndHeaders) {
  Rig rig;
  const nlohmann::json d = nlohmann::json::parse(vxm::account::deviceDescriptionJSON());
  EXPECT_EQ(d["platform"], "linux");
  EXPECT_EQ(d["app"], "quirnel");
  EXPECT_EQ(d["channel"], "direct");
  EXPECT_EQ(d["id"], vxm::account::currentDeviceID());
  for (const auto& [key, value] : d.items()) EXPECT_TRUE(value.is_string()) << key;
  if (d.contains("osVersion")) {
    // The version may be missing. When it is there, its length is held to 60, counted as QString
    // counts it.
    EXPECT_LE(QString::fromStdString(d["osVersion"]).size(), 60);
  }
  // sendRequest hands the 401 back as a plain reply. Refreshing, retrying and ending the session
  // belong to authorizedRequest.
  EXPECT_EQ(vxm::account::sendRequest("POST", "account/session/signout", "{}", std::string("tok")).status, 401);
  const auto seen = rig.fake.requests().back();
  EXPECT_EQ(seen.authorization, "Bearer tok");
}

TEST(AccountSession, ServiceErrorCodeReadsOnlyATextError) {
  struct Case {
    const char* body;
    const char* code;
  } cases[] = {{R"({"error":"expired"})", "expired"}, {R"({"error":5})", "—"}, {"[]", "—"}, {"", "—"}, {"<b>", "—"}};
  for (const Case& c : cases) EXPECT_EQ(vxm::account::serviceErrorCode(c.body), c.code) << c.body;
}

// A listener that answers every connection with bytes that are not HTTP.
struct NotHTTPServer {
  int fd = -1, port = 0;
  // The thread uses stop, which is declared after it. That works because the thread is started in
  // the constructor's body, when all members exist.
  std::thread thread;
  std::atomic<bool> stop{false};
  NotHTTPServer() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the system picks a free one, and getsockname() reads
    // it back for the test.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // The socket listens before the thread starts and before the constructor returns, so a client
    // can connect at once even if accept() has not been reached.
    listen(fd, 4);
    thread = std::thread([this] {
      while (!stop) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        (void)!read(c, buf, sizeof buf);
        (void)!write(c, "HELLO THERE\r\n\r\n", 15);
        close(c);
      }
    });
  }
  // shutdown() makes the accept() in the thread return with an error, which ends its loop. Without
  // that, join() could wait for a connection that does not come.
  ~NotHTTPServer() {
    stop = true;
    shutdown(fd, SHUT_RDWR);
    close(fd);
    thread.join();
  }
};

TEST(AccountSession, AnAnswerThatIsNotHTTPIsStatusZero) {
  Rig rig;
  NotHTTPServer server;
  rig.defaults.set_string("VXMAccountServiceURL", "http://127.0.0.1:" + std::to_string(server.port));
  // Bytes that cannot be read as HTTP come back as a reply with status 0, not as an exception.
  EXPECT_EQ(vxm::account::sendRequest("GET", "config", std::nullopt, std::nullopt).status, 0);
}

TEST(AccountSession, AFailedKeyStoreWriteKeepsThePreviousItem) {
  Rig rig;
  rig.put(SessionItem::refreshToken, "old");
  rig.keys.refuseWrites = true;
  EXPECT_FALSE(vxm::account::saveKeychainItem("new", SessionItem::refreshToken));
  EXPECT_EQ(rig.item(SessionItem::refreshToken), "old");
  EXPECT_TRUE(rig.logged("Keychain — refreshToken not saved (the keyring is locked)"));
}

TEST(AccountSession, ARefreshWhoseSavesFailKeepsTheNewPairForTheRun) {
  Rig rig;
  rig.signedIn();
  rig.put(SessionItem::accessToken, "expired");
  const std::string spent = rig.item(SessionItem::refreshToken);
  rig.keys.refuseWrites = true;
  EXPECT_EQ(sessionTestGetMe().status, 200);
  EXPECT_EQ(rig.item(SessionItem::refreshToken), spent);  // the store keeps its (now spent) copy
  // The next call uses the new access token without a refresh...
  EXPECT_EQ(sessionTestGetMe().status, 200);
  // The store still holds the spent token, so a count of 1 shows that the second call took the new
  // access token from memory.
  EXPECT_EQ(rig.fake.count("POST", "account/session/refresh"), 1u);
  // ...and a forced refresh uses the new refresh token, which the service accepts.
  rig.fake.setFault("GET", "account/me", Fault{401, R"({"error":"token_expired"})", {}, 1});
  // The 401 is given once, so this call refreshes and tries again. With the spent refresh token
  // from the store the service could refuse, and the session would end, which the last check rules
  // out.
  EXPECT_EQ(sessionTestGetMe().status, 200);
  EXPECT_EQ(rig.fake.count("POST", "account/session/refresh"), 2u);
  EXPECT_FALSE(Rig::account().sessionEnded());
}

TEST(AccountSession, ANetworkFailureIsLoggedWithoutSecrets) {
  Rig rig;
  rig.signedIn();
  const std::string refresh = rig.item(SessionItem::refreshToken);
  rig.defaults.set_string("VXMAccountServiceURL", "http://127.0.0.1:1");
  rig.put(SessionItem::accessToken, "expired");
  EXPECT_EQ(sessionTestKind([] { sessionTestGetMe(); }), Kind::network);
  // Just the start of the line is compared, because the rest depends on the message of the network
  // layer.
  EXPECT_TRUE(rig.loggedPart("session refresh — network: "));
  for (const std::string& line : rig.log()) EXPECT_EQ(line.find(refresh), std::string::npos) << line;
  // A failed connection says nothing about the session, so the refresh token stays for the next
  // attempt.
  EXPECT_EQ(rig.item(SessionItem::refreshToken), refresh);
}

}  // namespace
