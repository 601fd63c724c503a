// Saved window frames under their autosave names (in the user defaults): the
// comparison, help, error and cloud-documents windows keep their place.
#pragma once

class QWidget;

void vxmRestoreWindowFrame(QWidget* window, const char* autosaveName);
void vxmSaveWindowFrame(const QWidget* window, const char* autosaveName);
