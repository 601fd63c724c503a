/*
 * Takes a request's text from the call or from a file, decides whether it is a JSON command or
 * JSX, runs it against a document and answers through one callback. The checks in perform go in
 * order (outside control, text, document), and one that fails answers before a timer exists. After
 * them both kinds of run share one record of the answer, which the run's callback and the timer
 * race to fill. The environment passed in supplies the switch, the document and the limit, so
 * perform does not ask the shared document controller itself.
 */
#include "app/shell/do_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <QUrl>

#include "app/controller/doc_manager.h"
#include "app/settings/mcp_pane.h"
#include "app/shell/document.h"
#include "app/shell/json_commands.h"
#include "app/shell/new_document_controller.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "engines/native/skia_scripting.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"

namespace {

bool doScriptBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string doScriptTrimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && doScriptBlank(text[a])) ++a;
  while (b > a && doScriptBlank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// 64 x 1,048,576 = 67,108,864 bytes; a file of exactly that size is still read, as both checks
// refuse only what is larger.
constexpr size_t kDoScriptMaxFileBytes = size_t(64) << 20;

std::string doScriptWholeSeconds(double seconds) { return std::to_string(int64_t(std::llround(seconds))); }

}  // namespace

std::optional<std::string> vxmReadRegularFile(const std::string& path, size_t maxBytes, std::string* reason) {
  // Opened without blocking, so a FIFO handed in never holds the main thread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (reason) *reason = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Checked on the open descriptor, not the path, so the file tested is the one read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) {
    if (reason) *reason = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EFBIG : EINVAL);
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The limit is checked again because a file can grow after fstat, or report a size of 0 while
    // it has content. A failed read is tested first, so -1 never enters the sum as a size.
    if (n < 0 || bytes.size() + size_t(n) > maxBytes) {
      // errno is read before close, which may change it.
      if (reason) *reason = std::strerror(n < 0 ? errno : EFBIG);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  return bytes;
}

VXMDoScriptEnvironment vxmStandardDoScriptEnvironment() {
  VXMDoScriptEnvironment env;
  env.externalControl = [] { return vxmMCPExternalControlEnabled(platform::UserDefaults::standard()); };
  env.activeDocument = []() -> std::shared_ptr<VXMDocManager> {
    VXMNewDocumentController& documents = VXMNewDocumentController::shared();
    std::shared_ptr<Document> doc = documents.currentDocument();
    if (!doc && !documents.documents().empty()) doc = documents.documents().front();
    if (!doc) return nullptr;
    // Making the window also starts the native boot, and showWindows does nothing without a
    // window, so the order matters.
    if (!doc->windowController()) {
      doc->makeWindowControllers();
      doc->showWindows();
    }
    return doc->doc_gui;
  };
  return env;
}

void vxmInstallOpenDocumentsForScripts() {
  VXMSkiaScripting::setOpenDocuments([] {
    std::vector<VXMScriptOpenDocument> out;
    for (const std::shared_ptr<Document>& doc : VXMNewDocumentController::shared().documents()) {
      if (!doc) continue;
      VXMScriptOpenDocument entry;
      entry.name = doc->displayName();
      if (entry.name.empty()) entry.name = "Untitled";
      // A document without a Skia engine is still listed, with its model left unset. The address
      // taken here does not keep the engine alive.
      if (doc->doc_gui)
        if (std::shared_ptr<VXMSkiaEngine> engine = doc->doc_gui->nativeEngineIfSkia()) entry.model = &engine->native_model();
      out.push_back(std::move(entry));
    }
    return out;
  });
}

std::optional<std::string> VXMDoScriptCommand::scriptText(const std::string& script, const std::string& file,
                                                          const std::string& home, std::string* error) {
  // Only the test uses the trimmed copy; the script goes on with its blanks. Script text wins when
  // a file is given too.
  if (!doScriptTrimmed(script).empty()) return script;
  if (file.empty()) {
    *error = "no script text and no 'file' path given.";
    return std::nullopt;
  }
  std::string path = file;
  if (path.rfind("file:", 0) == 0) {
    // QUrl takes off the scheme and decodes escapes, so a%20b.jsx is opened as "a b.jsx".
    const QUrl url(QString::fromStdString(path));
    if (url.isLocalFile()) path = url.toLocalFile().toStdString();
  } else if (path[0] == '~') {
    std::string base = home;
    if (base.empty())
      if (const char* h = std::getenv("HOME")) base = h;
    path = base + path.substr(1);
  }
  std::string reason;
  std::optional<std::string> text = vxmReadRegularFile(path, kDoScriptMaxFileBytes, &reason);
  if (!text) *error = "could not read file '" + path + "': " + reason;
  return text;
}

