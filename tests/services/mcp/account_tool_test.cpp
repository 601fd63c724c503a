// The account tool over the application's facts: what it says with no
// record, with a record and no profile, signed in with a profile; the masks;
// the refresh flag's forms; the reply's sorted, indented members.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mcp/server.h"

namespace {

using nlohmann::json;

// Runs the account tool on facts chosen by the test and reads the JSON it answers. The rig's hook
// hands the server the current facts and notes the refresh flag of each request; a test sets the
// facts, calls, and may change them and call again. The masking functions are also tested
// directly, without a server.
struct AccountToolRig {
  mcp::VXMMCPServer server;
  mcp::AccountFacts facts;
  std::vector<bool> refreshes;
  AccountToolRig() {
    // The hook points back at this rig and reads the facts anew on each request, so later changes
    // show in the next reply. A copied or moved rig would leave it pointing at the old one.
    server.accountFacts = [this](bool refresh) {
      refreshes.push_back(refresh);
      return facts;
    };
  }
  json call(const json& args = json::object()) {
    const std::optional<std::string> reply = mcp::handleAccountTool("account", args, server);
    EXPECT_TRUE(reply);
    // EXPECT_TRUE does not stop the test, so a missing reply becomes a null value here instead of
    // being dereferenced.
    return reply ? json::parse(*reply) : json();
  }
};

TEST(AccountTool, NotSignedInHasNoRecordMembersAndNullProfileMembers) {
  AccountToolRig rig;
  // An empty result tells the caller that the name is not this tool's.
  EXPECT_FALSE(mcp::handleAccountTool("accounts", json::object(), rig.server)) << "another tool's name";
  const json state = rig.call();
  for (const char* member : {"provider", "method", "name", "email", "has_account_id", "signed_in_at"})
    EXPECT_FALSE(state.contains(member)) << member;
  // Unlike the record's members, these must be present: at() throws on a missing member, so null
  // here is a written null.
  for (const char* member : {"methods", "email_updates", "devices"}) EXPECT_TRUE(state.at(member).is_null()) << member;
  EXPECT_EQ(state.at("summary"), "Not signed in.");
  EXPECT_EQ(state.at("app"), "quirnel");
  EXPECT_EQ(state.at("channel"), "direct");
  // A server without the hook must give the same reply as a hook returning default facts.
  mcp::VXMMCPServer bare;
  EXPECT_EQ(json::parse(*mcp::handleAccountTool("account", json::object(), bare)), state)
      << "without the application's hook nobody is signed in";
}

TEST(AccountTool, ARecordIsMaskedAndDatedAndTheProfileCounted) {
  AccountToolRig rig;
  rig.facts.needsSignInAgain = true;
  // The method is left empty on purpose: with a record the member is written as null, without one
  // it is absent. The two spaces in the name shrink to one in the masked form.
  rig.facts.current = mcp::AccountFacts::Record{"google", std::nullopt, std::string("Ada  Lovelace"),
                                                std::string("ada@example.org"), true,
                                                std::chrono::system_clock::from_time_t(1767225600)};
  json state = rig.call();
  EXPECT_EQ(state.at("provider"), "google");
  EXPECT_TRUE(state.at("method").is_null());
  EXPECT_EQ(state.at("name"), "A\u2026 L\u2026");
  EXPECT_EQ(state.at("email"), "a\u2026@example.org");
  EXPECT_EQ(state.at("has_account_id"), true);
  EXPECT_EQ(state.at("signed_in_at"), "2026-01-01T00:00:00Z");
  EXPECT_EQ(state.at("summary"),
            "An account is remembered but has no session: sign in again in Settings \u25B8 Account.");
  // From a remembered account without a session to a signed-in one; the record itself stays as it
  // was.
  rig.facts.needsSignInAgain = false;
  rig.facts.signedIn = true;
  rig.facts.profile = mcp::AccountFacts::Profile{{"google", "email"}, true, 3};
  state = rig.call();
  EXPECT_EQ(state.at("methods"), (json{"google", "email"}));
  EXPECT_EQ(state.at("email_updates"), true);
  EXPECT_EQ(state.at("devices"), 3);
  EXPECT_EQ(state.at("summary"), "Signed in to a vxm account on this computer.");
  // Sorted members, indented.
  const std::string text = *mcp::handleAccountTool("account", json::object(), rig.server);
  // Looks at the raw text, because parsing would hide the indentation and the order in which the
  // members were written.
  EXPECT_NE(text.find("\n  \"app\""), std::string::npos) << text;
  EXPECT_LT(text.find("\"app\""), text.find("\"channel\""));
  EXPECT_LT(text.find("\"signed_in_at\""), text.find("\"summary\""));
  // The unmasked parts must appear nowhere in the reply, the summary included. The mail domain is
  // not in the list, as the mask keeps it.
  for (const char* secret : {"Ada", "Lovelace", "ada@"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(AccountTool, MasksAndTheRefreshFlag) {
  // A missing and an empty text both give no value, but one of spaces gives an empty name. The
  // mask keeps a whole character, not a byte: É takes two bytes in UTF-8 and survives. An address
  // needs something before the @, so "@example.org" has no masked form as an address.
  struct Mask {
    std::optional<std::string> in;
    std::optional<std::string> name, email;
  } const masks[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::string(""), std::nullopt, std::nullopt},
      {std::string("Ada"), std::string("A\u2026"), std::nullopt},
      {std::string("   "), std::string(""), std::nullopt},
      {std::string("\u00C9mile Zola"), std::string("\u00C9\u2026 Z\u2026"), std::nullopt},
      {std::string("@example.org"), std::string("@\u2026"), std::nullopt},
      {std::string("x@y"), std::string("x\u2026"), std::string("x\u2026@y")},
  };
  for (const Mask& m : masks) {
    EXPECT_EQ(mcp::maskedAccountName(m.in), m.name) << m.in.value_or("(none)");
    EXPECT_EQ(mcp::maskedAccountEmail(m.in), m.email) << m.in.value_or("(none)");
  }
  AccountToolRig rig;
  // Only true and the number 1 ask for a refresh. The text "true", the number 0 and a missing
  // member all count as no.
  for (const json& args : {json{{"refresh", true}}, json{{"refresh", 1}}, json{{"refresh", "true"}},
                           json{{"refresh", 0}}, json::object()})
    rig.call(args);
  // Five calls leave five entries in order, so the hook is asked once per call, refresh or not.
  EXPECT_EQ(rig.refreshes, (std::vector<bool>{true, true, false, false, false}));
}

}  // namespace
