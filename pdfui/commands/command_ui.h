// What the PDF commands of this folder share: their alerts, dialogs and save
// panels, each run through a seam that tests answer without a person; the
// page a command starts from; the window its sheets go on; the user's name;
// and the hook that has the pages' thumbnails drawn again after a
// command changed them. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;
class VXMDocManager;

namespace vxm::pdfui {

// An application-modal alert: its style, message, informative text and
// buttons in order; the first is the default (Return), a button named
// "Cancel" answers Escape.
struct CommandAlert {
  enum class Style { informational, warning };
  Style style = Style::informational;
  std::string message;
  std::string informative;
  std::vector<std::string> buttons{"OK"};
  bool operator==(const CommandAlert&) const = default;
};

// Runs the alert and answers the index of the button that closed it (0 the
// first; Escape without a "Cancel" button answers the last). Tests install
// their own.
std::function<int(const CommandAlert& alert)>& commandAlertRunner();
int runCommandAlert(const CommandAlert& alert);
// The alert a runner shows: a QMessageBox over the active window.
int execCommandAlert(const CommandAlert& alert);

// Runs a dialog of these commands application-modally; true when it was
// accepted. Tests install their own to fill and answer the dialog.
std::function<bool(QDialog& dialog)>& commandDialogRunner();

// A save panel of these commands: the proposed file name, the name filter
// ("Word Document (*.docx)"), the suffix a name without one gets, the folder
// it opens in (the document's, else none), the panel's message and an
// optional accessory placed under its controls. With chooseFolder it chooses
// one existing folder (no files; new folders may be made), its accept button
// reading `prompt` when one is given.
struct CommandSavePanel {
  std::string title = "Save";
  std::string proposedName;
  std::string nameFilter;
  std::string defaultSuffix;
  std::string directory;
  std::string message;
  QWidget* accessory = nullptr;
  bool chooseFolder = false;
  std::string prompt;
};
// Chooses the file (none: cancelled); tests install their own.
std::function<std::optional<std::string>(CommandSavePanel& panel)>& commandSavePanelRunner();
// The panel as a command runs it: field editing ended in every window and
// the palettes hidden while it is up (shown again before the answer is
// used); the folder of the document's file when the panel names none.
std::optional<std::string> runCommandSavePanel(VXMDocManager& doc, CommandSavePanel& panel);

// The 1-based page a command starts from: the PDF engine's current page when
// the document has one, else the controller's own, clamped to 1 .. pageCount.
int64_t currentPageNumber(const VXMDocManager& doc, int64_t pageCount);
// The page count of the document's PDF model; 0 without a model or pages, and
// then the command's `guard` line is logged as a warning.
int64_t commandPageCount(const VXMDocManager& doc, const char* guard);
// The document's window, which carries the commands' sheets; null without one.
QWidget* documentWindow(const VXMDocManager& doc);

// Told after a command changed the pages' content, so that the page
// thumbnails are drawn afresh (the pages sidebar installs it).
std::function<void(VXMDocManager& doc)>& pageThumbnailsStale();

// The user's full name: the first field of the account's passwd comment,
// else the login name.
std::string userFullName();

}  // namespace vxm::pdfui
