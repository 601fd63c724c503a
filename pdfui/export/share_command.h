// File ▸ Share… of a PDF document: the saved file itself when nothing changed
// since it was saved, else a copy assembled into a private folder (mode 0700,
// "VXMShare-<uuid>" in the temporary folder; earlier runs' folders are
// removed at launch), offered in a menu of what the desktop has: "Email…"
// (the desktop portal's Email with the file attached, else xdg-email),
// "Open With…" (the portal's OpenURI asking for the program, else
// xdg-open), "Show in File Manager" (the file manager's ShowItems on the
// session bus, else the folder opened) and "Copy" (the file's URL and its
// bytes on the clipboard). The portal is handed an open file, never a path
// to read; no shell runs. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;
class QMenu;
class VXMDocManager;

namespace vxm::pdfui {

// Shows the share menu and answers the text of the item chosen ("" for
// none); tests install their own.
std::function<std::string(QMenu& menu)>& shareMenuRunner();
// Starts a desktop program detached with its arguments (no shell); answers
// whether it started. Tests install their own.
std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>& shareLauncher();

// The session bus the desktop's portal and file manager are asked on; tests
// install a private one.
std::function<QDBusConnection()>& shareBus();

// The file a share hands on, or none after presenting why.
std::optional<std::string> shareFileForDocument(VXMDocManager& doc);
// Removes the share folders earlier runs left in the temporary folder: our
// own, a day old at least (a running instance may still be handing one on).
void removeStaleShareFolders();

void x_share_document(VXMDocManager& doc);

void registerShareCommands();

}  // namespace vxm::pdfui
