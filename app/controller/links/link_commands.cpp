// The Links palette's file commands (VXMLinksVM): update all, relink, edit
// original, extract one, extract all, and their naming rules.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/controller/links/link_payload.h"
#include "app/controller/links/link_stores.h"
#include "app/controller/links/links_model.h"
#include "app/controller/links_original.h"
#include "engines/core/editor_engine.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/base64.h"

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char holding a non-ASCII byte can be.
std::string link_commands_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}


std::string link_commands_file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The error_code overload turns a failing query, such as a folder that may not be searched, into
// false instead of an exception. An empty path is false without asking the disk.
bool link_commands_exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

// Writes the bytes beside the file and renames them over it once whole, so
// that a failed write (a full disk) leaves an earlier file there as it was;
// the error's text when it fails.
std::optional<std::string> link_commands_write(const std::string& path, const std::string& bytes) {
  // A value means failure here, so callers test the result as "if it failed"; nullopt is success.
  if (const std::error_code ec = platform::write_file_atomic(path, bytes)) return ec.message();
  return std::nullopt;
}

}  // namespace

// With no alert panel installed the message is dropped silently, so a command must not depend on
// the user having seen it.
void VXMLinksVM::alert(void* window, const std::string& title, const std::string& message) const {
  if (vxmLinkPanels().alert) vxmLinkPanels().alert(window, title, message);
}

// Posts the engine's image update to the main queue and asks for a fresh list once it is answered.
// The engine is held weakly across both waits, so a closed document is not kept alive by a pending
// update. The update's result is ignored: after a failed one the list is still requested and
// `then` still runs.
void VXMLinksVM::updateThenList(const std::string& id, const std::string& href, const std::string& link,
                                const std::string& name, const std::optional<std::string>& orig, bool preview,
                                std::function<void()> then) {
  std::shared_ptr<VXMEditorEngine> engine = js();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([=, this] {
    std::shared_ptr<VXMEditorEngine> e = weak.lock();
    if (!e) return;
    e->js_update_image_a(id, href, link, name, false, false, orig, preview, [=, this](VXMResult<void>) {
      std::shared_ptr<bool> held = alive.lock();
      std::shared_ptr<VXMEditorEngine> after = weak.lock();
      // `this` may be touched only after this test, because the model can be destroyed between the
      // call and the engine's answer. The destructor sets the shared flag to false, so both the
      // pointer and its value are checked.
      if (!held || !*held || !after) return;
      requestList(after);
      if (then) then();
    });
  });
}

// The counterpart of updateThenList for pixels already written to `path`: the engine is told to
// link the element to that file, under the file's own name. The file must be whole before this is
// called.
void VXMLinksVM::extractThenList(const VXMLinkItem& item, const std::string& path) {
  std::shared_ptr<VXMEditorEngine> engine = js();
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  // Copied out of `item` because the posted block runs after this method has returned, when the
  // caller's item may be gone.
  const std::string id = item.id, href = item.href, name = link_commands_file_name(path);
  platform::MainQueue::shared().post([=, this] {
    std::shared_ptr<VXMEditorEngine> e = weak.lock();
    if (!e) return;
    e->js_extract_image_a(id, href, path, name, [=, this](VXMResult<void>) {
      std::shared_ptr<bool> held = alive.lock();
      std::shared_ptr<VXMEditorEngine> after = weak.lock();
      if (held && *held && after) requestList(after);
    });
  });
}

