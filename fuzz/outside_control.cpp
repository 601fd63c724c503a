// What other programs of the desktop hand the application: the
// single-instance hand-over's request, the outside-control command's text
// (a JSON command, run on a drawing the document controller booted), the
// image handed in for a signature, the artwork other applications put on
// the pasteboard, and the application's own link schemes. The first byte
// chooses which; the rest is what was handed in.
// - Hand-over: every argument taken is a URI or an absolute path, none empty;
//   a relative one is taken only with an absolute folder, inside which it is
//   resolved; no more are taken than were sent.
// - Commands (up to four, one a line): a text is a JSON command only when it
//   is an object naming a command; each is answered exactly once with a JSON object whose "ok" is a
//   boolean. With outside control switched off no command changes the
//   drawing; switched on, what a command did is undone step by step back to
//   the drawing's bytes.
// - Handed-in image: an image read is never empty and stays within the
//   codecs' allocation limit. In a URI or path "@DIR" stands for a folder
//   holding a picture, a folder, a FIFO and links to them and to a device:
//   only a regular file is read (a FIFO or a device never blocks the read).
// - Pasted artwork: the second byte chooses the pasteboard type that holds
//   the bytes; the artwork read is the SVG text (holding "<svg"), the PDF
//   bytes as found, or a PNG of some pixels; pasted into the drawing, it is
//   at most one step, undone back to the drawing's bytes.
// - Link schemes: a text is taken exactly when it is "scheme:" of one of the
//   two schemes; taking it opens no document.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/paste/paste_special.h"
#include "app/settings/pref_ui_obj.h"
#include "app/settings/settings_window.h"
#include "app/shell/do_script.h"
#include "app/shell/json_commands.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/open_scheme.h"
#include "app/shell/outside_control_bus.h"
#include "app/shell/single_instance.h"
#include "engines/native/skia_engine.h"
#include "fuzz/check.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/core/pasteboard.h"
#include "platform/core/unified_log.h"
#include "platform/qt/user_defaults.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Three shapes in one layer.
constexpr const char* kOutsideDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"120\" viewBox=\"0 0 200 120\">\n"
    "  <g id=\"layer1\"><title>Layer 1</title>\n"
    "    <rect id=\"r1\" x=\"10\" y=\"10\" width=\"40\" height=\"30\" fill=\"#ff0000\" stroke=\"#000\"/>\n"
    "    <rect id=\"r2\" x=\"80\" y=\"20\" width=\"30\" height=\"30\" fill=\"#00ff00\"/>\n"
    "    <ellipse id=\"e1\" cx=\"150\" cy=\"60\" rx=\"20\" ry=\"10\" fill=\"#0000ff\"/>\n"
    "  </g>\n</svg>\n";

// The document as the window's document class keeps it, reduced to what the
// controller asks of it.
class OutsideDocument : public VXMDocumentHost {
 public:
  std::string text = kOutsideDrawing;
  int64_t count = 0;
  bool edited = false;
  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return false; }
  void markEditedDeferred() override { updateChangeCount(VXMChangeKind::done); }
  void markEdited() override { updateChangeCount(VXMChangeKind::done); }
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return count; }
  void updateChangeCount(VXMChangeKind kind) override {
    ++count;
    edited = kind == VXMChangeKind::done;
  }
  bool isDocumentEdited() const override { return edited; }
};

class OutsideViewController : public VXMDocViewController {
 public:
  void presentError(const std::exception_ptr&) override {}
  VXMGPURulerContainerView* skia_container() const override { return nullptr; }
  QWidget* view() const override { return nullptr; }
  void removeOrganizeKeyMonitor() override {}
};

void drain_outside_queue() {
  for (int turn = 0; turn < 200 && platform::MainQueue::shared().pending() > 0; ++turn)
    platform::MainQueue::shared().drain();
}

// The process: an offscreen application with private settings folders, the
// log quiet, and the scratch folder of the handed-in files.
struct OutsideProcess {
  fs::path folder;
  OutsideProcess() {
    std::string tmpl = (fs::temp_directory_path() / "vxm-fuzz-outside-XXXXXX").string();
    folder = ::mkdtemp(tmpl.data());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      ::setenv(var, (folder / var).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_outside_control";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // never destroyed (Qt's input devices are statics)
    // The process log keeps every line: memory an input would leave behind.
    for (platform::LogType type : {platform::LogType::debug, platform::LogType::info, platform::LogType::standard,
                                   platform::LogType::error, platform::LogType::fault})
      platform::UnifiedLog::shared().set_enabled(type, false);
    const fs::path files = folder / "handed";
    fs::create_directories(files / "a-folder");
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString((files / "picture.png").string()));
    ::mkfifo((files / "fifo").c_str(), 0600);
    std::error_code ec;
    fs::create_symlink(files / "picture.png", files / "link-to-picture", ec);
    fs::create_symlink(files / "fifo", files / "link-to-fifo", ec);
    fs::create_symlink("/dev/zero", files / "link-to-zero", ec);
    // Settings is a modal dialog: closed once it is up.
    QObject::connect(&VXMSettingsNotifier::shared(), &VXMSettingsNotifier::willShow, [] {
      QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      });
    });
    static const fs::path* const removed = new fs::path(folder);
    std::atexit([] {
      std::error_code e;
      fs::remove_all(*removed, e);
    });
  }
};

