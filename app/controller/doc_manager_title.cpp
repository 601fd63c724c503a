// The window title (zoom, the master being edited, outline view), the
// navigator's zoom request, the native rulers' view model and its guide
// callbacks, the ruler geometry feed, a file shown in the file manager, and
// the web editor's script bridge (no document road makes a web editor, so
// every script is reported as a dead path).
#include <QDesktopServices>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>
#include <QWidget>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "canvas/view/skia_view.h"
#include "engines/core/reporting.h"
#include "engines/core/tool.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

// Builds the window title and small script fragments, and passes zoom, ruler, guide and
// file-manager requests on from the document controller. Work that touches the canvas, the file
// manager or a guide script is posted to the main queue; posted controller work holds a weak
// pointer, so a request that outlives its document does nothing. Guide creation formats its
// numbers here, then goes through evaluateEditorScript, which logs a failure under a shortened
// script name.
std::string VXMDocManager::scriptNumber(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? end : buf);
  // A whole number gets a decimal point, so 12 becomes "12.0", while 0.5 and exponent forms stay
  // as written. Infinity and NaN are left without a suffix.
  if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Works byte by byte, so an added backslash is never escaped again and UTF-8 text passes through
// unchanged. The result includes its single quotes: it's becomes 'it\'s'.
std::string VXMDocManager::scriptStringLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "'";
}

std::string VXMDocManager::windowTitle(const std::string& displayName, std::optional<int64_t> zoom) const {
  // A zoom passed in wins over the stored one, which is rounded to the nearest whole percent: 66.5
  // gives 67, and the title ends in " @ 67%".
  const int64_t z = zoom ? *zoom : static_cast<int64_t>(std::llround(double(canvasState().current_zoom)));
  std::string title = displayName + masterTitleSuffix() + " @ " + std::to_string(z) + "%";
  if (canvasState().is_wireframe) title += " (Outline)";
  return title;
}

// Empty unless a master is being edited and its id is still in the snapshot. Prefix "A" and name
// "Body" give "A-Body" after the dash; without a prefix the name stands alone.
std::string VXMDocManager::masterTitleSuffix() const {
  if (!pageState().layout_snapshot || !pageState().layout_snapshot->editingMasterId) return "";
  for (const VXMLayoutMaster& m : pageState().layout_snapshot->masters) {
    if (m.id != *pageState().layout_snapshot->editingMasterId) continue;
    const std::string label = m.prefix.empty() ? m.name : m.prefix + "-" + m.name;
    return label.empty() ? "" : " \u2014 " + label;
  }
  return "";
}

// Returns true only when the document is gone; a missing canvas or window still returns false.
bool VXMDocManager::syncWindowTitles() {
  if (xdoc.expired()) return true;
  VXMSkiaView* canvas = main_skia_view.data();
  QWidget* window = canvas ? canvas->window() : nullptr;
  // A canvas without a parent is its own window, so it is ruled out. The slot is looked up by name
  // first, because any kind of window may host the canvas and not each one has it.
  if (window && window != canvas &&
      window->metaObject()->indexOfMethod("synchronizeWindowTitleWithDocumentName()") >= 0)
    QMetaObject::invokeMethod(window, "synchronizeWindowTitleWithDocumentName", Qt::DirectConnection);
  return false;
}

void VXMDocManager::applyZoomPercent(float zoom) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak, zoom] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (VXMSkiaView* canvas = self->main_skia_view.data()) canvas->setZoomPercent(zoom);
    // The stored zoom is updated even when there is no canvas, so the title can still follow it.
    self->setCurrentZoom(zoom);
  });
}

VXMNativeRulersVM& VXMDocManager::makeNativeRulersModel() {
  canvasState().native_rulers_vm.setEnabled(false);
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  // The callbacks are kept in the controller's own state; a strong pointer here would keep the
  // controller alive through itself.
  canvasState().native_rulers_vm.onGuideCreateViewport = [weak](const std::string& axis, double u, double v) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->createGuideFromViewport(axis, u, v);
  };
  canvasState().native_rulers_vm.onGuideDialog = [weak](const std::string& request, double position) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->openGuideDialog(request, position, 0);
  };
  return canvasState().native_rulers_vm;
}

void VXMDocManager::createGuideFromViewport(const std::string& axis, double u, double v) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak, axis, u, v] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock())
      self->evaluateEditorScript("main.js_guide_create_from_viewport('" + axis + "', " + scriptNumber(u) + ", " +
                                 scriptNumber(v) + ")");
  });
}

void VXMDocManager::updateRulerGeometry(const VXMRulerGeom& geom) { canvasState().native_rulers_vm.setGeom(geom); }

void VXMDocManager::revealInFinder(const std::string& path) {
  // The containing folder opens in the file manager.
  platform::MainQueue::shared().post([path] {
    // Opens the folder, not the file: "/a/b.svg" opens "/a".
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
  });
}

std::optional<VXMDocManager::NavigatorGeometry> VXMDocManager::navigatorGeometry() const {
  VXMSkiaView* canvas = main_skia_view.data();
  NavigatorGeometry g;
  // When the canvas reports no page rectangle, the partly filled geometry is dropped and the
  // caller gets nothing.
  if (!canvas || !canvas->navigatorPageRect(&g.page, &g.visible, &g.pointsPerUnit)) return std::nullopt;
  return g;
}

std::optional<std::string> VXMDocManager::evaluateEditorScript(const std::string& script) {
  // The page answers later: its value is not waited for here; an error is logged.
  evaluateEditorScript(script, [script](VXMResult<nlohmann::json> r) {
    if (!r.ok())
      tolvendi::ALog.generic_log("editor script " + scriptPreview(script) + " failed: " + tolvendi::describe(r.error()),
                                 tolvendi::tlog_level::warning);
  });
  return std::nullopt;
}

std::string VXMDocManager::scriptPreview(const std::string& script) {
  auto trim = [](std::string_view s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return std::string();
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
  };
  const std::string t = trim(script);
  // Keeps what stands before the first parenthesis or line break: "main.foo(1, 2)" gives
  // "main.foo". Without either, the whole trimmed text is the head.
  const std::string head = trim(std::string_view(t).substr(0, t.find_first_of("(\n\r")));
  // Whole characters: a cut never splits a UTF-8 sequence.
  auto cut = [](const std::string& s, size_t count) {
    size_t i = 0, n = 0;
    while (i < s.size() && n < count) {
      ++n;
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
  };
  // A script that opens with a parenthesis has an empty head, so the first 40 characters of the
  // whole text are shown instead.
  return head.empty() ? cut(t, 40) : cut(head, 80);
}