// Re-reads each linked file and sends its pixels to the engine, whether or not it is marked
// modified. A file that cannot be read or does not decode is skipped and the loop goes on, so one
// bad link does not hold up the rest.
void VXMLinksVM::updateAllLinks() {
  // The loop below relies on `missing`, so the flags are brought up to date with the disk first.
  refreshMissing();
  // A copy, because links_ is replaced whole whenever applyList takes in a changed list.
  const std::vector<VXMLinkItem> items = links_;
  for (const VXMLinkItem& i : items) {
    if (!i.linked || i.missing || i.link.empty()) continue;
    // A web link is no file: nothing is read for it.
    if (vxmLinkIsWeb(i.link)) continue;
    const std::string path = resolvedPath(i.link);
    if (!fileExists(i.link)) continue;
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) continue;
    // The extension comes from the path actually read, which a bookmark may redirect, since it
    // decides whether the bytes are kept as they are or re-encoded.
    std::optional<VXMLinkPayload> payload = makeLinkPayload(*bytes, vxmLinkExtension(linkReadPath(defaults(), path)), "high");
    if (!payload || !js()) continue;
    // Stored so that the next refreshModified compares the file with the state just taken and does
    // not mark it modified.
    if (std::optional<VXMFileSnapshot> s = currentFileSnapshot(defaults(), path)) writeLinkSnapshot(defaults(), path, *s);
    updateThenList(i.id, payload->href, i.link, i.name, payload->orig, payload->preview);
  }
}

void VXMLinksVM::relink(const VXMLinkItem& item, void* window) {
  if (!vxmLinkPanels().chooseImage) return;
  const std::weak_ptr<bool> alive = alive_;
  // Taken before the panel opens: afterwards `item` may refer to a list entry that has been
  // replaced, so just the id is carried on.
  const std::string id = item.id;
  const std::optional<std::string> chosen = vxmLinkPanels().chooseImage(window, "Relink " + item.name);
  std::shared_ptr<bool> held = alive.lock();
  // Cancelling gives none or an empty path. The model itself may also have gone while the panel
  // was open, hence the flag test before defaults() is used.
  if (!chosen || chosen->empty() || !held || !*held) return;
  saveLinkBookmark(defaults(), *chosen);
  relinkTo(id, *chosen, link_commands_file_name(*chosen));
}

// Points the element at `path` and replaces its pixels in one engine update. Everything that can
// fail locally, reading and decoding, happens before the snapshot and the update, so a file that
// is no image leaves the old link as it was.
void VXMLinksVM::relinkTo(const std::string& id, const std::string& path, const std::string& name) {
  const std::optional<std::string> bytes = readFile(path);
  if (!bytes) return;
  std::optional<VXMLinkPayload> payload = makeLinkPayload(*bytes, vxmLinkExtension(linkReadPath(defaults(), path)), "high");
  if (!payload || !js()) return;
  if (std::optional<VXMFileSnapshot> s = currentFileSnapshot(defaults(), path)) writeLinkSnapshot(defaults(), path, *s);
  updateThenList(id, payload->href, path, name, payload->orig, payload->preview);
}

void VXMLinksVM::editOriginal(const std::string& link, void* window) {
  if (link.empty()) return;
  // Two steps: the link text becomes a full path through the document's folder, then a bookmark
  // stored under that path may replace it.
  const std::string path = linkReadPath(defaults(), resolvedPath(link));
  if (!link_commands_exists(path)) {
    tolvendi::ALog.log_warn("edit original: missing source file " + path);
    alert(window, "Edit Original",
          "The original file could not be found:\n" + path +
              "\n\nUse Relink in the Links palette to point the image at its current location.");
    return;
  }
  // The reference comes from the document: only a regular, non-executable
  // image file is handed to the desktop.
  const VXMLinkedOriginal checked = vxmResolveLinkedOriginal(path, documentFolder());
  // A refused file is logged with its reason but raises no alert, unlike a missing one.
  if (!checked.openable) {
    tolvendi::ALog.log_warn("edit original: " + checked.path + " not opened: " + checked.reason);
    return;
  }
  tolvendi::ALog.log_verbose("edit original: opening " + link_commands_file_name(checked.path) + " in the default app");
  // The checked path is handed over, not the one built above, so what was tested is what opens.
  // Without an installed opener the short circuit avoids calling an empty function and the same
  // error is logged.
  if (!vxmLinkedOriginalOpener() || !vxmLinkedOriginalOpener()(checked.path))
    tolvendi::ALog.log_error("edit original failed: the file could not be handed to its application");
}

