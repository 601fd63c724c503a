// The account tool: read-only, whether this computer is signed in to the
// account service and by which road, with the name and e-mail masked and
// never a token or the account link. The state comes from the application's
// hook; the reply is the state as indented JSON, members sorted by name.
#include <ctime>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/mcp/server.h"

namespace mcp {

namespace {

// The first character of a UTF-8 text, whole.
std::string accountToolFirstCharacter(const std::string& text) {
  if (text.empty()) return text;
  size_t n = 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return text.substr(0, n);
}

std::string accountToolISODate(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return out;
}

nlohmann::json accountToolOptional(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<std::string> maskedAccountName(const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::nullopt;
  std::string out;
  size_t at = 0;
  while (at < name->size()) {
    const size_t space = name->find(' ', at);
    const std::string word = name->substr(at, space == std::string::npos ? std::string::npos : space - at);
    if (!word.empty()) out += (out.empty() ? "" : " ") + accountToolFirstCharacter(word) + "\u2026";
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return out;
}

std::optional<std::string> maskedAccountEmail(const std::optional<std::string>& email) {
  if (!email) return std::nullopt;
  const size_t at = email->find('@');
  if (at == std::string::npos || at == 0) return std::nullopt;
  return accountToolFirstCharacter(*email) + "\u2026" + email->substr(at);
}

nlohmann::json accountState(const AccountFacts& facts) {
  nlohmann::json state = nlohmann::json::object();
  state["signed_in"] = facts.signedIn;
  state["needs_sign_in_again"] = facts.needsSignInAgain;
  state["session_ended"] = facts.sessionEnded;
  state["has_manage_link"] = facts.hasManageLink;
  state["app"] = "quirnel";
  state["channel"] = "direct";
  if (facts.current) {
    const AccountFacts::Record& r = *facts.current;
    state["provider"] = r.provider;
    state["method"] = accountToolOptional(r.method);
    state["name"] = accountToolOptional(maskedAccountName(r.displayName));
    state["email"] = accountToolOptional(maskedAccountEmail(r.email));
    state["has_account_id"] = r.hasAccountID;
    state["signed_in_at"] = accountToolISODate(r.signedInAt);
  }
  if (facts.profile) {
    state["methods"] = facts.profile->methods;
    state["email_updates"] = facts.profile->emailGeneral;
    state["devices"] = facts.profile->devices;
  } else {
    state["methods"] = nullptr;
    state["email_updates"] = nullptr;
    state["devices"] = nullptr;
  }
  state["profile_loading"] = facts.profileLoading;
  state["summary"] = facts.signedIn ? "Signed in to a vxm account on this computer."
                     : facts.needsSignInAgain
                         ? "An account is remembered but has no session: sign in again in Settings \u25B8 Account."
                         : "Not signed in.";
  return state;
}

std::optional<std::string> handleAccountTool(const std::string& name, const nlohmann::json& arguments,
                                             VXMMCPServer& server) {
  if (name != "account") return std::nullopt;
  bool refresh = false;
  if (arguments.is_object()) {
    if (auto it = arguments.find("refresh"); it != arguments.end()) {
      if (it->is_boolean()) refresh = it->get<bool>();
      else if (it->is_number()) refresh = it->get<double>() != 0;
    }
  }
  const AccountFacts facts = server.accountFacts ? server.accountFacts(refresh) : AccountFacts{};
  // (nlohmann's objects keep their members sorted by name.) A text that is
  // not UTF-8 cannot be written: the reply is then an empty object.
  try {
    return accountState(facts).dump(2);
  } catch (const nlohmann::json::exception&) {
    return std::string("{}");
  }
}

}  // namespace mcp
