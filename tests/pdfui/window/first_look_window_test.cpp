// What a new user sees first, in real windows on an X server with a window
// manager (x_harness.sh with VXM_X_WM, at 1366 x 768 and 1920 x 1080; the
// cases skip elsewhere): every label of the Digital Sign dialog's forms and
// the Type Signature dialog's help line shows whole, none cut; and the note
// popup's rounded corners show what lies under them, never black (a desktop
// without a compositor draws no transparent pixels).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/sign/id_store.h"
#include "pdfui/annotations/note_popup.h"
#include "pdfui/signatures/signature_create.h"
#include "pdfui/signing/pdf_sign_view.h"
#include "tests/pdfui/pdfui_test_util.h"

namespace {

bool first_look_under_window_manager() {
  return QGuiApplication::platformName() == QStringLiteral("xcb") && std::getenv("VXM_X_WM");
}

// The labels of a window that show cut: a line wider than its label, or
// wrapped text taller than it.
std::vector<std::string> first_look_cut_labels(QWidget& window) {
  std::vector<std::string> cut;
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
    const QRect room = label->contentsRect();
    const bool whole = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                         : QFontMetrics(label->font()).horizontalAdvance(label->text()) <= room.width();
    if (!whole) cut.push_back(label->text().toStdString());
  }
  return cut;
}

TEST(FirstLookWindow, SignDialogAndTypeSignatureLabelsAreWhole) {
  if (!first_look_under_window_manager()) GTEST_SKIP() << "needs the xcb platform and a window manager";
  std::unique_ptr<pdfsig::IdStore> store = pdfsig::make_memory_id_store();
  // The create form (no ID yet), then the signing form (one ID, a field).
  vxm::pdfui::VXMPdfSignInfo none;
  none.documentName = "Report.pdf";
  vxm::pdfui::VXMPdfSignInfo one = none;
  one.identities = nlohmann::json::array({{{"name", "Ada Tester"}, {"fingerprint", "aa"}, {"usable", true},
                                           {"selfSigned", true}}});
  one.fields = nlohmann::json::array({{{"fieldName", "Approval"}, {"page", 0}, {"fieldObject", 6}}});
  for (vxm::pdfui::VXMPdfSignInfo* info : {&none, &one}) {
    SCOPED_TRACE(info->identities.empty() ? "the create form" : "the signing form");
    vxm::pdfui::VXMPdfSignDialog dialog(*info, *store);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
    EXPECT_EQ(first_look_cut_labels(dialog), std::vector<std::string>{});
    if (info->identities.empty()) {
      // "Organization" is the widest row label.
      QLabel* organization = nullptr;
      for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->text() == "Organization") organization = l;
      ASSERT_NE(organization, nullptr);
      EXPECT_GE(organization->width(), QFontMetrics(organization->font()).horizontalAdvance("Organization"));
    }
    dialog.hide();
  }
  for (bool initials : {false, true}) {
    SCOPED_TRACE(initials ? "Type Initials" : "Type Signature");
    VXMSignatureTypeDialog dialog(nullptr, initials, "Ada");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
    QLabel* hint = dialog.findChild<QLabel*>(QStringLiteral("hint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(first_look_cut_labels(dialog), std::vector<std::string>{});
    dialog.hide();
  }
}

TEST(FirstLookWindow, TheNotePopupsCornersShowWhatLiesUnder) {
  if (!first_look_under_window_manager()) GTEST_SKIP() << "needs the xcb platform and a window manager";
  // A window of one colour under the popup.
  const QColor under(0x33, 0x66, 0xCC);
  QWidget back;
  back.setWindowTitle("Under the note");
  back.setAutoFillBackground(true);
  QPalette palette = back.palette();
  palette.setColor(QPalette::Window, under);
  back.setPalette(palette);
  back.resize(700, 600);
  back.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&back, 30000));
  const QRect area(back.mapToGlobal(QPoint(0, 0)), back.size());
  std::shared_ptr<vxm::pdfui::VXMPdfNotePopup> popup = vxm::pdfui::VXMPdfNotePopup::make(
      "Ada", "today", "A note", std::nullopt, [](const std::string&) {}, [] {}, [] {});
  // Anchored inside the coloured window, so that the bubble lies over it.
  popup->show(QRect(area.left() + 40, area.top() + 200, 20, 20), &back, true);
  QWidget* panel = popup->panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 30000));
  // Wait until the screen shows the bubble (its yellow) where it is.
  QImage grab;
  const auto settled = [&] {
    QTest::qWait(50);
    grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect frame(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    const QPoint middle = frame.center();
    return grab.rect().contains(middle) && QColor(grab.pixel(middle)).red() > 200 &&
           QColor(grab.pixel(middle)).blue() < 200;
  };
  ASSERT_TRUE(pdfuitest::waitFor(settled, 30)) << "the bubble is shown";
  const QRect frame(panel->mapToGlobal(QPoint(0, 0)), panel->size());
  ASSERT_TRUE(area.contains(frame)) << "the popup lies over the coloured window";
  // The body's rounded corners, and the strip beside it on the tail's side
  // away from the tail, lie outside the bubble: they show the window under it.
  const vxm::pdfui::VXMPdfNoteBubbleView* bubble = popup->bubble();
  const int left = int(bubble->bodyLeft()), right = left + int(vxm::pdfui::kNoteBubbleBody) - 2, bottom = frame.height() - 2;
  const int strip = bubble->tail == vxm::pdfui::VXMNoteTail::left ? 3 : frame.width() - 4;
  std::vector<QPoint> corners = {{left + 1, 1}, {right, 1}, {left + 1, bottom}, {right, bottom}};
  if (bubble->bodyLeft() > 0 || bubble->tail == vxm::pdfui::VXMNoteTail::right)
    corners.insert(corners.end(), {QPoint(strip, 2), QPoint(strip, bottom - 1)});
  for (QPoint& p : corners) p += frame.topLeft();
  for (const QPoint& p : corners) {
    SCOPED_TRACE(std::to_string(p.x() - frame.left()) + "," + std::to_string(p.y() - frame.top()));
    const QColor seen(grab.pixel(p));
    EXPECT_EQ(seen.rgb(), under.rgb()) << "the corner shows " << seen.name().toStdString();
  }
  popup->dismiss();
  back.hide();
}

}  // namespace
