// The agent loop's requests, replies and tool results in the three
// providers' own shapes: Anthropic Messages, OpenAI Chat Completions and
// Gemini generateContent with the tool table declared on every request.
// Plain C++ over nlohmann::json; the requests go out through
// VXMAIClient::postJSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "services/ai/ai_prefs.h"
#include "services/ai/ai_types.h"

struct VXMAIAgentCall {
  std::string id;  // empty for Gemini
  std::string name;
  nlohmann::json input = nlohmann::json::object();
};

struct VXMAIAgentReply {
  std::vector<std::string> texts;
  std::vector<VXMAIAgentCall> calls;
  // The model's turn as it goes back into the conversation.
  nlohmann::json turn;
  // Anthropic's "stop_reason" ("" elsewhere).
  std::string stopReason;
  // The text a reply without tool calls ends the run with; the text shown
  // before the tool lines of a reply with calls.
  std::string text;
};

// The conversation's first entries: OpenAI's system message (when the prompt
// is not empty), then the user's first message with its images.
nlohmann::json aiAgentConversation(VXMAIPrefs::Provider provider, const std::string& system, const std::string& text,
                                   const std::vector<VXMAIAttachment>& images);
std::string aiAgentURL(VXMAIPrefs::Provider provider, const std::string& model);
std::vector<std::pair<std::string, std::string>> aiAgentHeaders(VXMAIPrefs::Provider provider, const std::string& key);
nlohmann::json aiAgentBody(VXMAIPrefs::Provider provider, const std::string& model, const std::string& system,
                           const nlohmann::json& conversation);
// Throws VXMAIError::badResponse for an OpenAI reply without a first choice's message.
VXMAIAgentReply aiReadAgentReply(VXMAIPrefs::Provider provider, const nlohmann::json& reply);
// Appends the turn's results (call, result text) in call order.
void aiAppendToolResults(VXMAIPrefs::Provider provider, nlohmann::json& conversation,
                         const std::vector<std::pair<VXMAIAgentCall, std::string>>& results);
