/*
 * Translates one agent loop into the JSON of three providers and back. A run starts with
 * aiAgentConversation, sends aiAgentBody with the matching address and headers, and reads the
 * answer with aiReadAgentReply. The caller then has to append the reply's turn to the conversation
 * itself before aiAppendToolResults adds the tool output, because the results refer back to the
 * calls in that turn. No state is kept here: the conversation array carries everything between
 * rounds. The native provider has no such format and gets empty values.
 */
#include "services/ai/agent_wire.h"

#include "platform/tolvendi/text.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/ai_tools.h"

namespace {

using nlohmann::json;
using Provider = VXMAIPrefs::Provider;

// The member when it has that type, else null.
const json* agentWireMember(const json& object, const char* key, json::value_t type) {
  // The result points into object, so object must outlive it. Types must match exactly: a null
  // "content" is not a string and counts as absent, which keeps get() from throwing later.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || it->type() != type) return nullptr;
  return &*it;
}

std::string agentWireText(const json& object, const char* key) {
  const json* v = agentWireMember(object, key, json::value_t::string);
  return v ? v->get<std::string>() : std::string();
}

// A list whose every element is an object, else an empty list.
json agentWireObjects(const json& object, const char* key) {
  const json* v = agentWireMember(object, key, json::value_t::array);
  if (!v) return json::array();
  // One element of another type empties the whole list, so callers can treat each element as an
  // object without checking again.
  for (const json& e : *v)
    if (!e.is_object()) return json::array();
  return *v;
}

json agentWireObject(const json& object, const char* key) {
  const json* v = agentWireMember(object, key, json::value_t::object);
  return v ? *v : json::object();
}

std::string agentWireJoined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "\n" : "") + texts[i];
  return tolvendi::trim(out);
}

}  // namespace

// Only OpenAI carries the system prompt as a message. For Claude and Gemini it is left out here
// and aiAgentBody adds it to every request, so the caller has to give both functions the same
// prompt.
json aiAgentConversation(Provider provider, const std::string& system, const std::string& text,
                         const std::vector<VXMAIAttachment>& images) {
  json conversation = json::array();
  switch (provider) {
    case Provider::claude:
      conversation.push_back({{"role", "user"}, {"content", VXMAIClient::anthropicContent(text, images)}});
      break;
    case Provider::openai:
      if (!system.empty()) conversation.push_back({{"role", "system"}, {"content", system}});
      conversation.push_back({{"role", "user"}, {"content", VXMAIClient::openAIContent(text, images)}});
      break;
    case Provider::gemini:
      conversation.push_back({{"role", "user"}, {"parts", VXMAIClient::geminiParts(text, images)}});
      break;
    case Provider::native: break;
  }
  return conversation;
}

std::string aiAgentURL(Provider provider, const std::string& model) { return VXMAIClient::completionURL(provider, model); }

