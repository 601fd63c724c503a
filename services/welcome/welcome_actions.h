// What the welcome window's cards and buttons do. Most first dismiss the
// window with their reason and then act on a later main-queue turn; a tool
// card and Merge PDFs may first have the user choose a PDF, open it, and
// wait (0.2 s a try, 30 tries) for it to become the active PDF document
// before they send their command or append pages. Every flow holds the
// window weakly. Main thread only.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/welcome/welcome_content.h"

class VXMSplashWindow;

namespace vxm::welcome {

// The Open panel of the tool cards and Merge PDFs: PDF files only, one or
// several, with a message; the chosen paths in the panel's order, none when
// cancelled. Tests replace it.
std::function<std::vector<std::string>(bool multiple, const QString& message)>& pdfPanelRunner();
inline constexpr const char* kMergeMessage =
    "Choose the PDFs to merge — the first opens as the document, the others are appended in order";

// The active document is an open PDF document.
bool documentReady();

// The eight actions of the window's content.
SplashActions splashActions(VXMSplashWindow& window);

// Installs the content (and its actions) as the welcome window's content,
// its synced documents those the sync sets (SyncedDocumentsSource).
void installWelcomeContent();

}  // namespace vxm::welcome
