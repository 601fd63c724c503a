/*
 * Runs an in-process HTTP server on loopback that plays an account service for tests: sign-in,
 * sessions, devices, profile and browser handoff. Each request goes through one handler, which
 * records it, applies a matching fault, then routes on method and path against the shared state.
 * Tests steer that state and read it back through the AccountFake methods while server threads use
 * it, so one mutex guards it on both sides. Tokens look like JWTs, but what makes one valid is
 * being in the set of issued tokens, plus its expiry time.
 */
#include "support/account_fake.h"

// The packaged library is built with these; its header must see the same.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

namespace vxm::testing {

namespace {

// Base64url without padding. The buffer has one byte beyond the encoded length because
// EVP_EncodeBlock also writes a terminating NUL, which the resize drops. For the 14 bytes of
// "fake-signature" the buffer is 4 * 5 + 1 = 21, the call returns 20, and removing one '=' leaves
// 19 characters.
std::string accountFakeB64URL(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(std::size_t(n));
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// Returns the 32 raw digest bytes, not hex, since the caller base64url-encodes them to compare
// with a code challenge.
std::string accountFakeSha256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

double accountFakeNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The third segment is a constant, so nothing can be verified from the token alone; callers must
// also insert the result in State::access for it to be accepted.
std::string accountFakeToken(const std::string& payloadJSON) {
  return accountFakeB64URL(R"({"alg":"HS256","typ":"JWT"})") + "." + accountFakeB64URL(payloadJSON) + "." +
         accountFakeB64URL("fake-signature");
}

// Methods ending in Locked expect the caller to hold the mutex already. It is not recursive, so
// they must not lock it themselves.
struct AccountFake::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<Seen> seen;
  std::string config = R"({"webMethods":{"google":true,"microsoft":true}})";
  double accessLifetime = 3600;
  // Paths are keyed without a leading slash, and all device paths share the key "METHOD
  // account/devices/".
  std::map<std::string, Fault> faults;  // "METHOD path"
  std::string name = "Ada Lovelace";
  std::vector<std::string> methods = {"email"};
  std::string createdAt = "2025-03-03T10:00:00Z";
  std::vector<Device> devices;
  std::string deleteAnswer = R"({"deleted":true})";
  bool manageGone = false;
  bool appleAccounts = true;
  bool emailGeneral = true;
  // Email address to the pending sign-in code; an entry disappears once its code has been
  // verified.
  std::map<std::string, std::string> mailbox;
  std::set<std::string> access, refresh;
  std::map<std::string, std::string> handoffs;  // handoff -> challenge
  std::string lastChallenge;
  std::string lastEmail = "ada@example.com";
  // Shared by tokens and handoffs, and raised for each one issued, so none repeats.
  unsigned counter = 0;
  std::mt19937 random{std::random_device{}()};

  std::string profileLocked() {
    nlohmann::json devs = nlohmann::json::array();
    for (const Device& d : devices) {
      nlohmann::json o = {{"id", d.id}, {"name", d.name}, {"app", d.app}, {"platform", d.platform},
                          {"appVersion", d.appVersion}, {"appBuild", d.appBuild}, {"osVersion", d.osVersion},
                          {"lastSeenAt", "2025-03-04T09:00:00.000Z"}};
      // The key is left out entirely unless the device asks for it, which lets a test cover both
      // shapes of the reply.
      if (d.sendCurrent) o["current"] = false;
      devs.push_back(o);
    }
    return nlohmann::json{{"account", {{"id", "acc_1"}, {"name", name}, {"email", lastEmail}, {"methods", methods},
                                       {"createdAt", createdAt}, {"method", methods.empty() ? "email" : methods[0]}}},
                          {"apps", {{{"slug", "quirnel"}, {"name", "Quirnel Pro"}}}},
                          {"devices", devs},
                          {"email", {{"general", emailGeneral}}},
                          {"accountUrl", "https://account.example.com/me"}}
        .dump();
  }

  // Registers a new access and refresh token pair. The counter goes into the access payload as
  // "n", so two tokens made with the same expiry still differ and stay separate entries in the
  // set.
  std::pair<std::string, std::string> issueLocked() {
    ++counter;
    const std::string a = accountFakeToken(
        nlohmann::json{{"exp", accountFakeNow() + accessLifetime}, {"sub", "acc_1"}, {"n", counter}}.dump());
    const std::string r = "rt_" + std::to_string(counter) + "_" + std::to_string(random());
    access.insert(a);
    refresh.insert(r);
    return {a, r};
  }

  // Builds the reply shared by email, Apple and handoff sign-in. A device in the body is optional,
  // and a session is issued with or without one.
  std::string signInReplyLocked(const nlohmann::json& body) {
    if (body.is_object() && body.contains("device") && body["device"].is_object()) {
      const nlohmann::json& d = body["device"];
      const std::string id = d.value("id", "");
      // A device already known by id is kept as stored, so signing in again neither duplicates nor
      // updates it. New ones go to the front of the list.
      if (!id.empty() && std::none_of(devices.begin(), devices.end(), [&](const Device& x) { return x.id == id; }))
        devices.insert(devices.begin(), Device{id, d.value("name", ""), d.value("app", ""), d.value("platform", ""),
                                               d.value("appVersion", ""), d.value("appBuild", ""),
                                               d.value("osVersion", "")});
    }
    auto [a, r] = issueLocked();
    return nlohmann::json{{"session", {{"accessToken", a}, {"refreshToken", r}}},
                          {"account", {{"id", "acc_1"}, {"name", name}, {"email", lastEmail}, {"methods", methods}}},
                          {"manageUrl", "https://127.0.0.1:" + std::to_string(port) + "/manage/1"}}
        .dump();
  }

  // The bearer's state: "ok", "expired" or "revoked".
  std::string bearerLocked(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    if (h.rfind("Bearer ", 0) != 0) return "revoked";
    const std::string token = h.substr(7);
    // Membership is checked before decoding, so only tokens issued here and not since revoked get
    // their payload read.
    if (!access.count(token)) return "revoked";
    const auto dot1 = token.find('.');
    const auto dot2 = token.find('.', dot1 + 1);
    std::string mid = token.substr(dot1 + 1, dot2 - dot1 - 1);
    // Undoes accountFakeB64URL: the standard alphabet and the '=' padding must be back before
    // EVP_DecodeBlock can read the segment.
    for (char& c : mid) {
      if (c == '-') c = '+';
      if (c == '_') c = '/';
    }
    while (mid.size() % 4) mid += '=';
    std::string decoded(mid.size(), '\0');
    // The returned length counts padding as zero bytes: a 41-byte payload is 56 characters and
    // decodes to 42. The trailing NULs are therefore trimmed below, or the JSON parse would fail.
    // Malformed input returns a negative number, which becomes an empty string and ends as
    // "revoked".
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(mid.data()), int(mid.size()));
    decoded.resize(std::size_t(std::max(n, 0)));
    while (!decoded.empty() && decoded.back() == '\0') decoded.pop_back();
    const nlohmann::json p = nlohmann::json::parse(decoded, nullptr, false);
    if (!p.is_object() || !p.contains("exp")) return "revoked";
    return p["exp"].get<double>() > accountFakeNow() ? "ok" : "expired";
  }
};

// Returns only once the server is running, so a test can send requests straight away.
AccountFake::AccountFake() : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.server.set_read_timeout(5, 0);
  s.server.set_write_timeout(5, 0);
  s.server.set_keep_alive_max_count(100000);
  s.server.set_tcp_nodelay(true);
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    State& s = *s_;
    std::string path = req.path.size() > 1 ? req.path.substr(1) : "";
    Fault fault;
    bool faulted = false;
    {
      // This lock covers only recording and fault lookup. It is released before the delay, so a
      // slow fault holds up neither other requests nor the test's own calls, and the delayed
      // request is already visible in requests().
      std::lock_guard lock(s.mutex);
      std::string query;
      // The parameters come from a map sorted by key, so "?b=2&a=1" is recorded as "a=1&b=2".
      for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
      s.seen.push_back({req.method, path, query, req.body, req.get_header_value("Authorization")});
      std::string key = req.method + " " + path;
      // Drops the device id from the fault key, so one fault covers every device. The recorded
      // path keeps the id.
      if (path.rfind("account/devices/", 0) == 0) key = req.method + " account/devices/";
      auto it = s.faults.find(key);
      // A positive count runs down with each hit, zero means spent, and a negative count never
      // runs out. With times = 2, two requests are faulted and the third is handled normally.
      if (it != s.faults.end() && it->second.times != 0) {
        fault = it->second;
        faulted = true;
        if (it->second.times > 0) --it->second.times;
      }
    }
    if (faulted) {
      std::this_thread::sleep_for(std::min(fault.delay, std::chrono::milliseconds(10000)));
      // Status 0 means delay only: the request carries on to its normal handling. Any other status
      // answers here, before account state is touched.
      if (fault.status != 0) {
        res.status = fault.status;
        res.set_content(fault.body, "application/json");
        return;
      }
    }
    // Parsing does not throw; an empty or invalid body gives a value that is not an object, which
    // the routes below read as empty fields.
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    // Held until the handler returns, as the routes and the Locked helpers depend on it.
    std::lock_guard lock(s.mutex);
    auto json = [&](int status, const std::string& text) {
      res.status = status;
      res.set_content(text, "application/json");
    };
    auto error = [&](int status, const char* code) { json(status, nlohmann::json{{"error", code}}.dump()); };
    // Sends the 401 itself when it returns false, so a route only has to return.
    auto authorized = [&]() {
      const std::string state = s.bearerLocked(req);
      if (state == "ok") return true;
      error(401, state == "expired" ? "token_expired" : "session_revoked");
      return false;
    };
    if (req.method == "GET" && path == "config") return json(200, s.config);
    if (req.method == "POST" && path == "account/signin/email/start") {
      const std::string email = body.is_object() ? body.value("email", "") : "";
      if (email.find('@') == std::string::npos) return error(400, "invalid_email");
      char code[7];
      // Padded to six digits, so 42 becomes "000042"; with the NUL that fills the buffer. A second
      // start for the same address replaces the earlier code.
      std::snprintf(code, sizeof code, "%06u", unsigned(s.random() % 1000000));
      s.mailbox[email] = code;
      return json(200, "{}");
    }
    if (req.method == "POST" && path == "account/signin/email/verify") {
      const std::string email = body.is_object() ? body.value("email", "") : "";
      const std::string code = body.is_object() ? body.value("code", "") : "";
      auto it = s.mailbox.find(email);
      // A wrong code leaves the entry in place, so the right one still works afterwards; a correct
      // code can be used once.
      if (it == s.mailbox.end() || it->second != code) return error(400, "invalid_code");
      s.mailbox.erase(it);
      // Must be set before the reply is built, which reports this address.
      s.lastEmail = email;
      return json(200, s.signInReplyLocked(body));
    }
    if (req.method == "POST" && path == "account/signin/apple") {
      if (!s.appleAccounts) return error(404, "not_found");
      return json(200, s.signInReplyLocked(body));
    }
    if (req.method == "POST" && path == "subscribe/apple")
      return json(200, nlohmann::json{{"account", {{"id", "acc_1"}, {"name", s.name}}}}.dump());
    if (req.method == "POST" && path == "account/session/refresh") {
      const std::string r = body.is_object() ? body.value("refreshToken", "") : "";
      if (!s.refresh.count(r)) return error(401, "invalid_refresh");
      // Refresh tokens are single use: sending the same one again gets a 401. Access tokens issued
      // earlier stay valid until they expire.
      s.refresh.erase(r);
      auto [a, nr] = s.issueLocked();
      return json(200, nlohmann::json{{"session", {{"accessToken", a}, {"refreshToken", nr}}}}.dump());
    }
    if (path == "account/me" && req.method == "GET") {
      if (!authorized()) return;
      return json(200, s.profileLocked());
    }
    if (path == "account/me" && req.method == "PATCH") {
      if (!authorized()) return;
      // The contains checks come first because indexing a const JSON object requires the key to
      // exist.
      if (body.is_object() && body.contains("email") && body["email"].contains("general"))
        s.emailGeneral = body["email"]["general"].get<bool>();
      return json(200, s.profileLocked());
    }
    if (path.rfind("account/devices/", 0) == 0 && req.method == "DELETE") {
      if (!authorized()) return;
      // 16 is the length of "account/devices/", leaving just the id.
      const std::string id = path.substr(16);
      auto it = std::find_if(s.devices.begin(), s.devices.end(), [&](const Device& d) { return d.id == id; });
      if (it == s.devices.end()) return error(404, "not_found");
      s.devices.erase(it);
      return json(200, "{}");
    }
    if (req.method == "POST" && path == "account/session/signout") {
      if (!authorized()) return;
      return json(200, "{}");
    }
    if (req.method == "POST" && path == "account/session/signout-all") {
      if (!authorized()) return;
      s.access.clear();
      s.refresh.clear();
      return json(200, "{}");
    }
    if (req.method == "DELETE" && path == "account") {
      if (!authorized()) return;
      return json(200, s.deleteAnswer);
    }
    // Needs no bearer token and accepts any method and any suffix.
    if (path.rfind("manage/", 0) == 0) {
      res.status = s.manageGone ? 410 : 200;
      return;
    }
    if (req.method == "GET" && path == "subscribe/web") {
      const std::string challenge = req.get_param_value("code_challenge");
      s.lastChallenge = challenge;
      const std::string handoff = "ho_" + std::to_string(++s.counter);
      s.handoffs[handoff] = challenge;
      const std::string target = req.get_param_value("return") + "://done?ok=1&handoff=" + handoff;
      // The page sends the browser on to the return address (a script, as the
      // service's page does once the provider has answered).
      res.status = 200;
      res.set_content("<!doctype html><html><head><title>Sign in</title></head><body><p>Signing in…</p>"
                      "<script>setTimeout(function(){location.href='" + target + "';},300);</script></body></html>",
                      "text/html");
      return;
    }
    if (req.method == "POST" && path == "account/link") {
      const std::string handoff = body.is_object() ? body.value("handoff", "") : "";
      const std::string verifier = body.is_object() ? body.value("code_verifier", "") : "";
      auto it = s.handoffs.find(handoff);
      if (it == s.handoffs.end()) return error(400, "expired");
      const std::string challenge = it->second;
      // Removed before the verifier is checked, so a failed attempt uses the handoff up as well.
      // The challenge is copied first because erasing invalidates the iterator.
      s.handoffs.erase(it);
      if (accountFakeB64URL(accountFakeSha256(verifier)) != challenge) return error(400, "invalid_verifier");
      return json(200, s.signInReplyLocked(body));
    }
    error(404, "not_found");
  };
  s.server.Get(".*", handle);
  s.server.Post(".*", handle);
  s.server.Patch(".*", handle);
  s.server.Delete(".*", handle);
  s.server.Options(".*", handle);
  // Binding happens before the thread starts, so the system-chosen port is known before any
  // request can read it.
  s.port = s.server.bind_to_any_port("127.0.0.1");
  s.thread = std::thread([this] { s_->server.listen_after_bind(); });
  while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() makes the listen call return so that join can finish; the thread uses the state, which
