/*
 * Watches the application through one event filter and decides, when a numeric field gains the
 * focus, whether its whole text is selected or an earlier range comes back. Key presses, left
 * clicks and counted select-alls move three counters, and a recorded range is given back only
 * while none of them has moved since it was stamped. Signals from watched fields keep the running
 * session and the snapshot current, and losing the focus turns that session into the ended one.
 * All of this shares one static state without a lock, so it belongs to the main thread.
 */
#include "app/fields/numeric_field_editing.h"

#include "app/fields/numeric_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace VXMNumericFieldEditing {
namespace {

// Both marks are dynamic properties of the widget itself, so they go away with it and no list of
// fields has to be kept.
constexpr const char* kMarker = "vxmNumericField";
constexpr const char* kWatched = "vxmNumericFieldWatched";

// A field's text and selection, stamped with the counters when recorded. A
// session is unchanged since stamping while no key was pressed, no mouse
// button went down and no select-all was made since.
struct Session {
  // Turns null when the field is destroyed, so a stale session matches no live field.
  QPointer<QLineEdit> control;
  QString string;
  // With a length of 0, start is the caret position.
  int start = 0;
  int length = 0;
  int64_t typing = 0, mouse = 0, select = 0;
};

struct State {
  int64_t typingCount = 0;  // key presses the application received
  int64_t mouseCount = 0;   // left mouse presses
  int64_t selectCount = 0;  // select-alls made on a field
  std::optional<Session> activeSession;      // the numeric field being edited
  std::optional<Session> endedSession;       // the numeric field whose editing ended last
  std::optional<Session> selectionSnapshot;  // the last text and selection of the focused line edit
  // True while selectionChanged puts a range back, so the signals of that change do not start
  // another restore.
  bool restoringSelection = false;
};

State& state() {
  static State s;
  return s;
}

void stamp(Session& s) {
  s.typing = state().typingCount;
  s.mouse = state().mouseCount;
  s.select = state().selectCount;
}

// Only equality is tested, so it does not matter by how much a counter has moved.
bool unchanged(const Session& s) {
  return s.typing == state().typingCount && s.mouse == state().mouseCount && s.select == state().selectCount;
}

// The text must match as well as the counters. An empty text is never fresh, so an empty field has
// no snapshot to give back.
bool freshFor(const QLineEdit* field) {
  const std::optional<Session>& s = state().selectionSnapshot;
  return s && !s->string.isEmpty() && s->string == field->text() && unchanged(*s);
}

// QLineEdit reports a selection start of -1 when nothing is selected, so the caret position stands
// in, with length 0.
std::pair<int, int> selectionOf(const QLineEdit* field) {
  if (field->hasSelectedText()) return {field->selectionStart(), field->selectionLength()};
  return {field->cursorPosition(), 0};
}

bool coversAll(const QLineEdit* field, int start, int length) {
  return !field->text().isEmpty() && start == 0 && length == field->text().size();
}

// Whether the field is the one its window's keyboard goes to.
bool isEditing(const QLineEdit* field) { return field && field->window()->focusWidget() == field; }

void select(QLineEdit* field, int start, int length) {
  // The recorded range may be longer than the present text. Range (3, 2) on the four characters
  // "12.5" keeps start 3 and has its length cut to 1.
  const int size = int(field->text().size());
  start = std::clamp(start, 0, size);
  length = std::clamp(length, 0, size - start);
  if (length == 0)
    field->setCursorPosition(start);
  else
    field->setSelection(start, length);
}

void selectAllCounted(QLineEdit* field) {
  // Counted before the call, because selectAll fires selectionChanged at once: with the old count
  // the snapshot could still be fresh, and the earlier range would be put back over the new one.
  ++state().selectCount;
  field->selectAll();
}

Session sessionOf(QLineEdit* field, int start, int length) {
  Session s{field, field->text(), start, length};
  stamp(s);
  return s;
}

void recordSnapshot(QLineEdit* field, bool collapse) {
  auto [start, length] = selectionOf(field);
  // A selection of the whole text is kept as a caret at its end when the caller asks for it: (0,
  // 4) on "12.5" becomes (4, 0). textChanged asks for this, selectionChanged records the range as
  // it is.
  if (collapse && coversAll(field, start, length)) {
    start = int(field->text().size());
    length = 0;
  }
  state().selectionSnapshot = sessionOf(field, start, length);
}

void beginEditing(QLineEdit* field) {
  State& st = state();
  if (freshFor(field)) {
    // Copied, because applySelection fires selectionChanged, which can replace the snapshot while
    // its values are still needed.
    const Session snap = *st.selectionSnapshot;
    st.activeSession = sessionOf(field, snap.start, snap.length);
    st.endedSession.reset();
    applySelection(field, snap.start, snap.length);
  } else if (st.endedSession && st.endedSession->control == field && st.endedSession->string == field->text() && unchanged(*st.endedSession)) {
    // Copied before the reset below destroys it. Returning by Tab is itself a counted key press,
    // so the ended session then no longer matches and the whole text is selected.
    const Session ended = *st.endedSession;
    st.activeSession = sessionOf(field, ended.start, ended.length);
    st.endedSession.reset();
    applySelection(field, ended.start, ended.length);
  } else {
    // Records the whole text in advance, as the range that the scheduled select-all will produce.
    st.activeSession = sessionOf(field, 0, int(field->text().size()));
    st.endedSession.reset();
    // Without this, a caret move before the next turn would let selectionChanged refresh the old
    // snapshot, and scheduleSelectAll would take it for a selection to keep.
    st.selectionSnapshot.reset();
    scheduleSelectAll(field);
  }
}

void endEditing(QLineEdit* field) {
  State& st = state();
  if (!st.activeSession || st.activeSession->control != field) return;
  // Text and counters are taken at this moment; the range stays the one the signals recorded last.
  st.activeSession->string = field->text();
  stamp(*st.activeSession);
  st.endedSession = st.activeSession;
  st.activeSession.reset();
}

void textChanged(QLineEdit* field) {
  State& st = state();
  if (st.activeSession && st.activeSession->control == field) {
    st.activeSession->string = field->text();
    std::tie(st.activeSession->start, st.activeSession->length) = selectionOf(field);
  }
  if (isEditing(field)) recordSnapshot(field, true);
}

void selectionChanged(QLineEdit* field) {
  State& st = state();
  if (!isEditing(field)) return;
  auto [start, length] = selectionOf(field);
  // The program moved the selection of the field being edited (a rewrite of
  // its text): nothing was typed, clicked or selected since the user's last
  // selection, so that one comes back.
  if (!st.restoringSelection && st.selectionSnapshot && freshFor(field) && !field->text().isEmpty() &&
      (start != st.selectionSnapshot->start || length != st.selectionSnapshot->length)) {
    // select fires this same handler again. With the flag set, the nested call skips the restore
    // and goes on to record the range.
    st.restoringSelection = true;
    select(field, st.selectionSnapshot->start, st.selectionSnapshot->length);
    st.restoringSelection = false;
    return;
  }
  if (st.activeSession && st.activeSession->control == field) {
    st.activeSession->string = field->text();
    st.activeSession->start = start;
    st.activeSession->length = length;
  }
  // Refreshes an existing snapshot but never starts one; only textChanged does that. After
  // beginEditing has cleared it, caret moves alone leave none.
  if (st.selectionSnapshot && (st.selectionSnapshot->string == field->text() || st.selectionSnapshot->control == field))
    recordSnapshot(field, false);
}

void watch(QLineEdit* field) {
  // Focus arrives many times, and connecting again each time would run the handlers once more per
  // signal.
  if (field->property(kWatched).toBool()) return;
  field->setProperty(kWatched, true);
  QObject::connect(field, &QLineEdit::textChanged, field, [field] { textChanged(field); });
  QObject::connect(field, &QLineEdit::selectionChanged, field, [field] { selectionChanged(field); });
  QObject::connect(field, &QLineEdit::cursorPositionChanged, field, [field] { selectionChanged(field); });
}

// Ctrl alone with A: the focused text's select-all, never the menu's.
bool isSelectAllKey(const QKeyEvent* key) {
  // Other modifier flags, such as the keypad's, are masked out; Ctrl+Shift+A still differs and is
  // refused.
  const Qt::KeyboardModifiers mods =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return mods == Qt::ControlModifier && key->key() == Qt::Key_A;
}

QWidget* focusedText(QObject* receiver) {
  // A receiver that is not a widget, or no receiver, falls back to the active window.
  QWidget* window = receiver && receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
  if (!window) window = QApplication::activeWindow();
  QWidget* focus = window ? window->focusWidget() : nullptr;
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
    return focus;
  return nullptr;
}

// Returns false for null or any other widget, which lets the key travel on.
bool selectAllIn(QWidget* text) {
  if (auto* line = qobject_cast<QLineEdit*>(text)) {
    selectAllCounted(line);
  } else if (auto* edit = qobject_cast<QTextEdit*>(text)) {
    ++state().selectCount;
    edit->selectAll();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(text)) {
    ++state().selectCount;
    plain->selectAll();
  } else {
    return false;
  }
  return true;
}

class Filter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        // Counted for any key and receiver, before the field acts on it, so the text change that
        // follows is stamped with the new count.
        ++state().typingCount;
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched->isWidgetType() && isSelectAllKey(key)) return selectAllIn(focusedText(watched));
        break;
      }
      case QEvent::ShortcutOverride:
        // Keeps a menu's Ctrl+A from taking the key from a text being edited.
        if (isSelectAllKey(static_cast<QKeyEvent*>(event)) && focusedText(watched)) {
          // Qt delivers an accepted override as an ordinary KeyPress, which the case above turns
          // into the select-all.
          event->accept();
          return true;
        }
        break;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ++state().mouseCount;
        break;
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
        // Qt sends the second press of a double click as this event in place of MouseButtonPress,
        // so it is counted here.
        ++state().mouseCount;
        // The field selects a word first; the whole text replaces it on the next turn.
        if (auto* field = qobject_cast<QLineEdit*>(watched); field && isNumericField(field)) {
          QPointer<QLineEdit> guarded(field);
          QTimer::singleShot(0, field, [guarded] {
            if (guarded && isEditing(guarded)) selectAllCounted(guarded);
          });
        }
        break;
      case QEvent::FocusIn:
        if (auto* field = qobject_cast<QLineEdit*>(watched)) {
          // Every line edit is watched, since keeping the caret is not limited to numeric fields;
          // sessions are.
          watch(field);
          if (isNumericField(field)) beginEditing(field);
        }
        break;
      case QEvent::FocusOut:
        if (auto* field = qobject_cast<QLineEdit*>(watched)) endEditing(field);
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void install() {
  static bool installed = false;
  // Returns before setting the flag when there is no QApplication yet, so a later call can still
  // install. The filter is owned by qApp.
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = true;
  qApp->installEventFilter(new Filter(qApp));
}

