/*
 * Connects the note commands and the canvas to note popups, and the popups back to the PDF model.
 * The command functions pick a page, read its notes as JSON and hand each one to a popup together
 * with callbacks. The model is written only later, when the popup ends and runs one of them.
 * Callbacks hold the document weakly, because a popup may outlive it. Text that can't be written
 * goes through keepTypedText, whichever step refused it.
 */
#include "pdfui/annotations/note_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <ctime>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_page_gesture_slots.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/annotations/annotations_model.h"
#include "pdfui/annotations/note_popup.h"
#include "pdfui/commands/answer_fields.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/commands/command_ui.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

// Identifies a note among the open popups: object 12 on page index 0 gives "0/12". Lookup and
// creation must both build the key here, or one note could get two popups.
std::string note_key(int64_t page, int64_t objNum) { return std::to_string(page) + "/" + std::to_string(objNum); }

void note_beep() {
  if (VXMDocManager::beeper()) VXMDocManager::beeper()();
}

// Needs doc.pdf_model to be set. Malformed JSON does not throw here but yields a discarded value,
// which is why callers test is_array() before they loop.
nlohmann::json note_list(VXMDocManager& doc, int64_t page) {
  return nlohmann::json::parse(doc.pdf_model->notesJSONForPageIndex(page), nullptr, false);
}

}  // namespace

int64_t annotationCommandPage(const VXMDocManager& doc) {
  const int64_t count = doc.pdf_model ? doc.pdf_model->pageCount() : 0;
  // currentPageNumber counts from 1 and the model from 0, so page 3 becomes index 2.
  return currentPageNumber(doc, count) - 1;
}

void keepTypedText(const std::string& message, const std::string& text) {
  // The clipboard is filled before the alert, so the text is already there when the user reads the
  // message.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
  runCommandAlert({CommandAlert::Style::warning, message,
                   "The text you typed is on the clipboard, so you can paste it again.",
                   {"OK"}});
}

std::optional<QRect> pdfPageScreenRect(VXMDocManager& doc, int64_t page, const gfx::Rect& pageRect) {
  VXMSkiaView* canvas = doc.main_skia_view.data();
  // The comparisons are negated so that a NaN size is turned away as well as zero and negative
  // ones.
  if (!(pageRect.width() > 0) || !(pageRect.height() > 0) || !doc.pdf_model || !canvas) return std::nullopt;
  const std::vector<std::map<std::string, double>> chrome = doc.pdf_model->pageChromeList();
  if (page < 0 || page >= int64_t(chrome.size())) return std::nullopt;
  const auto x = chrome[size_t(page)].find("x"), y = chrome[size_t(page)].find("y");
  if (x == chrome[size_t(page)].end() || y == chrome[size_t(page)].end()) return std::nullopt;
  // The page's chrome entry gives its origin in the world. With a page at (0, 800), a note at (72,
  // 72) lies at world (72, 872).
  const gfx::Rect s = canvas->screenRectFromWorldRect(
      gfx::Rect::XYWH(x->second + pageRect.left, y->second + pageRect.top, pageRect.width(), pageRect.height()));
  if (!(s.width() > 0) || !(s.height() > 0)) return std::nullopt;
  // Rounds outwards to whole pixels: left 10.4 with width 20 becomes 10 to 31, so the anchor still
  // covers the whole note.
  return QRectF(s.left, s.top, s.width(), s.height()).toAlignedRect();
}

void presentPdfNotePopup(VXMDocManager& doc, int64_t page, const nlohmann::json& note,
                         std::optional<QRect> screenRect, bool exclusive) {
  const int64_t objNum = answerInteger(note, "objNum");
  const std::string contents = answerText(note, "contents");
  const std::weak_ptr<VXMDocManager> weak = doc.weak_from_this();
  auto popup = VXMPdfNotePopup::make(
      answerText(note, "author"), formatPdfNoteDate(answerText(note, "date")), contents, note_key(page, objNum),
      [weak, page, objNum](const std::string& text) {
        const std::shared_ptr<VXMDocManager> self = weak.lock();
        // A closed document, a missing model and a refused change end the same way: the typed text
        // is kept for the user.
        if (!self || !self->pdf_model || !self->pdf_model->setNoteContentsForPageIndex(page, objNum, text, false))
          keepTypedText("The note\u2019s text could not be changed.", text);
      },
      [] {},
      [weak, page, objNum] {
        if (const std::shared_ptr<VXMDocManager> self = weak.lock(); self && self->pdf_model)
          self->pdf_model->deleteNoteForPageIndex(page, objNum);
      });
  // Without a caller's rectangle, the anchor comes from the note's own "rect". One missing or
  // non-numeric member resets all four numbers to zero. pdfPageScreenRect then returns none, and
  // the popup is cascaded from the document window.
  if (!screenRect) {
    const auto rect = note.is_object() ? note.find("rect") : note.end();
    double x = 0, y = 0, w = 0, h = 0;
    if (rect != note.end() && rect->is_object()) {
      const auto num = [&](const char* key, double* into) {
        const auto it = rect->find(key);
        if (it == rect->end() || !it->is_number()) return false;
        *into = it->get<double>();
        return true;
      };
      if (!(num("x", &x) && num("y", &y) && num("w", &w) && num("h", &h))) x = y = w = h = 0;
    }
    screenRect = pdfPageScreenRect(doc, page, gfx::Rect::XYWH(x, y, w, h));
  }
  // show() puts the popup into the list of open popups, which keeps it alive once this local
  // pointer is gone.
  popup->show(screenRect, documentWindow(doc), exclusive);
}

