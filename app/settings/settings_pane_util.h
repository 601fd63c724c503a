// The shared look of the Settings panes: a form padded 24 on every edge and
// captions in the small secondary style, at most 344 wide. Main thread only.
#pragma once

class QLabel;
class QVBoxLayout;
class QWidget;

QVBoxLayout* vxmSettingsPaneLayout(QWidget* pane);
QLabel* vxmSettingsCaption(const char* text, QWidget* parent);