// must outlive it.
AccountFake::~AccountFake() {
  s_->server.stop();
  s_->thread.join();
}

// Reads the port without the lock, since it does not change after construction.
std::string AccountFake::base() const { return "http://127.0.0.1:" + std::to_string(s_->port); }
int AccountFake::port() const { return s_->port; }

void AccountFake::setConfig(std::string json) {
  std::lock_guard lock(s_->mutex);
  s_->config = std::move(json);
}
// Applies to sessions issued from now on; the expiry of existing tokens is already inside them.
void AccountFake::setAccessLifetime(double seconds) {
  std::lock_guard lock(s_->mutex);
  s_->accessLifetime = seconds;
}
// Replaces any fault on the same key, including its remaining count. Give the path without a
// leading slash.
void AccountFake::setFault(const std::string& method, const std::string& path, Fault fault) {
  std::lock_guard lock(s_->mutex);
  s_->faults[method + " " + path] = std::move(fault);
}
void AccountFake::clearFaults() {
  std::lock_guard lock(s_->mutex);
  s_->faults.clear();
}
void AccountFake::setAccount(std::string name, std::vector<std::string> methods, std::string createdAt) {
  std::lock_guard lock(s_->mutex);
  s_->name = std::move(name);
  s_->methods = std::move(methods);
  s_->createdAt = std::move(createdAt);
}
// Appends without checking for a duplicate id, unlike sign-in.
void AccountFake::addDevice(Device device) {
  std::lock_guard lock(s_->mutex);
  s_->devices.push_back(std::move(device));
}
void AccountFake::setDeleteAnswer(std::string body) {
  std::lock_guard lock(s_->mutex);
  s_->deleteAnswer = std::move(body);
}
void AccountFake::setManageGone(bool gone) {
  std::lock_guard lock(s_->mutex);
  s_->manageGone = gone;
}
void AccountFake::setAppleAccounts(bool withAccounts) {
  std::lock_guard lock(s_->mutex);
  s_->appleAccounts = withAccounts;
}
// Reading does not use the code up. Empty if none was requested for this address or it has already
// been verified.
std::optional<std::string> AccountFake::mailboxCode(const std::string& email) {
  std::lock_guard lock(s_->mutex);
  auto it = s_->mailbox.find(email);
  if (it == s_->mailbox.end()) return std::nullopt;
  return it->second;
}
std::pair<std::string, std::string> AccountFake::issueSession() {
  std::lock_guard lock(s_->mutex);
  return s_->issueLocked();
}
// Issues an access token with no refresh token. A negative lifetime such as -1 gives a known but
// expired token, which is answered with "token_expired" rather than "session_revoked".
std::string AccountFake::issueAccessToken(double expiresIn) {
  std::lock_guard lock(s_->mutex);
  const std::string a = accountFakeToken(
      nlohmann::json{{"exp", accountFakeNow() + expiresIn}, {"sub", "acc_1"}, {"n", ++s_->counter}}.dump());
  s_->access.insert(a);
  return a;
}
// Afterwards, old access tokens get "session_revoked" and old refresh tokens "invalid_refresh".
void AccountFake::revokeAll() {
  std::lock_guard lock(s_->mutex);
  s_->access.clear();
  s_->refresh.clear();
}
// Returns a copy, so the caller can walk it while the server keeps recording.
std::vector<AccountFake::Seen> AccountFake::requests() {
  std::lock_guard lock(s_->mutex);
  return s_->seen;
}
// Compares the exact recorded path: no leading slash, no query, device ids included. Faulted
// requests count too.
std::size_t AccountFake::count(const std::string& method, const std::string& path) {
  std::lock_guard lock(s_->mutex);
  return std::size_t(std::count_if(s_->seen.begin(), s_->seen.end(),
                                   [&](const Seen& x) { return x.method == method && x.path == path; }));
}
void AccountFake::clearRequests() {
  std::lock_guard lock(s_->mutex);
  s_->seen.clear();
}
bool AccountFake::emailGeneral() {
  std::lock_guard lock(s_->mutex);
  return s_->emailGeneral;
}
// The challenge from the latest subscribe/web request, still available after its handoff is spent.
std::string AccountFake::lastChallenge() {
  std::lock_guard lock(s_->mutex);
  return s_->lastChallenge;
}
std::vector<std::string> AccountFake::deviceIds() {
  std::lock_guard lock(s_->mutex);
  std::vector<std::string> ids;
  for (const Device& d : s_->devices) ids.push_back(d.id);
  return ids;
}

}  // namespace vxm::testing