void markNumeric(QLineEdit* field) {
  if (field) field->setProperty(kMarker, true);
}

bool isNumericField(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) && widget->property(kMarker).toBool();
}

void scheduleSelectAll(QLineEdit* field) {
  const int64_t typing = state().typingCount;
  QPointer<QLineEdit> guarded(field);
  const bool given = field != nullptr;
  // The context is qApp and not the field, so the callback runs even if the field is destroyed
  // meanwhile.
  QTimer::singleShot(0, qApp, [typing, guarded, given] {
    if (state().typingCount != typing) return;
    if (given && guarded && isEditing(guarded)) {
      if (!freshFor(guarded)) selectAllCounted(guarded);
      return;
    }
    // Reached without a field, and also when the given one is gone or no longer has the focus.
    QWidget* window = QApplication::activeWindow();
    auto* focus = window ? qobject_cast<QLineEdit*>(window->focusWidget()) : nullptr;
    if (focus && !freshFor(focus)) selectAllCounted(focus);
  });
}

void applySelection(QLineEdit* field, int start, int length) {
  if (!field) return;
  select(field, start, length);
  const int64_t typing = state().typingCount;
  QPointer<QLineEdit> guarded(field);
  // Repeated because focus-in calls this before the field has handled the event, and QLineEdit
  // selects everything when focused by Tab. With the field as context, its destruction cancels the
  // timer.
  QTimer::singleShot(0, field, [typing, guarded, start, length] {
    if (state().typingCount == typing && guarded && isEditing(guarded)) select(guarded, start, length);
  });
}

// A reference, so that a caller can raise the count before its own selectAll.
int64_t& selectCount() { return state().selectCount; }
int64_t typingCount() { return state().typingCount; }
int64_t mouseCount() { return state().mouseCount; }

std::optional<double> evaluate(std::string_view text) { return evaluateArithmetic(text); }

}  // namespace VXMNumericFieldEditing