// Embedded images can be extracted without further conditions. A linked one qualifies just when
// its file exists in a temporary or cache folder: "/tmp/a.png" does, "/home/u/a.png" does not.
bool VXMLinksVM::canExtract(const VXMLinkItem& item) const {
  if (!item.linked) return true;
  return !item.link.empty() && !item.missing && isTemporaryLocation(resolvedPath(item.link));
}

// Finds the image's bytes and a file extension for them. A linked file on disk comes first; if it
// is unreadable or empty, or the link is a web address, the copy held in the document is decoded
// instead. None means that neither source gave any bytes.
std::optional<std::pair<std::string, std::string>> VXMLinksVM::pixelBytes(const VXMLinkItem& item) const {
  if (item.linked && !item.link.empty() && !vxmLinkIsWeb(item.link)) {
    const std::string path = resolvedPath(item.link);
    if (std::optional<std::string> bytes = readFile(path); bytes && !bytes->empty()) {
      std::string ext = vxmLinkExtension(linkReadPath(defaults(), path));
      return std::make_pair(std::move(*bytes), ext.empty() ? std::string("png") : ext);
    }
  }
  // `orig` is preferred because `href` may be a reduced preview, and extracting that would lose
  // pixels.
  const std::string& uri = item.orig.empty() ? item.href : item.orig;
  const size_t comma = uri.find(',');
  if (comma == std::string::npos || uri.rfind("data:", 0) != 0) return std::nullopt;
  bool ok = false;
  const std::string_view text = std::string_view(uri).substr(comma + 1);
  // Base64 text broken up by spaces or line ends is refused as a whole, before the decoder sees
  // it.
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  std::string bytes = svgscene::base64_decode(text, ok);
  if (!ok || bytes.empty()) return std::nullopt;
  return std::make_pair(std::move(bytes), extensionForDataURI(uri));
}

std::string VXMLinksVM::extensionForDataURI(const std::string& uri) {
  if (uri.rfind("data:", 0) != 0) return "png";
  const std::string rest = uri.substr(5);
  // The type ends at the first ";", or at the "," when there are no parameters. For
  // "data:image/JPEG;base64,..." the rest is cut at 10, giving "image/jpeg" after lowering, and so
  // "jpg".
  size_t end = rest.find(';');
  if (end == std::string::npos) end = rest.find(',');
  const std::string type = link_commands_lower(rest.substr(0, end));
  if (type == "image/png") return "png";
  if (type == "image/jpeg" || type == "image/jpg") return "jpg";
  if (type == "image/gif") return "gif";
  if (type == "image/tiff") return "tiff";
  if (type == "image/webp") return "webp";
  if (type == "image/bmp") return "bmp";
  return "png";
}