std::vector<std::pair<std::string, std::string>> aiAgentHeaders(Provider provider, const std::string& key) {
  switch (provider) {
    case Provider::claude: return {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
    case Provider::openai: return {{"Authorization", "Bearer " + key}};
    case Provider::gemini: return {{"x-goog-api-key", key}};
    case Provider::native: break;
  }
  return {};
}

json aiAgentBody(Provider provider, const std::string& model, const std::string& system, const json& conversation) {
  json body = json::object();
  switch (provider) {
    case Provider::claude:
      // The Messages API requires max_tokens; it caps the length of one reply, not of the whole
      // run.
      body = {{"model", model}, {"max_tokens", 32000}, {"messages", conversation}, {"tools", aiToolsForAnthropic()}};
      if (!system.empty()) body["system"] = system;
      break;
    case Provider::openai:
      // system is not used here, since the conversation already begins with it; adding it again
      // would send it twice.
      body = {{"model", model}, {"messages", conversation}, {"tools", aiToolsForOpenAI()}};
      break;
    case Provider::gemini:
      // The explicit json::array fixes the nesting as a list holding one object,
      // [{"function_declarations": ...}], where bare braces could be read as another shape.
      body = {{"contents", conversation},
              {"tools", json::array({{{"function_declarations", aiToolsForGemini()}}})}};
      if (!system.empty()) body["system_instruction"] = {{"parts", json::array({{{"text", system}}})}};
      break;
    case Provider::native: break;
  }
  return body;
}

// Odd replies are mostly read as empty instead of failing: missing strings become "", missing
// objects {}. Only an OpenAI reply without a usable first message throws, as it has no turn to
// send back.
VXMAIAgentReply aiReadAgentReply(Provider provider, const json& reply) {
  VXMAIAgentReply out;
  switch (provider) {
    case Provider::claude: {
      const json content = agentWireObjects(reply, "content");
      for (const json& block : content) {
        const std::string type = agentWireText(block, "type");
        if (type == "text") {
          out.texts.push_back(agentWireText(block, "text"));
        } else if (type == "tool_use") {
          out.calls.push_back({agentWireText(block, "id"), agentWireText(block, "name"), agentWireObject(block, "input")});
        }
      }
      // The whole content goes back, including blocks of types the loop skipped, so the tool_use
      // ids are there for the later tool_result blocks to match.
      out.turn = {{"role", "assistant"}, {"content", content}};
      out.stopReason = agentWireText(reply, "stop_reason");
      out.text = agentWireJoined(out.texts);
      break;
    }
    case Provider::openai: {
      // Kept in a named local because message points into it until the end of the case.
      const json choices = agentWireObjects(reply, "choices");
      if (choices.empty()) throw VXMAIError::badResponse();
      const json* message = agentWireMember(choices[0], "message", json::value_t::object);
      if (!message) throw VXMAIError::badResponse();
      out.text = agentWireText(*message, "content");
      if (!out.text.empty()) out.texts.push_back(out.text);
      for (const json& call : agentWireObjects(*message, "tool_calls")) {
        const json function = agentWireObject(call, "function");
        const json* arguments = agentWireMember(function, "arguments", json::value_t::string);
        // OpenAI sends arguments as JSON inside a string. With exceptions off, bad text parses to
        // a discarded value: "{\"n\":1}" gives {"n":1}, while "oops" and "[1]" both end as {}.
        json input = json::parse(arguments ? arguments->get<std::string>() : std::string("{}"), nullptr, false);
        if (!input.is_object()) input = json::object();
        out.calls.push_back({agentWireText(call, "id"), agentWireText(function, "name"), std::move(input)});
      }
      out.turn = *message;
      break;
    }
    case Provider::gemini: {
      const json candidates = agentWireObjects(reply, "candidates");
      json content = json::object();
      if (!candidates.empty()) content = agentWireObject(candidates[0], "content");
      for (const json& part : agentWireObjects(content, "parts")) {
        // Two separate checks, not an else: a part is searched for text and for a call, and their
        // order within each list is kept.
        if (const json* text = agentWireMember(part, "text", json::value_t::string)) out.texts.push_back(text->get<std::string>());
        if (const json* call = agentWireMember(part, "functionCall", json::value_t::object))
          out.calls.push_back({"", agentWireText(*call, "name"), agentWireObject(*call, "args")});
      }
      // Set even when no candidate came, so the turn is then just {"role":"model"}, with no texts
      // and no calls.
      content["role"] = "model";
      out.turn = std::move(content);
      out.text = agentWireJoined(out.texts);
      break;
    }
    case Provider::native: break;
  }
  return out;
}

void aiAppendToolResults(Provider provider, json& conversation,
                         const std::vector<std::pair<VXMAIAgentCall, std::string>>& results) {
  switch (provider) {
    case Provider::claude: {
      // All results go into a single user message, as the Messages API expects the answers to one
      // assistant turn together in the next message. OpenAI instead takes one "tool" message per
      // call.
      json blocks = json::array();
      for (const auto& [call, result] : results)
        blocks.push_back({{"type", "tool_result"}, {"tool_use_id", call.id}, {"content", result},
                          {"is_error", aiToolResultIsError(result)}});
      conversation.push_back({{"role", "user"}, {"content", std::move(blocks)}});
      break;
    }
    case Provider::openai:
      for (const auto& [call, result] : results)
        conversation.push_back({{"role", "tool"}, {"tool_call_id", call.id}, {"content", result}});
      break;
    case Provider::gemini: {
      json parts = json::array();
      for (const auto& [call, result] : results) {
        // Gemini wants an object as the response. A result of {"ok":true} is passed on as it is,
        // while "done" or "[1,2]" is wrapped as text, giving {"result":"done"}. Calls have no id
        // here, so name and order tie a result to its call.
        json response = json::parse(result, nullptr, false);
        if (!response.is_object()) response = {{"result", result}};
        parts.push_back({{"functionResponse", {{"name", call.name}, {"response", std::move(response)}}}});
      }
      conversation.push_back({{"role", "user"}, {"parts", std::move(parts)}});
      break;
    }
    case Provider::native: break;
  }
}
