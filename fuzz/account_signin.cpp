// What the account service answers the account card and the sign-in roads,
// and what the web sign-in page hands back. The first byte chooses the
// answer (and, for a refusal, its status); the rest is its text.
// - The card's configuration: read, or refused with the reason; what it
//   keeps is what the reply says.
// - A sign-in's 200 reply: tokens both present, or nothing read beyond them;
//   the manage address is an https address with a host.
// - A refusal, whatever its status and body: an error phase and a log line
//   that names the road and the status.
// - The web page's callback address: its items, when present, are its
//   query's; the phase of an error code is idle or an error phase.
// - A typed code keeps only numerals.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QString>
#include <nlohmann/json.hpp>
#include <QUrl>

#include "fuzz/check.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_session.h"
#include "services/account/newsletter_signup.h"

namespace {

using namespace vxm::account;

bool account_signin_is_https(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  return url.isValid() && url.scheme() == "https" && !url.host().isEmpty();
}

void config(const std::string& text) {
  std::string why;
  const std::optional<SignupConfig> read = decodeSignupConfig(text, &why);
  FUZZ_CHECK(read.has_value() == why.empty());
  if (!read) return;
  // The addresses are kept as written (they are checked where they are opened).
  const nlohmann::json object = nlohmann::json::parse(text);
  FUZZ_CHECK(read->privacyUrl == (object.contains("privacyUrl") && object["privacyUrl"].is_string()
                                      ? std::optional<std::string>(object["privacyUrl"])
                                      : std::nullopt));
}

void sign_in(const std::string& text) {
  const SignInReply reply = readSignInReply(text);
  if (!reply.tokens) {
    FUZZ_CHECK(!reply.server && !reply.manage);
    return;
  }
  FUZZ_CHECK(!reply.tokens->accessToken.empty() && !reply.tokens->refreshToken.empty());
  if (reply.manage) FUZZ_CHECK_MSG(account_signin_is_https(*reply.manage), *reply.manage);
  if (const std::optional<std::string> manage = readManageURL(text)) FUZZ_CHECK(account_signin_is_https(*manage));
}

void refused(int status, const std::string& text) {
  const RefusedReply reply = readRefusedReply(status, text, "road");
  FUZZ_CHECK(isErrorPhase(reply.phase));
  FUZZ_CHECK_MSG(reply.line.rfind("road \u2192 HTTP " + std::to_string(status) + " (", 0) == 0 ||
                     reply.line.rfind("CLIENT BUG \u2014 road \u2192 ", 0) == 0,
                 reply.line);
}

void web_callback(const std::string& text) {
  const WebCallback read = readWebCallback(text);
  for (const std::optional<std::string>* item : {&read.ok, &read.error, &read.handoff})
    if (*item) FUZZ_CHECK(text.find('?') != std::string::npos);
  for (const std::optional<std::string>& code : {read.error, std::optional<std::string>(text)}) {
    if (!code) continue;
    const Phase phase = webErrorPhase(*code);
    FUZZ_CHECK(phase == Phase::idle || isErrorPhase(phase));
  }
  const std::string numerals = codeNumerals(text);
  for (char32_t c : QString::fromStdString(numerals).toUcs4()) FUZZ_CHECK(QChar::isNumber(c));
  (void)isPlausibleEmail(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The device description the replies are read against is made and kept
  // on first use: in memory here, never in the user's key store.
  static const bool isolated = [] {
    static std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
    static platform::UserDefaults defaults{""};
    setAccountKeyStore(keys.get());
    setAccountDefaults(&defaults);
    return true;
  }();
  (void)isolated;
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      config(text);
      break;
    case 1:
      sign_in(text);
      break;
    case 2: {
      // The statuses the roads tell apart, by the rest of the first byte.
      static constexpr int statuses[] = {200, 400, 401, 403, 404, 413, 415, 429, 500, 501, 503};
      refused(statuses[(data[0] / 4) % 11], text);
      break;
    }
    default:
      web_callback(text);
      break;
  }
  return 0;
}