OutsideProcess& outside_process() {
  static OutsideProcess* process = new OutsideProcess;
  return *process;
}

// A drawing booted by the document controller, kept for the run.
struct OutsideDrawing {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  std::shared_ptr<OutsideDocument> doc = std::make_shared<OutsideDocument>();
  std::shared_ptr<OutsideViewController> vc = std::make_shared<OutsideViewController>();
  std::shared_ptr<VXMDocManager> ctl;
  OutsideDrawing() {
    drain_outside_queue();
    ctl = VXMDocManager::create(vxm::VXMRenderMaster::skia);
    ctl->setStores(&defaults, &prefs);
    ctl->xdoc = doc;
    ctl->current_vc = vc;
    ctl->bootNative(nullptr);
    drain_outside_queue();
    platform::MainQueue::shared().advance(2.5);
    drain_outside_queue();
    FUZZ_CHECK_MSG(ctl->current_skia_engine() != nullptr, "the drawing did not boot");
  }
  VXMSkiaModel& model() { return *ctl->current_skia_engine()->skia_model(); }
  // The drawing's text as a save would write it.
  std::string saved() {
    std::string text;
    ctl->current_skia_engine()->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr) { text = t.value_or(""); });
    return text;
  }
  // Undoes (or redoes what an undo of the input took back) to the cursor.
  void back_to(int64_t cursor) {
    for (int guard = 0; model().undoCursor() < cursor && guard < 64; ++guard) model().redo();
    for (int guard = 0; model().undoCursor() > cursor && guard < 64; ++guard) model().undo();
    drain_outside_queue();
  }
};

OutsideDrawing& outside_drawing() {
  static OutsideDrawing* drawing = new OutsideDrawing;
  return *drawing;
}

void hand_over(const std::string& text) {
  const std::optional<std::vector<std::string>> args = VXMSingleInstance::parseRequest(text);
  if (!args) return;
  const json sent = json::parse(text, nullptr, false);
  FUZZ_CHECK(sent.is_object() && sent.contains("args") && sent["args"].is_array() && sent.contains("cwd") &&
             sent["cwd"].is_string());
  const fs::path cwd = sent["cwd"].get<std::string>();
  size_t wanted = 0;
  for (const json& a : sent["args"]) {
    FUZZ_CHECK(a.is_string());
    const std::string s = a.get<std::string>();
    if (s.empty()) continue;
    const bool uri = s.find("://") != std::string::npos || s.rfind("file:", 0) == 0;
    if (uri || s[0] == '/' || cwd.is_absolute()) ++wanted;
  }
  FUZZ_CHECK(args->size() == wanted);
  for (const std::string& a : *args) {
    FUZZ_CHECK(!a.empty());
    FUZZ_CHECK_MSG(a[0] == '/' || a.find("://") != std::string::npos || a.rfind("file:", 0) == 0, a);
  }
}

std::string command_reply(VXMDocManager& ctl, const json& request, bool control) {
  std::string reply;
  int calls = 0;
  dispatchScriptCommand(request, ctl, [control] { return control; }, [&](std::string text) {
    reply = std::move(text);
    ++calls;
  });
  drain_outside_queue();
  FUZZ_CHECK_MSG(calls == 1, request.dump(-1, ' ', false, json::error_handler_t::replace));
  const json parsed = json::parse(reply, nullptr, false);
  FUZZ_CHECK_MSG(parsed.is_object() && parsed.contains("ok") && parsed["ok"].is_boolean(), reply);
  return reply;
}

