// Numeric text fields: a QLineEdit carrying the numeric marker. When such a
// field gains the focus, or is double-clicked, its whole text is selected so
// that typing replaces the value; re-focusing it with nothing typed or
// clicked in between gives back the selection it had. In any line edit Ctrl+A
// selects the field's text and never reaches the menu, and the program
// rewriting the text of a field being edited leaves the user's caret where it
// was. One application event filter, installed once, does all of this.
// Numbers and arithmetic are read by evaluateArithmetic (app/fields/numeric_input.h).
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class QLineEdit;
class QWidget;

namespace VXMNumericFieldEditing {

// Installs the application event filter (later calls do nothing). Needs a
// QApplication.
void install();

// Makes the line edit a numeric field (its marker).
void markNumeric(QLineEdit* field);
bool isNumericField(const QWidget* widget);

// Selects all of the field's text on the next turn of the event loop, unless
// a key is pressed first or the field has a fresh selection of its own to keep.
// With none: the active window's focused line edit.
void scheduleSelectAll(QLineEdit* field);

// Selects the range (clamped to the text) now and again on the next turn.
void applySelection(QLineEdit* field, int start, int length);

// Counts every select-all this system performs on a field; anyone selecting a
// field's whole text on its own counts it first.
int64_t& selectCount();
// Key presses and left mouse presses the application has received since the
// filter was installed. A recorded selection is given back only while these
// and selectCount stand where they stood when it was recorded.
int64_t typingCount();
int64_t mouseCount();

// A plain number or an arithmetic expression typed into a field: the reader
// evaluateArithmetic (app/fields/numeric_input.h) under the fields' name.
std::optional<double> evaluate(std::string_view text);

}  // namespace VXMNumericFieldEditing
