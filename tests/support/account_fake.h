// A loopback fake of the maker's account service for the tests and the
// binary run (cpp-httplib on 127.0.0.1): JWT-shaped access tokens with an
// expiry the test sets, rotating and revocable refresh tokens, a mailbox of
// sign-in codes, the remote configuration, the web page with PKCE and
// single-use handoffs, the account's devices, a manage link that can be gone
// (410), and on request any status, a delay, malformed JSON, an empty body or
// a 200 without session for one path. Every call is bounded in time: the
// server's reads and writes time out after 5 s and a delay is at most 10 s.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxm::testing {

class AccountFake {
 public:
  struct Seen {
    std::string method, path, query, body, authorization;
  };
  struct Fault {
    int status = 0;  // 0: answer as usual (after the delay)
    std::string body;
    std::chrono::milliseconds delay{0};
    int times = 1;  // how many requests it answers (-1: all)
  };
  struct Device {
    std::string id, name, app = "quirnel", platform = "linux", appVersion = {}, appBuild = {}, osVersion = {};
    bool sendCurrent = false;  // write the "current" member (false)
  };

  AccountFake();
  ~AccountFake();
  AccountFake(const AccountFake&) = delete;
  AccountFake& operator=(const AccountFake&) = delete;

  std::string base() const;
  int port() const;

  // ---- what the service answers ----
  void setConfig(std::string json);
  // Seconds from issue to expiry of the access tokens it issues.
  void setAccessLifetime(double seconds);
  void setFault(const std::string& method, const std::string& path, Fault fault);
  void clearFaults();
  // The account's fields (the one account of the fake).
  void setAccount(std::string name, std::vector<std::string> methods, std::string createdAt = "2025-03-03T10:00:00Z");
  void addDevice(Device device);
  void setDeleteAnswer(std::string body);
  void setManageGone(bool gone);
  // "account/signin/apple": 200 as the verify reply, or 404 (a service without accounts).
  void setAppleAccounts(bool withAccounts);

  // ---- state ----
  std::optional<std::string> mailboxCode(const std::string& email);
  // A session pair issued directly (as a sign-in would), for tests that start signed in.
  std::pair<std::string, std::string> issueSession();
  // An access token the fake accepts until it expires, expiring expiresIn seconds from now.
  std::string issueAccessToken(double expiresIn);
  // Ends every refresh token (the service's sign-out everywhere).
  void revokeAll();
  std::vector<Seen> requests();
  std::size_t count(const std::string& method, const std::string& path);
  void clearRequests();
  bool emailGeneral();
  std::string lastChallenge();
  std::vector<std::string> deviceIds();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A token of three base64url parts whose middle part is the JSON object given.
std::string accountFakeToken(const std::string& payloadJSON);

}  // namespace vxm::testing
