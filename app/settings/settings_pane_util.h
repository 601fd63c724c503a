// The shared look of the Settings panes: a form padded 24 on every edge and
// captions in the small secondary style, at most 344 wide. Main thread only.
#pragma once

#include <initializer_list>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QVBoxLayout;
class QWidget;

QVBoxLayout* vxmSettingsPaneLayout(QWidget* pane);
QLabel* vxmSettingsCaption(const char* text, QWidget* parent);
// An empty caption in red, for an error shown under a control.
QLabel* vxmSettingsErrorCaption(QWidget* parent);
// A bold heading over a group of controls.
QLabel* vxmSettingsHeading(const char* text, QWidget* parent);
// A sunken horizontal line between groups, `margin` above and below it.
QFrame* vxmSettingsDivider(QWidget* parent, int margin = 0);
// A segmented picker added to `row`: exclusive checkable buttons, ids 0, 1, …
// in order, the first one checked.
QButtonGroup* vxmSettingsSegments(QHBoxLayout* row, QWidget* parent, std::initializer_list<const char*> labels);
// A read-only text of fixed height in the fixed-pitch system font at
// `pointSize`, its vertical scroll bar always shown: a snippet to copy.
QPlainTextEdit* vxmSettingsSnippetView(QWidget* parent, int height, int pointSize);
// A busy bar without text (no range: it runs until hidden).
QProgressBar* vxmSettingsBusyBar(QWidget* parent);
