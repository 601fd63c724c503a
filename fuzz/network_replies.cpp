// What services on the network answer: the account service's replies and
// tokens, the AI providers' replies and the assistant's action text, the
// feedback backend's answers, the reports waiting in the outbox (read back
// from disk, where a damaged disk or another version can leave anything),
// and the update feed. The first byte chooses which; the rest is the reply.
// - Account: a stored account that decodes encodes and decodes to itself; a
//   token's expiry and a session's tokens are read or refused, never thrown.
// - AI: a provider's reply reads into calls whose inputs are objects (only
//   an OpenAI reply without a message is refused, as badResponse), and the
//   tool results of those calls join the conversation as JSON that writes.
// - Feedback: every status is judged; an outbox file gives a request whose
//   body, when it is the payload cut out by the quick scan, is the payload
//   the full parser reads, with the same id.
// - Update feed: versions compare antisymmetrically; a feed is newer only
//   when its version compares newer.
// - Rendering-test ticket: a reply answers a reference or an error, never
//   both; a success no error, a failure its status; a numeric code is the
//   reference "CO-" and the code's integer value.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/feedback/feedback_requests.h"
#include "app/shell/updater.h"
#include "fuzz/check.h"
#include "platform/net/http_request.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_model.h"
#include "services/account/account_session.h"
#include "services/ai/agent_wire.h"
#include "services/ai/ai_types.h"
#include "services/ai/console_rules.h"
#include "services/compare/ticket.h"

namespace {

using nlohmann::json;

void account(const std::string& text) {
  using namespace vxm::account;
  (void)readServerAccount(text);
  (void)readProfile(text);
  if (const auto decoded = decodeAccount(text)) {
    const std::string stored = encodeAccount(*decoded);
    const auto again = decodeAccount(stored);
    FUZZ_CHECK_MSG(again && *again == *decoded, stored);
  }
  if (const auto exp = accessTokenExpiry(text)) FUZZ_CHECK(std::isfinite(*exp));
  if (const auto tokens = parseSessionTokensJSON(text))
    FUZZ_CHECK(!tokens->accessToken.empty() && !tokens->refreshToken.empty());
  (void)serviceErrorCode(text);
}

void ai(const std::string& text) {
  (void)aiParseAction(text);
  const json reply = json::parse(text, nullptr, false);
  if (reply.is_discarded()) return;
  for (VXMAIPrefs::Provider provider : VXMAIPrefs::allCases) {
    VXMAIAgentReply read;
    try {
      read = aiReadAgentReply(provider, reply);
    } catch (const VXMAIError& e) {
      FUZZ_CHECK(provider == VXMAIPrefs::Provider::openai && e.kind() == VXMAIError::Kind::badResponse);
      continue;
    }
    std::vector<std::pair<VXMAIAgentCall, std::string>> results;
    for (const VXMAIAgentCall& call : read.calls) {
      FUZZ_CHECK(call.input.is_object());
      results.emplace_back(call, "done");
    }
    json conversation = json::array();
    conversation.push_back(read.turn);
    aiAppendToolResults(provider, conversation, results);
    (void)conversation.dump();
  }
}

void feedback(const std::string& text, int status) {
  VXMHTTPResponse response;
  response.reached = status != 0;
  response.status = status;
  response.body = text;
  (void)classifyReply(response);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vxm-fuzz-outbox-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << text;
  const std::optional<VXMFeedbackRequest> request = outboxRequestBody(file);
  std::filesystem::remove(file);
  const json stored = json::parse(text, nullptr, false);
  const bool readable = stored.is_object() && stored.contains("payload") && stored["payload"].is_object();
  if (!readable) {
    FUZZ_CHECK(!request);
    return;
  }
  if (!request || request->contentType != "application/json") return;
  const json sent = json::parse(request->body, nullptr, false);
  FUZZ_CHECK_MSG(sent == stored["payload"], request->body);
  const json id = stored.value("id", json());
  FUZZ_CHECK(request->id == (id.is_number() ? id.get<double>() : 0.0));
}

void update_feed(const std::string& text) {
  const size_t cut = text.find('\n');
  const std::string a = text.substr(0, cut), b = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  const std::optional<int> ab = vxmCompareVersions(a, b), ba = vxmCompareVersions(b, a);
  FUZZ_CHECK(ab.has_value() == ba.has_value());
  if (ab) {
    FUZZ_CHECK(*ab == -*ba);
    FUZZ_CHECK(vxmCompareVersions(a, a) == 0);
  }
  const VXMUpdateCheck check = vxmReadUpdateFeed(text, "1.2");
  if (check.kind == VXMUpdateCheck::Kind::newer) FUZZ_CHECK(vxmCompareVersions(check.offered, "1.2") == 1);
  if (check.kind == VXMUpdateCheck::Kind::current) FUZZ_CHECK(vxmCompareVersions(check.offered, "1.2") <= 0);
}

// The rendering-test ticket's reply: the first line is the HTTP status, the
// rest the body.
void ticket(const std::string& text) {
  const size_t cut = text.find('\n');
  VXMTicketResponse response;
  response.gotHTTP = true;
  response.status = std::strtol(text.substr(0, cut).c_str(), nullptr, 10);
  if (cut != std::string::npos) response.body = text.substr(cut + 1);
  const auto [reference, error] = VXMRenderTestTicket::readReply(response);
  FUZZ_CHECK(!(reference && error));
  const bool success = response.status >= 200 && response.status <= 299;
  if (success) {
    FUZZ_CHECK(!error);
  } else {
    FUZZ_CHECK(!reference && error && error->rfind("HTTP " + std::to_string(response.status), 0) == 0);
  }
  if (!reference) return;
  FUZZ_CHECK(!reference->empty());
  const json reply = json::parse(*response.body, nullptr, false);
  FUZZ_CHECK(reply.is_object());
  if (const auto code = reply.find("code"); code != reply.end() && code->is_number()) {
    // "CO-" and the code's integer value.
    const std::string digits = reference->substr(3 + (reference->size() > 3 && (*reference)[3] == '-'));
    FUZZ_CHECK_MSG(reference->rfind("CO-", 0) == 0 && !digits.empty() &&
                       digits.find_first_not_of("0123456789") == std::string::npos,
                   *reference);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reading a profile asks for this computer's device id, which is made and
  // kept on first use: in memory here, never in the user's key store.
  static const bool isolated = [] {
    static std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
    static platform::UserDefaults defaults{""};
    vxm::account::setAccountKeyStore(keys.get());
    vxm::account::setAccountDefaults(&defaults);
    return true;
  }();
  (void)isolated;
  if (size == 0) return 0;
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      account(text);
      break;
    case 1:
      ai(text);
      break;
    case 2:
      // The status the rest of the first byte picks, from none to 510.
      feedback(text, data[0] / 5 * 10);
      break;
    case 3:
      update_feed(text);
      break;
    default:
      ticket(text);
      break;
  }
  return 0;
}
