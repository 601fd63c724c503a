// The canvas keyboard's state (skia_view_keyboard.cpp): the modifier keys of
// the last input event the view took, and the Command chord last offered at a
// ShortcutOverride with whether the canvas performed it (its key press is then
// swallowed; one declined there is not offered again at the press). Main
// thread only.
#pragma once

#include <QKeyCombination>
#include <optional>

class VXMKeyboardState {
 public:
  Qt::KeyboardModifiers modifiers() const { return modifiers_; }
  void noteModifiers(Qt::KeyboardModifiers mods) { modifiers_ = mods; }

  // A ShortcutOverride offers the chord; then whether it was performed.
  void offerChord(QKeyCombination chord) { chord_ = chord; }
  void notePerformed(bool performed) { performed_ = performed; }
  // Whether the press is of the chord performed at its ShortcutOverride.
  bool performedPending(QKeyCombination chord) const { return chord_ && performed_ && *chord_ == chord; }
  // At a key press: what was offered is taken. Offered: the press is of the
  // chord last offered (and so not to be offered again); answers whether that
  // chord was performed (the press is swallowed).
  bool takeAtPress(QKeyCombination chord, bool* offered) {
    *offered = false;
    if (!chord_) return false;
    *offered = *chord_ == chord;
    chord_.reset();
    return *offered && performed_;
  }

 private:
  Qt::KeyboardModifiers modifiers_;
  std::optional<QKeyCombination> chord_;
  bool performed_ = false;
};
