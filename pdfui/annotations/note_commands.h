// The note commands of a PDF document: Edit ▸ Add Note (an empty popup at
// (72, 72) of the current page; the note is made when text is committed),
// Edit ▸ Show Notes on Page (a popup for every note of the page, cascaded),
// and opening the popup of an existing note (from the canvas, the
// annotations palette). A refused add or edit never loses the typed text:
// one alert says so and the text goes to the clipboard. Main thread only.
#pragma once

#include <QRect>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "gfx/geometry.h"

class VXMDocManager;

namespace vxm::pdfui {

// Where new notes, sounds and stamps land on their page (page space).
inline constexpr double kNewAnnotationX = 72, kNewAnnotationY = 72;
// The 0-based page the annotation commands act on.
int64_t annotationCommandPage(const VXMDocManager& doc);

// Opens (or brings forward) the popup of the note; whether one now shows.
bool openPdfNotePopup(VXMDocManager& doc, int64_t page, int64_t objNum, std::optional<QRect> screenRect,
                      bool exclusive);
// A popup for the note snapshot ("objNum", "author", "date", "contents", "rect").
void presentPdfNotePopup(VXMDocManager& doc, int64_t page, const nlohmann::json& note,
                         std::optional<QRect> screenRect, bool exclusive);
// A page rectangle (page space) on the screen; none without a canvas, for a
// page outside the chrome or a rectangle without area.
std::optional<QRect> pdfPageScreenRect(VXMDocManager& doc, int64_t page, const gfx::Rect& pageRect);
// Adds a note with the text at (x, y) of the page (page space; (72, 72)
// unless told) in the colour the user chose for new notes; false (logged,
// beeped, told) when refused.
bool addPdfNote(VXMDocManager& doc, int64_t page, const std::string& text, double x = kNewAnnotationX,
                double y = kNewAnnotationY);
// An empty popup for a new note at (x, y) of the page; committed text
// becomes the note there (Add Note, the canvas's note tool).
void beginNewPdfNote(VXMDocManager& doc, int64_t page, double x, double y);

void x_add_note(VXMDocManager& doc);
void x_show_notes(VXMDocManager& doc);

// The typed text on the clipboard and one alert saying so.
void keepTypedText(const std::string& message, const std::string& text);

void registerNoteCommands();

}  // namespace vxm::pdfui
