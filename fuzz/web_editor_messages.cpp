// What the drawing editor's page posts to the application: one message (its
// name chosen by the first byte, its body the JSON text after it) handed to
// the web editor engine's dispatcher over a recording host and controller,
// and the path the page asks to write checked against the data folder.
// In the text, "@DATA" stands for the data folder, "@OUT" for a folder
// beside it and "@HOME" for the home folder; the data folder holds a
// subfolder "sub" with a file, a link "out" to the folder beside it, a link
// "sub/up" to the data folder's parent and a link "sub/file-out" to a file
// beside it.
// - A message is dispatched without an exception leaving the engine; what
//   the host is handed is sound: a dropped file's name is a bare name, a
//   zoom is finite, a tool is one of the catalogue's.
// - The page's file write changes nothing but files inside a subfolder of
//   the data folder (the folder itself, its links and everything outside
//   stay as they were), and answers a JSON object whose "ok" says whether it
//   wrote.
// - A write path the check accepts is absolute, as the links resolve it, and
//   lies strictly inside a subfolder of the data folder; it is never a folder.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engines/core/doc_manager.h"
#include "engines/core/reporting.h"
#include "engines/core/tool.h"
#include "engines/web/web_editor_engine.h"
#include "engines/web/web_editor_messages.h"
#include "fuzz/check.h"
#include "platform/core/main_queue.h"
#include "platform/core/unified_log.h"
#include "tests/engines/web/web_editor_test_util.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct PageFolders {
  fs::path root, data, out, home;
};

// The scratch folder for the run, removed at exit.
const PageFolders& page_folders() {
  static const PageFolders folders = [] {
    std::string tmpl = (fs::temp_directory_path() / "vxm-fuzz-page-XXXXXX").string();
    PageFolders f;
    f.root = fs::path(::mkdtemp(tmpl.data()));
    f.data = f.root / "data";
    f.out = f.root / "beside";
    f.home = f.root / "home";
    ::setenv("HOME", f.home.c_str(), 1);
    // Nothing is logged: the process log keeps every line (memory an input
    // would leave behind), and the log file is not the run's to write.
    for (platform::LogType type : {platform::LogType::debug, platform::LogType::info, platform::LogType::standard,
                                   platform::LogType::error, platform::LogType::fault})
      platform::UnifiedLog::shared().set_enabled(type, false);
    vxm_set_log_file_writer([](std::string_view, std::string_view) {});
    static const fs::path* const removed = new fs::path(f.root);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*removed, ec);
    });
    return f;
  }();
  return folders;
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The folders as every input starts from them.
void reset_folders(const PageFolders& f) {
  std::error_code ec;
  for (const fs::path& p : {f.data, f.out, f.home}) fs::remove_all(p, ec);
  fs::create_directories(f.data / "sub", ec);
  fs::create_directories(f.out, ec);
  fs::create_directories(f.home, ec);
  write_text(f.data / "sub" / "kept.txt", "kept");
  write_text(f.out / "outside.txt", "outside");
  write_text(f.home / "home.txt", "home");
  fs::create_directory_symlink(f.out, f.data / "out", ec);
  fs::create_directory_symlink(f.root, f.data / "sub" / "up", ec);
  fs::create_symlink(f.out / "outside.txt", f.data / "sub" / "file-out", ec);
}

// Every entry under the root (links not followed): its kind and bytes.
std::map<fs::path, std::string> folder_state(const fs::path& root) {
  std::map<fs::path, std::string> state;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path& p = it->path();
    const fs::file_status s = fs::symlink_status(p, ec);
    if (fs::is_symlink(s)) {
      state[p] = "link " + fs::read_symlink(p, ec).string();
    } else if (fs::is_directory(s)) {
      state[p] = "folder";
    } else {
      std::ifstream in(p, std::ios::binary);
      state[p] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return state;
}

// Inside a subfolder of the data folder, below it (not the subfolder itself).
bool inside_a_subfolder(const fs::path& data, const fs::path& p) {
  const fs::path rel = p.lexically_relative(data);
  if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".") return false;
  return std::distance(rel.begin(), rel.end()) >= 2;
}

std::string substitute(std::string text, const PageFolders& f) {
  for (const auto& [token, path] : {std::pair<std::string, fs::path>{"@DATA", f.data}, {"@OUT", f.out}, {"@HOME", f.home}})
    for (size_t at = 0; (at = text.find(token, at)) != std::string::npos;) {
      text.replace(at, token.size(), path.string());
      at += path.string().size();
    }
  return text;
}

