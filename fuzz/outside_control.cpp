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
#include "app/paste/paste_special.h"
#include "app/settings/settings_window.h"
#include "app/shell/do_script.h"
#include "app/shell/json_commands.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/outside_control_bus.h"
#include "app/shell/single_instance.h"
#include "fuzz/booted_drawing.h"
#include "fuzz/check.h"
#include "platform/core/main_queue.h"
#include "platform/core/pasteboard.h"
#include "services/welcome/open_scheme.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The folder of the handed-in files: a picture, a folder, a FIFO and links
// to them and to a device; the settings window closed once it is up.
const fs::path& handed_folder() {
  static const fs::path files = [] {
    const fs::path made = vxmfuzz::offscreen_application() / "handed";
    fs::create_directories(made / "a-folder");
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString((made / "picture.png").string()));
    ::mkfifo((made / "fifo").c_str(), 0600);
    std::error_code ec;
    fs::create_symlink(made / "picture.png", made / "link-to-picture", ec);
    fs::create_symlink(made / "fifo", made / "link-to-fifo", ec);
    fs::create_symlink("/dev/zero", made / "link-to-zero", ec);
    // Settings is a modal dialog: closed once it is up.
    QObject::connect(&VXMSettingsNotifier::shared(), &VXMSettingsNotifier::willShow, [] {
      QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      });
    });
    return made;
  }();
  return files;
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
  vxmfuzz::drain_main_queue();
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
  vxmfuzz::BootedDrawing& drawing = vxmfuzz::booted_drawing();
  const std::string before = drawing.saved();
  const int64_t cursor = drawing.model().undoCursor();

  for (const json& request : requests) command_reply(*drawing.ctl, request, false);
  FUZZ_CHECK_SAME(before, drawing.saved());
  FUZZ_CHECK(drawing.model().undoCursor() == cursor);

  for (const json& request : requests) command_reply(*drawing.ctl, request, true);
  drawing.back_to(cursor);
  FUZZ_CHECK(drawing.model().undoCursor() == cursor);
  FUZZ_CHECK_SAME(before, drawing.saved());
}

std::string with_folder(std::string text) {
  const std::string folder = handed_folder().string();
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
  vxmfuzz::BootedDrawing& drawing = vxmfuzz::booted_drawing();
  const std::string before = drawing.saved();
  const int64_t cursor = drawing.model().undoCursor();
  drawing.ctl->pasteArtwork(*artwork);
  vxmfuzz::drain_main_queue();
  FUZZ_CHECK(drawing.model().undoCursor() <= cursor + 1);
  drawing.back_to(cursor);
  FUZZ_CHECK_SAME(before, drawing.saved());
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
  vxmfuzz::drain_main_queue();
  FUZZ_CHECK(VXMNewDocumentController::shared().documents().size() == documents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  (void)handed_folder();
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
