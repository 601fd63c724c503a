// Pasting nothing into a multi-line text field.
//
// Qt's text control reads the first format of the clipboard's data without
// asking whether there is one: Ctrl+V (or Shift+Insert, or a middle click
// on X11) in a QTextEdit or QPlainTextEdit ends the program when the
// clipboard holds data of no format. On X11 that is the clipboard with no
// owner: a fresh session, or the program that copied has quit. The guard,
// installed on the application, takes those presses and clicks when the
// clipboard (or the X11 selection, for the middle click) has nothing to give,
// so the field stays as it was; with anything to paste they pass untouched.
#pragma once

class QApplication;

void vxmInstallEmptyPasteGuard(QApplication& app);
