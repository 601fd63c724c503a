/*
 * Small factories that give the settings panes a common look. Each widget is created with the
 * given parent, which owns it; the caller places it in a layout, except for segment buttons, which
 * go into the given row at once.
 */
#include "app/settings/settings_pane_util.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Passing the pane installs the layout on it, so the pane must not have one yet.
QVBoxLayout* vxmSettingsPaneLayout(QWidget* pane) {
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(24, 24, 24, 24);
  return layout;
}

QLabel* vxmSettingsCaption(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  label->setMaximumWidth(344);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = label->font();
  // Relative to the label's own font: 10 pt becomes 8.5 pt.
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

// Starts empty and replaces the caption's muted colour with red; the caller sets the text when
// there is an error.
QLabel* vxmSettingsErrorCaption(QWidget* parent) {
  QLabel* label = vxmSettingsCaption("", parent);
  QPalette red = label->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(red);
  return label;
}

QLabel* vxmSettingsHeading(const char* text, QWidget* parent) {
  auto* heading = new QLabel(QString::fromUtf8(text), parent);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  return heading;
}

QFrame* vxmSettingsDivider(QWidget* parent, int margin) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  if (margin) line->setContentsMargins(0, margin, 0, margin);
  return line;
}

QPlainTextEdit* vxmSettingsSnippetView(QWidget* parent, int height, int pointSize) {
  auto* view = new QPlainTextEdit(parent);
  view->setReadOnly(true);
  view->setFixedHeight(height);
  // A permanent scroll bar keeps the text width, and so the line wrapping, the same for short and
  // long snippets.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(pointSize);
  view->setFont(mono);
  return view;
}

QProgressBar* vxmSettingsBusyBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // Equal limits of 0 make Qt show a busy animation instead of a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  return bar;
}

// The group is exclusive by QButtonGroup's default, so checking one button releases the other.
QButtonGroup* vxmSettingsSegments(QHBoxLayout* row, QWidget* parent, std::initializer_list<const char*> labels) {
  auto* group = new QButtonGroup(parent);
  int id = 0;
  for (const char* label : labels) {
    auto* button = new QPushButton(label, parent);
    button->setCheckable(true);
    button->setChecked(id == 0);
    // Explicit ids count from 0 in label order, so {"STDIO", "HTTP"} gives 0 and 1. Without them
    // Qt would assign negative ids, and callers that test checkedId() would match nothing.
    group->addButton(button, id++);
    row->addWidget(button);
  }
  return group;
}
