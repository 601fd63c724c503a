// The small dialog and panel helpers.
#include "app/shell/appkit_utils.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "canvas/view/qt_env.h"

namespace {

TEST(AppKitUtils, ColourModeAndHexText) {
  EXPECT_EQ(vxmColorModeFromRaw("cmyk"), VXMColorMode::cmyk);
  EXPECT_EQ(vxmColorModeFromRaw("rgb"), VXMColorMode::rgb);
  // The match is case-sensitive, so "RGB" gives no mode and does not fall back to rgb.
  EXPECT_FALSE(vxmColorModeFromRaw("RGB"));
  EXPECT_EQ(vxmRawValue(VXMColorMode::cmyk), "cmyk");
  EXPECT_EQ(hexRGBString(QColor(255, 0, 0)), "#FF0000");
  // A default QColor is invalid and holds no colour; it is written as white, not black.
  EXPECT_EQ(hexRGBString(QColor()), "#FFFFFF");
  EXPECT_EQ(hexRGBString(QColor::fromRgbF(0.5f, 0.25f, 1.0f)), "#8040FF");  // 127.5 rounds away from zero
  EXPECT_EQ(hexRGBString(QColor::fromCmykF(0, 1, 1, 0)), "#FF0000");
}

TEST(AppKitUtils, PngOfAnImageAtAPixelSize) {
  vxmTestApp();
  QImage src(4, 4, QImage::Format_ARGB32);
  src.fill(QColor(0, 0, 255));
  // The sizes are cut to whole pixels, not rounded: 10.9 by 6.2 gives 10 by 6.
  const std::optional<QByteArray> png = pngDataOfImage(src, 10.9, 6.2, Qt::SmoothTransformation);
  ASSERT_TRUE(png);
  const QImage back = QImage::fromData(*png, "PNG");
  EXPECT_EQ(back.size(), QSize(10, 6));
  EXPECT_EQ(back.pixelColor(5, 3), QColor(0, 0, 255));
  // A width of 0.5 is cut to 0 pixels, which leaves no image to encode, so the result is empty.
  EXPECT_FALSE(pngDataOfImage(src, 0.5, 4, Qt::FastTransformation));
  // NaN compares false with every number, so a test such as width < 1 alone would let it through
  // to an integer conversion with undefined behaviour.
  EXPECT_FALSE(pngDataOfImage(src, std::nan(""), 4, Qt::FastTransformation));
}

TEST(AppKitUtils, DialogFocusGoesToTheTopLeftEditableField) {
  vxmTestApp();
  struct Case {
    const char* name;
    bool sideBySide;
  } const cases[] = {{"side by side", true}, {"stacked", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* grid = new QGridLayout(&window);
    auto* disabled = new QLineEdit("disabled", &window);
    // This field has the topmost cell, so a choice by position alone would land on it; being
    // disabled must rule it out.
    disabled->setEnabled(false);
    auto* first = new QLineEdit("first", &window);
    auto* second = new QLineEdit("second", &window);
    auto* combo = new QComboBox(&window);
    auto* ok = new QPushButton("OK", &window);
    grid->addWidget(disabled, 0, 0);
    if (c.sideBySide) {
      // Both fields share row 1, so only the column decides. In both layouts second joins the grid
      // before first, so the order of the layout's items would give the wrong field.
      grid->addWidget(second, 1, 1);
      grid->addWidget(first, 1, 0);
    } else {
      grid->addWidget(second, 2, 0);
      grid->addWidget(first, 1, 0);
    }
    grid->addWidget(combo, 3, 0);
    grid->addWidget(ok, 4, 0);
    // The layout gives the widgets their places when the window is shown; before that their
    // positions say nothing about which is top left.
    window.show();
    focusFirstEditableField(&window);
    // focusWidget() names the child that holds the window's focus even when the window is not the
    // active one, so the check does not depend on the window system.
    EXPECT_EQ(window.focusWidget(), first);
    EXPECT_EQ(first->selectedText(), "first");
    EXPECT_EQ(ok->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(combo->focusPolicy(), Qt::NoFocus);
  }
  focusFirstEditableField(nullptr);
}

TEST(AppKitUtils, TheLastButtonAnswersReturn) {
  vxmTestApp();
  QMessageBox box;
  QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
  // The default starts on the first button, so the check below sees it move.
  box.setDefaultButton(ok);
  makeLastButtonDefault(&box);
  EXPECT_EQ(box.defaultButton(), cancel);
  EXPECT_FALSE(ok->isDefault());
  QMessageBox single;
  QPushButton* only = single.addButton("OK", QMessageBox::AcceptRole);
  single.setDefaultButton(only);
  makeLastButtonDefault(&single);
  EXPECT_EQ(single.defaultButton(), only);
}

TEST(AppKitUtils, AccessoryGoesBelowANonNativeFileDialog) {
  vxmTestApp();
  QFileDialog panel;
  // Only Qt's own dialog has a grid layout that can take another row; a native one is drawn by the
  // platform.
  panel.setOption(QFileDialog::DontUseNativeDialog);
  auto* accessory = new QWidget;
  auto* grid = qobject_cast<QGridLayout*>(panel.layout());
  ASSERT_TRUE(grid);
  const int rows = grid->rowCount();
  EXPECT_TRUE(attachSaveAccessory(accessory, &panel));
  // The accessory was made without a parent; from here the panel owns it and deletes it.
  EXPECT_EQ(accessory->parentWidget(), &panel);
  EXPECT_EQ(grid->rowCount(), rows + 1);
  // No panel: refused with a reason, nothing placed.
  EXPECT_FALSE(setAccessoryView(accessory, nullptr).empty());
}

TEST(AppKitUtils, CrashWindowText) {
  vxmTestApp();
  QWidget w;
  w.setWindowTitle("Report");
  w.show();
  w.activateWindow();
  // Only the labels are checked, because which window is active depends on the platform the test
  // runs on.
  const std::string text = vxmCrashWindowText();
  EXPECT_EQ(text.rfind("key=", 0), 0u) << text;
  EXPECT_NE(text.find(" main="), std::string::npos) << text;
}

}  // namespace