struct PageHost : VXMWebEditorHost {
  fs::path data;
  std::optional<fs::path> applicationDataFolder() override { return data; }
  void feedbackChatDrop(const std::string& name, const std::string&, const std::string&) override {
    FUZZ_CHECK_MSG(!name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos, name);
  }
  void feedbackChatDropURL(const std::string& url) override {
    FUZZ_CHECK_MSG(url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0, url);
  }
  void setCurrentZoom(float zoom) override { FUZZ_CHECK(std::isfinite(zoom)); }
  void adoptEditorTool(vxm_tool tool) override { FUZZ_CHECK(vxm_tool_from_raw(vxm_tool_raw_value(tool)) == tool); }
  void paintFamily(const std::string& family) override { FUZZ_CHECK(family == "text" || family == "shape"); }
  void textMetrics(std::optional<double> leading, std::optional<double> tracking,
                   std::optional<double> wordSpacing) override {
    (void)leading, (void)tracking, (void)wordSpacing;
  }
};

struct PageController : VXMDocManagerProtocol {
  void setUndoStackPointer(int64_t) override {}
  void refreshDependentPalettes() override {}
  bool editor_ready() const override { return true; }
  void markDocumentEdited() override {}
  void applyPaintSummary(const std::optional<std::string>&, const std::optional<std::string>&) override {}
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) override { FUZZ_CHECK(panel != nullptr); }
  void setCanvasSize(double width, double height) override { FUZZ_CHECK(std::isfinite(width) && std::isfinite(height)); }
};

// What the write-path check accepts lies where it must.
void check_write_path(const PageFolders& f, const std::string& requested) {
  const std::optional<fs::path> target = vxmWebPageWritePath(f.data, requested, f.home);
  if (!target) return;
  FUZZ_CHECK_MSG(target->is_absolute(), target->string());
  std::error_code ec;
  FUZZ_CHECK_MSG(fs::weakly_canonical(*target, ec) == *target && !ec, target->string());
  FUZZ_CHECK_MSG(inside_a_subfolder(fs::weakly_canonical(f.data), *target), requested + " -> " + target->string());
  FUZZ_CHECK_MSG(!fs::is_directory(*target, ec), target->string());
}

// What the page's write changed lies inside a subfolder of the data folder.
void check_changes(const PageFolders& f, const std::map<fs::path, std::string>& before, const std::string& what) {
  const std::map<fs::path, std::string> after = folder_state(f.root);
  for (const auto& [path, state] : before) {
    const auto it = after.find(path);
    if (it != after.end() && it->second == state) continue;
    FUZZ_CHECK_MSG(state.rfind("file ", 0) == 0 && inside_a_subfolder(f.data, path),
                   what + ": " + path.string() + (it == after.end() ? " went" : " changed"));
  }
  // A new subfolder of the data folder (or one below it), or a file inside one.
  for (const auto& [path, state] : after)
    if (!before.count(path))
      FUZZ_CHECK_MSG(state == "folder" ? inside_a_subfolder(f.data, path / "x")
                                       : state.rfind("file ", 0) == 0 && inside_a_subfolder(f.data, path),
                     what + ": " + path.string() + " was made");
}

void drain_queue() {
  for (int turn = 0; turn < 100 && platform::MainQueue::shared().drain() > 0; ++turn) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"msg", "msg", "msg", "log", "err", "scriptlog", "other"};
  const std::string name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  const PageFolders& f = page_folders();
  reset_folders(f);
  const std::string text = substitute(vxmfuzz::bytes(data + 1, size - 1), f);

  // The text as a path the page asks to write, whatever it is.
  check_write_path(f, text);

  const json body = json::parse(text, nullptr, false);
  if (body.is_discarded()) return 0;
  if (body.is_object())
    if (const auto w = body.find("vxm_write_file"); w != body.end() && w->is_object())
      if (const auto p = w->find("path"); p != w->end() && p->is_string()) check_write_path(f, p->get<std::string>());

  // The write by itself: its answer, and what it changed.
  auto engine = std::make_shared<VXMWebEditorEngine>();
  auto web = std::make_shared<webeditortest::FakeWebView>();
  auto host = std::make_shared<PageHost>();
  auto gui = std::make_shared<PageController>();
  host->data = f.data;
  engine->wk_view = web;
  engine->host = host;
  engine->gui_delegatex = gui;
  if (body.is_object())
    if (const auto w = body.find("vxm_write_file"); w != body.end() && w->is_object()) {
      const auto p = w->find("path");
      const auto b = w->find("b64");
      if (p != w->end() && p->is_string() && b != w->end() && b->is_string()) {
        const auto before = folder_state(f.root);
        const json reply = json::parse(engine->writeFileFromPage(p->get<std::string>(), b->get<std::string>()), nullptr, false);
        FUZZ_CHECK(reply.is_object() && reply.contains("ok") && reply["ok"].is_boolean());
        check_changes(f, before, "the page's write of " + p->get<std::string>());
        reset_folders(f);
      }
    }

  // The message through the dispatcher, with and without the controller.
  const auto before = folder_state(f.root);
  engine->didReceiveScriptMessage(name, body);
  drain_queue();
  check_changes(f, before, "a message");
  engine->gui_delegatex.reset();
  engine->didReceiveScriptMessage(name, body);
  drain_queue();
  check_changes(f, before, "a message without the controller");
  engine.reset();
  drain_queue();
  platform::MainQueue::shared().advance(1000);
  drain_queue();
  return 0;
}
