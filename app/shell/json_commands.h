// The JSON command protocol ("mptest/1") of outside callers: one request
// object drives the front document's editor engine and gets one JSON reply
// text back. DoScript (outside_control.h) hands over the request objects it
// recognises; the dispatcher keeps no state between requests. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class VXMDocManager;

// The thirteen command names, in their fixed order.
const std::vector<std::string>& vxmScriptCommandNames();

// A request member read as a number: a JSON number (a Boolean as 1 or 0), or
// a text that is a decimal number as a whole in the C locale. None otherwise.
std::optional<double> vxmNumberArgument(const nlohmann::json& request, const std::string& key);

// The reply's text: members sorted by key, no white space, "/" written as
// "\/"; a reply that cannot be written (a text that is not UTF-8) becomes
// {"ok":false,"error":"result not encodable"}.
std::string vxmJSONReplyText(const nlohmann::json& reply);

// The refusal of the commands that change a document while outside control
// is switched off ("external control is disabled in Settings ▸ MCP Server.").
extern const char* const kVXMExternalControlOff;

// Runs one request against the controller's engine (the PDF engine when set,
// else the drawing engine) and calls done exactly once with the reply text.
// externalControl tells whether outside control is switched on now. Never
// throws; engine errors become replies.
void dispatchScriptCommand(const nlohmann::json& request, VXMDocManager& controller,
                           const std::function<bool()>& externalControl, std::function<void(std::string)> done);