// Builds a plain file name from a name found in the document. With extension "png",
// "../pics/.cat.v2.JPG" becomes ".cat.v2.JPG", then "cat.v2.JPG", then "cat.v2", and finally
// "cat.v2.png".
std::string VXMLinksVM::suggestedFileName(const VXMLinkItem& item, const std::string& extension) {
  std::string base = item.name.empty() ? item.id : item.name;
  // Only the last path component: a name never leads out of the chosen folder.
  if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
  // Control characters go before the leading dots; the other way round, a dot hidden behind one
  // would end up first and make a hidden file.
  base.erase(std::remove_if(base.begin(), base.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
             base.end());
  // A name of nothing but dots gives npos here, which erases it all, and the "image" fallback
  // below takes over.
  base.erase(0, base.find_first_not_of('.'));
  if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  if (base.empty()) base = "image";
  return base + "." + extension;
}

// Returns the first free name in the folder: "cat.png", then "cat 2.png", "cat 3.png" and so on.
// It reserves nothing, so the caller must write the file before asking again, or two images of one
// name would get the same path.
std::string VXMLinksVM::uniqueDestination(const std::string& folder, const std::string& fileName) {
  const std::filesystem::path dir(folder);
  std::filesystem::path candidate = dir / fileName;
  const std::filesystem::path name(fileName);
  const std::string stem = name.stem().string(), ext = name.extension().string();
  for (int n = 2; link_commands_exists(candidate.string()); ++n) candidate = dir / (stem + " " + std::to_string(n) + ext);
  return candidate.string();
}

void VXMLinksVM::extractImage(const VXMLinkItem& item, void* window) {
  if (!canExtract(item)) return;
  // Read before the save panel opens, so the user is not asked for a place when there is nothing
  // to save, and the panel can propose the right extension.
  const std::optional<std::pair<std::string, std::string>> pixels = pixelBytes(item);
  if (!pixels) {
    alert(window, "Extract Failed",
          item.linked ? "The temporary file for " + item.name +
                            " could not be read, and the document holds no usable copy of its pixels."
                      : std::string("The embedded image data could not be read."));
    return;
  }
  if (!vxmLinkPanels().chooseSaveFile) return;
  const std::string message = item.linked ? "Extract " + item.name + " out of its temporary location and link it here"
                                          : "Extract " + item.name + " as a linked file";
  // The item is copied because the panel may stay open while the list behind the reference
  // changes.
  const VXMLinkItem captured = item;
  const std::weak_ptr<bool> alive = alive_;
  const std::optional<std::string> chosen =
      vxmLinkPanels().chooseSaveFile(window, message, suggestedFileName(item, pixels->second), pixels->second);
  if (!chosen || chosen->empty()) return;
  // The write comes before the bookmark, the snapshot and the engine's update, so a failed write
  // leaves the document's image untouched.
  if (std::optional<std::string> error = link_commands_write(*chosen, pixels->first)) {
    alert(window, "Extract Failed", "Could not write " + link_commands_file_name(*chosen) + ": " + *error);
    return;
  }
  std::shared_ptr<bool> held = alive.lock();
  if (!held || !*held) return;
  saveLinkBookmark(defaults(), *chosen);
  recordLinkSnapshot(defaults(), *chosen);
  extractThenList(captured, *chosen);
}

// Writes each embedded image into one chosen folder and links it there. Images that fail are
// counted and left embedded, and a single alert at the end gives their number.
void VXMLinksVM::extractAllEmbedded(void* window) {
  // Collected as copies before the panel opens, so the count in its message and the images
  // extracted agree even if the list changes meanwhile.
  std::vector<VXMLinkItem> embedded;
  for (const VXMLinkItem& i : links_)
    if (!i.linked) embedded.push_back(i);
  if (embedded.empty() || !vxmLinkPanels().chooseFolder) return;
  const size_t count = embedded.size();
  const std::weak_ptr<bool> alive = alive_;
  const std::optional<std::string> folder = vxmLinkPanels().chooseFolder(
      window, "Choose a folder to extract " + std::to_string(count) + " embedded image" + (count == 1 ? "" : "s"),
      "Extract Here");
  std::shared_ptr<bool> held = alive.lock();
  if (!folder || folder->empty() || !held || !*held) return;
  saveLinkBookmark(defaults(), *folder);
  size_t failures = 0;
  for (const VXMLinkItem& i : embedded) {
    const std::optional<std::pair<std::string, std::string>> pixels = pixelBytes(i);
    if (!pixels) {
      ++failures;
      continue;
    }
    // Asked afresh for each image after the previous one was written, so two embedded images both
    // called "logo" land in "logo.png" and "logo 2.png".
    const std::string destination = uniqueDestination(*folder, suggestedFileName(i, pixels->second));
    if (link_commands_write(destination, pixels->first)) {
      ++failures;
      continue;
    }
    saveLinkBookmark(defaults(), destination);
    recordLinkSnapshot(defaults(), destination);
    // Each image posts its own engine update and its own list request; nothing waits for the
    // earlier ones to finish.
    extractThenList(i, destination);
  }
  if (failures > 0)
    alert(window, "Extract All",
          std::to_string(failures) + " image" + (failures == 1 ? "" : "s") + " could not be extracted.");
}
