// The PDF page tools driven as a user does, on a view bound to the fake PDF
// model: one 600 x 800 page at the origin shown at one view point per world
// unit, the model's calls in `pdf->calls`, the alerts the view put up and the
// lines it logged since the test began.
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/fake_pdf_model.h"
#include "canvas/view/tool_test_support.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/reader.h"

class VXMPdfToolTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    vxmTestApp();
    pdf = std::make_shared<FakePdfModel>();
    pdf->scene = std::make_shared<svgscene::Scene>(svgscene::parse_svg(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 800" width="600" height="800"/>)"));
    pdf->pageRects = {gfx::Rect::XYWH(0, 0, 600, 800)};
    view = std::make_unique<VXMSkiaView>();
    vxmShowProxied(*view, pdf, 600, 800);
    VXMPageChromeInput page;
    page.w = 600, page.h = 800;
    page.pageSelf = "page0";
    view->setPageChrome({page});
    view->setZoom(1 / view->camera().fitPointsPerUnit(), {0, 0});
    vxmDrainMainQueue();
    logStart = tolvendi::ALog.retrieve_log_entries().size();
  }
  void TearDown() override {
    closeAlerts();
    VXMToolViewTest::TearDown();
  }
  void tool(const std::string& id) { view->setActiveTool(id); }
  // A key with the text it types.
  void type(const QString& text, int k = 0, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k ? k : (text.isEmpty() ? 0 : text.at(0).unicode()), mods, text);
    QCoreApplication::sendEvent(view.get(), &e);
  }
  void typeEach(const QString& text) {
    for (QChar c : text) type(QString(c));
  }
  void rightClick(QPointF p) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, p.toPoint(), view->mapToGlobal(p.toPoint()));
    QCoreApplication::sendEvent(view.get(), &e);
  }
  // The alerts up now: (title, message).
  std::vector<std::pair<std::string, std::string>> alerts() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (QMessageBox* box : view->findChildren<QMessageBox*>())
      if (box->isVisible()) out.emplace_back(box->text().toStdString(), box->informativeText().toStdString());
    return out;
  }
  void closeAlerts() {
    if (!view) return;
    for (QMessageBox* box : view->findChildren<QMessageBox*>()) box->done(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Lines logged since SetUp that contain the text.
  int logged(const std::string& part) const {
    int n = 0;
    const std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
    for (size_t i = logStart; i < entries.size(); ++i)
      if (entries[i].message.find(part) != std::string::npos) ++n;
    return n;
  }
  // The calls of one kind ("edit", "move obj", ...), in order.
  std::vector<std::string> callsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : pdf->calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // What the view shows at a world point (device pixel ARGB).
  uint32_t shownAt(double x, double y) {
    view->renderNow();
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    return view->frameSurface()->getPixel(int(d.x), int(d.y));
  }

  std::shared_ptr<FakePdfModel> pdf;
  size_t logStart = 0;
};
