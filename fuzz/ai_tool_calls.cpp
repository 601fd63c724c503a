// What an AI model asks of the editor: up to three tool calls, one a line
// (the line's first byte chooses the tool of the agent's table, or a name no
// tool has; the rest is the call's arguments, a JSON object), carried out one
// after another by the dispatcher on a drawing
// the document controller booted, with the script library over a private
// Scripts folder holding one script.
// - The call is answered exactly once, with a JSON object whose "ok" is a
//   boolean; a tool the table does not hold is refused as unknown.
// - A script tool runs its body on arguments that reach it as the model
//   wrote them: the wrapped script carries them, Base64-encoded, as their
//   compact JSON text (or "{}" when they cannot be written).
// - A script tool's run is at most one step, a library tool's none; undoing
//   them gives the drawing's bytes back.
// - The library tools change nothing outside the Scripts folder: a saved
//   script is a ".jsx" file directly inside it (and only when the call
//   succeeded), a read one is a script of the library, its source as stored.
// - The arguments' summary is the whole of it, or, past its limit, its first
//   limit - 1 characters and "\u2026}".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/booted_drawing.h"
#include "fuzz/check.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/ai_text.h"
#include "services/ai/ai_tools.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/skia_scripting.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kToolsSeedScript = "// kept\napp.activeDocument;\n";

// The drawing with the scripting host installed, a call's time limit of a
// second (a run past it is stopped and rolled back), and the library's folder.
vxmfuzz::BootedDrawing& tools_drawing() {
  static vxmfuzz::BootedDrawing* drawing = [] {
    (void)vxmfuzz::offscreen_application();
    vxm_set_resource_folder(
        fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / ".." / ".." / "resources").string());
    vxmInstallScriptingHost();
    vxmSetAIToolTimeoutForTesting(1);
    return &vxmfuzz::booted_drawing();
  }();
  return *drawing;
}

// The Scripts folder as every input starts from it: one script.
fs::path reset_scripts_folder() {
  const std::optional<fs::path> folder = VXMScriptsVM::shared().userScriptsFolder();
  FUZZ_CHECK(folder.has_value());
  std::error_code ec;
  fs::remove_all(*folder, ec);
  fs::create_directories(*folder, ec);
  std::ofstream(*folder / "Kept.jsx", std::ios::binary) << kToolsSeedScript;
  VXMScriptsVM::shared().reload();
  return *folder;
}