bool openPdfNotePopup(VXMDocManager& doc, int64_t page, int64_t objNum, std::optional<QRect> screenRect,
                      bool exclusive) {
  // Looked up before the model is asked. A popup already open keeps its place and its exclusive
  // state; the arguments passed here do not change them.
  if (const std::shared_ptr<VXMPdfNotePopup> open = VXMPdfNotePopup::openPopup(note_key(page, objNum))) {
    open->bringForward();
    return true;
  }
  if (!doc.pdf_model) return false;
  const nlohmann::json notes = note_list(doc, page);
  if (!notes.is_array()) return false;
  for (const nlohmann::json& note : notes) {
    if (!note.is_object() || answerInteger(note, "objNum", -1) != objNum) continue;
    presentPdfNotePopup(doc, page, note, screenRect, exclusive);
    return true;
  }
  return false;
}

bool addPdfNote(VXMDocManager& doc, int64_t page, const std::string& text, double x, double y) {
  if (doc.pdf_model) {
    // The colour has to reach the model before the note is added, since the add call itself
    // carries none.
    doc.pdf_model->setNoteColorSetting(doc.userDefaults().string(kNoteColorKey));
    // A result of 1 or more means the note was added. Anything lower falls through to the refusal
    // below, as does a document without a model.
    if (doc.pdf_model->addNoteAtPageIndex(page, x, y, text) >= 1) return true;
  }
  tolvendi::ALog.log_warn("PDF CO-1598: Add Note was refused (see the model's log line)");
  note_beep();
  keepTypedText("The note could not be added.", text);
  return false;
}

void beginNewPdfNote(VXMDocManager& doc, int64_t page, double x, double y) {
  const std::weak_ptr<VXMDocManager> weak = doc.weak_from_this();
  // The popup has no key, so openPopup() never finds it and each call opens a fresh one. Page and
  // position are captured now, so the note lands there even if the user has moved to another page
  // before committing. The two empty callbacks mean that a popup left blank changes nothing in the
  // document.
  auto popup = VXMPdfNotePopup::make(
      userFullName(), shortDateMediumTime(std::time(nullptr)), std::string(), std::nullopt,
      [weak, page, x, y](const std::string& text) {
        if (const std::shared_ptr<VXMDocManager> self = weak.lock())
          addPdfNote(*self, page, text, x, y);
        else
          keepTypedText("The note could not be added.", text);
      },
      [] {}, [] {});
  // The note has no size yet, so a 20 by 20 square at its position serves as the anchor. Being
  // exclusive, this popup closes the others first, which commits their text.
  popup->show(pdfPageScreenRect(doc, page, gfx::Rect::XYWH(x, y, 20, 20)), documentWindow(doc), true);
}

void x_add_note(VXMDocManager& doc) {
  if (!doc.pdf_model) return note_beep();
  beginNewPdfNote(doc, annotationCommandPage(doc), kNewAnnotationX, kNewAnnotationY);
}

void x_show_notes(VXMDocManager& doc) {
  if (!doc.pdf_model) return note_beep();
  const int64_t page = annotationCommandPage(doc);
  const nlohmann::json notes = note_list(doc, page);
  if (!notes.is_array() || notes.empty()) return note_beep();
  for (const nlohmann::json& note : notes) {
    if (!note.is_object()) continue;
    // A note whose popup is open already comes forward (one popup a note).
    if (const auto open = VXMPdfNotePopup::openPopup(note_key(page, answerInteger(note, "objNum")))) {
      open->bringForward();
      continue;
    }
    // Not exclusive, so the page's popups can stay open side by side. Each is anchored by its own
    // note's rectangle.
    presentPdfNotePopup(doc, page, note, std::nullopt, false);
  }
}

void registerNoteCommands() {
  VXMDocManager::registerMenuAction("x_add_note", x_add_note);
  VXMDocManager::registerMenuAction("x_show_notes", x_show_notes);
  vxmPdfNoteOpenSlot() = [](VXMDocManager& doc, int64_t page, int64_t objNum, const gfx::Rect& r, bool exclusive) {
    std::optional<QRect> anchor;
    // A rectangle without area is passed on as none, which makes presentPdfNotePopup work out the
    // anchor from the note.
    if (r.width() > 0 && r.height() > 0) anchor = QRectF(r.left, r.top, r.width(), r.height()).toAlignedRect();
    openPdfNotePopup(doc, page, objNum, anchor, exclusive);
  };
}

}  // namespace vxm::pdfui