void command(const std::string& text) {
  // Up to four commands, one a line, run one after another.
  std::vector<json> requests;
  for (size_t at = 0; at <= text.size() && requests.size() < 4;) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (const std::optional<json> request = VXMDoScriptCommand::jsonCommand(text.substr(at, end - at))) {
      FUZZ_CHECK(request->is_object() && request->contains("cmd") && (*request)["cmd"].is_string() &&
                 !(*request)["cmd"].get_ref<const std::string&>().empty());
      requests.push_back(*request);
    }
    at = end + 1;
  }
  if (requests.empty()) return;
  OutsideDrawing& drawing = outside_drawing();
  const std::string before = drawing.saved();
  const int64_t cursor = drawing.model().undoCursor();

  for (const json& request : requests) command_reply(*drawing.ctl, request, false);
  FUZZ_CHECK_SAME(before, drawing.saved());
  FUZZ_CHECK(drawing.model().undoCursor() == cursor);

  for (const json& request : requests) command_reply(*drawing.ctl, request, true);
  drawing.back_to(cursor);
  FUZZ_CHECK(drawing.model().undoCursor() == cursor);
  FUZZ_CHECK_SAME(before, drawing.saved());
  drawing.ctl->current_skia_engine()->js_deselect_all_a({});
  drain_outside_queue();
}

std::string with_folder(std::string text) {
  const std::string folder = (outside_process().folder / "handed").string();
  for (size_t at = 0; (at = text.find("@DIR", at)) != std::string::npos; at += folder.size())
    text.replace(at, 4, folder);
  return text;
}

void handed_in_image(const std::string& text) {
  // The text up to the first NUL is the URI, the rest the bytes.
  const size_t nul = text.find('\0');
  const std::string uri = with_folder(text.substr(0, nul));
  const QByteArray bytes = nul == std::string::npos ? QByteArray()
                                                    : QByteArray(text.data() + nul + 1, qsizetype(text.size() - nul - 1));
  const std::optional<QImage> image = vxmHandedInImage(uri, bytes);
  if (!image) return;
  FUZZ_CHECK(!image->isNull() && image->width() > 0 && image->height() > 0);
  const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
  if (limit > 0) FUZZ_CHECK(qint64(image->width()) * image->height() * 4 <= limit);
}

void pasted_artwork(uint8_t which, const std::string& bytes) {
  std::vector<std::string> types = {std::string(kVXMPlainStringPasteboardType)};
  for (const char* t : kVXMSVGDataPasteboardTypes) types.emplace_back(t);
  for (const char* t : kVXMPDFPasteboardTypes) types.emplace_back(t);
  for (const char* t : kVXMRasterPasteboardTypes) types.emplace_back(t);
  const std::string& type = types[which % types.size()];
  VXMMemoryPasteboard pasteboard;
  pasteboard.clearAndWrite({{type, bytes}});
  const std::optional<VXMPastedArtwork> artwork = VXMDocManager::readPasteboardArtwork(pasteboard);
  if (!artwork) return;
  switch (artwork->kind) {
    case VXMPastedArtwork::Kind::svg:
      FUZZ_CHECK(artwork->data.find("<svg") != std::string::npos);
      break;
    case VXMPastedArtwork::Kind::pdf:
      FUZZ_CHECK(artwork->data == bytes);
      // The page picture is the page renderer's (the pdf_render target);
      // nothing is placed.
      return;
    case VXMPastedArtwork::Kind::image: {
      FUZZ_CHECK(artwork->data.size() > 8 && artwork->data.compare(0, 4, "\x89PNG") == 0);
      break;
    }
  }
  OutsideDrawing& drawing = outside_drawing();
  const std::string before = drawing.saved();
  const int64_t cursor = drawing.model().undoCursor();
  drawing.ctl->pasteArtwork(*artwork);
  drain_outside_queue();
  FUZZ_CHECK(drawing.model().undoCursor() <= cursor + 1);
  drawing.back_to(cursor);
  FUZZ_CHECK_SAME(before, drawing.saved());
  drawing.ctl->current_skia_engine()->js_deselect_all_a({});
  drain_outside_queue();
}

void link_scheme(const std::string& text) {
  const size_t documents = VXMNewDocumentController::shared().documents().size();
  const bool taken = handleOpenScheme(text);
  std::string scheme;
  const size_t colon = text.find(':');
  if (colon != std::string::npos && colon > 0 && text.substr(0, colon).find('/') == std::string::npos)
    scheme = QUrl(QString::fromStdString(text)).scheme().toLower().toStdString();
  FUZZ_CHECK_MSG(taken == (scheme == "tq-quirnel" || scheme == "quirnel-newsletter"), text);
  FUZZ_CHECK(VXMNewDocumentController::shared().documents().size() == documents);
  // What it asked for runs later on the main queue; none of it opens a document.
  drain_outside_queue();
  FUZZ_CHECK(VXMNewDocumentController::shared().documents().size() == documents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  (void)outside_process();
  const std::string text = vxmfuzz::bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      hand_over(text);
      break;
    case 1:
      command(text);
      break;
    case 2:
      handed_in_image(text);
      break;
    case 3:
      if (!text.empty()) pasted_artwork(uint8_t(text[0]), text.substr(1));
      break;
    default:
      link_scheme(text);
      break;
  }
  return 0;
}