std::map<fs::path, std::string> tools_files(const fs::path& root) {
  std::map<fs::path, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[it->path()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The arguments as the wrapped script carries them.
void check_wrapped(const VXMAITool& tool, const json& arguments) {
  const std::string script = wrapAIToolScript(tool.body, arguments);
  FUZZ_CHECK(script.find(tool.body) != std::string::npos);
  const std::string mark = "JSON.parse(__b64d(\"";
  const size_t at = script.find(mark);
  FUZZ_CHECK(at != std::string::npos);
  const size_t end = script.find('"', at + mark.size());
  FUZZ_CHECK(end != std::string::npos);
  const std::optional<std::string> carried = tolvendi::from_base64(script.substr(at + mark.size(), end - at - mark.size()));
  FUZZ_CHECK(carried.has_value());
  std::string written;
  try {
    written = arguments.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    written = "{}";
  }
  FUZZ_CHECK_SAME(written, *carried);
}

// One call: its answer, and what it did to the files and the drawing's steps.
void tools_call(vxmfuzz::BootedDrawing& drawing, const fs::path& scripts, const std::string& name, const json& arguments) {
  const fs::path root = vxmfuzz::offscreen_application();
  const std::map<fs::path, std::string> files_before = tools_files(root);
  const int64_t cursor = drawing.model().undoCursor();

  // A summary longer than its limit is cut to limit - 1 characters and "…}".
  const std::string whole = aiToolArgumentsSummary(arguments, 0);
  const std::string summary = aiToolArgumentsSummary(arguments, 120);
  if (vxmAICharCount(whole) <= 120) {
    FUZZ_CHECK_SAME(whole, summary);
  } else {
    FUZZ_CHECK_MSG(vxmAICharCount(summary) == 121 && summary.size() >= 4 &&
                       summary.compare(summary.size() - 4, 4, "\u2026}") == 0,
                   summary);
    FUZZ_CHECK(whole.compare(0, summary.size() - 4, summary, 0, summary.size() - 4) == 0);
  }
  const VXMAITool* tool = vxmAITool(name);
  if (tool && !tool->native && name != "svg_run_jsx") check_wrapped(*tool, arguments);

  int answers = 0;
  std::string result;
  runAITool(name, arguments, drawing.engine(), [&](std::string text) {
    ++answers;
    result = std::move(text);
  });
  vxmfuzz::drain_main_queue();
  FUZZ_CHECK_MSG(answers == 1, name);
  const json answer = json::parse(result, nullptr, false);
  FUZZ_CHECK_MSG(answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean(), name + ": " + result);
  if (!tool) FUZZ_CHECK_SAME(aiToolErrorResult("unknown tool: " + name), result);
  // A script tool's run is at most one step; a library tool's none.
  FUZZ_CHECK_MSG(drawing.model().undoCursor() <= cursor + (tool && !tool->native ? 1 : 0), name);

  // Only a saved script inside the Scripts folder is new or changed.
  const std::map<fs::path, std::string> files_after = tools_files(root);
  for (const auto& [path, text] : files_after) {
    const auto was = files_before.find(path);
    if (was != files_before.end() && was->second == text) continue;
    FUZZ_CHECK_MSG(name == "svg_save_script" && answer["ok"] == true && path.parent_path() == scripts &&
                       path.extension() == ".jsx",
                   name + " wrote " + path.string());
  }
  for (const auto& [path, text] : files_before) FUZZ_CHECK_MSG(files_after.count(path), name + " removed " + path.string());
  if (name == "svg_save_script" && answer["ok"] == true) {
    FUZZ_CHECK(answer.contains("path") && answer["path"].is_string());
    const fs::path saved = answer["path"].get<std::string>();
    FUZZ_CHECK_MSG(saved.parent_path() == scripts && files_after.count(saved), saved.string());
    FUZZ_CHECK(arguments.contains("source") && arguments["source"].is_string());
    FUZZ_CHECK_SAME(arguments["source"].get<std::string>(), files_after.at(saved));
  }
  if (name == "svg_read_script" && answer["ok"] == true) {
    FUZZ_CHECK(answer.contains("source") && answer["source"].is_string() && answer.contains("name"));
    const std::optional<VXMScript> script = VXMScriptsVM::shared().findScript(arguments["name"].get<std::string>());
    FUZZ_CHECK(script.has_value());
    std::ifstream in(script->url, std::ios::binary);
    FUZZ_CHECK_SAME(std::string(std::istreambuf_iterator<char>(in), {}), answer["source"].get<std::string>());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Up to three calls, one a line.
  const std::vector<VXMAITool>& table = vxmAIToolTable();
  std::vector<std::pair<std::string, json>> calls;
  const std::string text = vxmfuzz::bytes(data, size);
  for (size_t at = 0; at < text.size() && calls.size() < 3;) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const size_t which = uint8_t(text[at]) % (table.size() + 1);
    const json arguments = json::parse(text.substr(at + 1, end - at - (end > at ? 1 : 0)), nullptr, false);
    if (arguments.is_object()) calls.emplace_back(which < table.size() ? table[which].name : "svg_no_such_tool", arguments);
    at = end + 1;
  }
  if (calls.empty()) return 0;

  vxmfuzz::BootedDrawing& drawing = tools_drawing();
  const fs::path scripts = reset_scripts_folder();
  const std::string before = drawing.saved();
  const int64_t cursor = drawing.model().undoCursor();
  for (const auto& [name, arguments] : calls) tools_call(drawing, scripts, name, arguments);
  // Every step the calls made undone gives the drawing back.
  drawing.back_to(cursor);
  FUZZ_CHECK_SAME(before, drawing.saved());
  return 0;
}
