// The agent's tool dispatcher: a tool call (name, decoded arguments, the
// active document's editor engine) becomes one result text, as a rule a
// compact JSON object with a Boolean "ok". The script-library tools run in the
// application; svg_run_jsx runs its code unchanged; every other tool runs its
// body wrapped in a self-calling function that decodes the arguments and
// answers the body's result as JSON text. Main thread.
//
// A call ends at its time limit: the drawing engine runs scripts to the end
// on the main thread, so the limit is handed to the script runner's watchdog
// (the run is stopped and rolled back whole); an engine that answers later is
// raced against a timer on the main queue. Either way the model reads "tool
// call timed out after 45s", and the answer comes only once the engine call
// has ended.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

class VXMEditorEngine;

inline constexpr double aiToolTimeoutSeconds = 45;

// Runs the call and hands its result text to done (on the main thread; at
// once for the native tools and for refusals).
void runAITool(const std::string& name, const nlohmann::json& arguments, VXMEditorEngine& engine,
               std::function<void(std::string)> done);
std::string runNativeAITool(const std::string& name, const nlohmann::json& arguments);
std::string wrapAIToolScript(const std::string& body, const nlohmann::json& arguments);

std::string aiToolErrorResult(const std::string& message);
bool aiToolResultIsError(const std::string& text);
std::string aiToolArgumentsSummary(const nlohmann::json& arguments, int limit);
std::string aiToolArgumentText(const std::string& key, const nlohmann::json& arguments);

// Tests shorten the time limit (0 restores aiToolTimeoutSeconds).
void vxmSetAIToolTimeoutForTesting(double seconds);