std::optional<nlohmann::json> VXMDoScriptCommand::jsonCommand(const std::string& text) {
  const std::string trimmed = doScriptTrimmed(text);
  if (trimmed.empty() || trimmed[0] != '{') return std::nullopt;
  // With exceptions off, a parse error gives a discarded value, which is no object. So a JSX block
  // such as { var a = 1; } yields none here and perform runs it as a script.
  nlohmann::json object = nlohmann::json::parse(trimmed, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  const auto cmd = object.find("cmd");
  if (cmd == object.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) return std::nullopt;
  return object;
}

std::string VXMDoScriptCommand::resultText(const VXMScriptResult& r) {
  if (r.ok) {
    if (r.value && !r.value->empty()) return *r.value;
    if (!r.output.empty()) return r.output;
    return "OK";
  }
  std::string text = "ERROR: " + r.error.value_or("unknown script error");
  if (!r.output.empty()) text += "\n" + r.output;
  return text;
}

void VXMDoScriptCommand::perform(const std::string& script, const std::string& file, const VXMDoScriptEnvironment& env,
                                 std::function<void(std::string)> done) {
  if (!env.externalControl || !env.externalControl()) return done(std::string("ERROR: ") + kVXMExternalControlOff);
  std::string error;
  const std::optional<std::string> text = scriptText(script, file, env.home, &error);
  if (!text) return done("ERROR: " + error);
  if (text->empty()) return done("ERROR: empty script.");
  const std::shared_ptr<VXMDocManager> controller = env.activeDocument ? env.activeDocument() : nullptr;
  if (!controller) return done("ERROR: no active document.");

  struct Race {
    bool finished = false;
    std::shared_ptr<platform::DelayedPost> timer;
    std::function<void(std::string)> done;
  };
  auto race = std::make_shared<Race>();
  race->done = std::move(done);
  auto finish = [race](std::string answer) {
    if (race->finished) return;
    // Set before cancel and done, so that a callback either of them triggers finds the race over.
    // The flag has no lock: finish must run on the main thread, as the timer does.
    race->finished = true;
    if (race->timer) race->timer->cancel();
    race->done(std::move(answer));
  };
  const double seconds = env.timeoutSeconds;
  const std::string whole = doScriptWholeSeconds(seconds);

  if (std::optional<nlohmann::json> request = jsonCommand(*text)) {
    const std::string timedOut =
        vxmJSONReplyText(nlohmann::json{{"ok", false}, {"error", "command timed out after " + whole + "s."}});
    // Armed before the dispatch, because a command that answers at once must find the timer to
    // cancel it.
    race->timer = platform::MainQueue::shared().post_after(seconds, [finish, timedOut](bool cancelled) {
      if (!cancelled) finish(timedOut);
    });
    dispatchScriptCommand(*request, *controller, env.externalControl,
                          [finish, controller](std::string reply) { finish(std::move(reply)); });
    return;
  }

  const std::string timedOut = "ERROR: script timed out after " + whole + "s.";
  race->timer = platform::MainQueue::shared().post_after(seconds, [finish, timedOut](bool cancelled) {
    if (!cancelled) finish(timedOut);
  });
  std::shared_ptr<VXMEditorEngine> engine = controller->current_pdf_engine;
  if (!engine) engine = controller->current_skia_engine();
  // Through finish, not done: the timer is already running and has to be cancelled.
  if (!engine) return finish("ERROR: no active document.");
  // The runner's watchdog stops the run at the same limit and rolls it back.
  VXMScriptTimeLimit limit(seconds);
  engine->js_run_jsx_a(*text, [finish, timedOut, controller](VXMResult<VXMScriptResult> r) {
    if (!r.ok()) return finish("ERROR: " + tolvendi::describe(r.error()));
    const VXMScriptResult& result = r.value();
    // The watchdog's own message is swapped for timedOut, so a stopped run and a run that never
    // answers give the same text, without the script output that resultText would add.
    if (!result.ok && result.error && result.error->rfind("script timed out after ", 0) == 0) return finish(timedOut);
    finish(resultText(result));
  });
}
