/*
 * Opens the colour picker in a tool window and turns what its model reports into live previews and
 * one final result for the caller. Each opening makes a shared context, held by the model's
 * handlers and by the panel's close hook: a pick runs preview, OK runs commit, Cancel runs cancel,
 * and any closing runs willClose. Commit and cancel close the panel themselves, so willClose
 * follows them too, and the finished flag lets the first result stand. Engine work that follows OK
 * goes through the main queue and holds the controller weakly. The same model and view are also
 * built without a panel for the toolbox's popovers.
 */
#include "palettes/colour/colour_picker_panel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/toolbox/color_picker_view.h"
#include "app/values/swatches/swatch.h"
#include "engines/core/editor_engine.h"
#include "engines/core/tool.h"
#include "engines/core/web_engine.h"
#include "engines/native/skia_engine.h"
#include "palettes/colour/colour_picker_view.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace vxm::palettes {

namespace {

using PickerPanelWeak = std::weak_ptr<VXMDocManager>;

// A PDF engine, known by its text underline tool, takes paint colours as
// colour descriptions.
bool pickerPanelTakesColorSpecs(const VXMEditorEngine& engine) {
  return engine.supportsTool(vxm_tool::tool_pdf_underline);
}

VXMColor pickerPanelColour(const std::string& hex) {
  const VXMColorValue c = rgbFromHex(hex);
  return VXMColor{c.r, c.g, c.b, 1};
}

// The state one opening's handlers share until its panel closes.
struct PickerPanelContext {
  // Both engine pointers are taken when the picker opens, and either may be null. The preview
  // therefore ends on the engine where it began, even if another one is active by then.
  std::shared_ptr<VXMEditorJS> web;
  std::shared_ptr<VXMSkiaEngine> native;
  std::optional<std::string> target;
  // Set before onFinish is called, so a callback that closes the panel cannot produce a second
  // result.
  bool finished = false;
  std::function<void(bool)> onFinish;
  std::function<void(const VXMColor&)> onColor;
  // Weak, so an open picker does not keep its document controller alive.
  PickerPanelWeak controller;

  // Does nothing unless a native preview is active, so the willClose that follows a commit or
  // cancel does not clear or repaint again.
  void rollbackPreview() {
    if (!native || !native->paintPreviewActive) return;
    native->paintPreviewActive = false;
    native->native_model().masterClearColorPreview();
    if (native->onTransformPreviewRepaint) native->onTransformPreviewRepaint();
  }
  void finishOnce(bool ok) {
    if (finished) return;
    finished = true;
    if (onFinish) onFinish(ok);
  }
  // The panel is reached through the controller's state, not through the context. close() delivers
  // the close event before it returns, so willClose has already run when the slot is emptied.
  void closePanel() {
    std::shared_ptr<VXMDocManager> ctl = controller.lock();
    if (!ctl) return;
    QPointer<QWidget> panel = ctl->panelState().color_window;
    if (panel) panel->close();
    ctl->setColorWindow(nullptr);
  }

  // The preview is marked before onColor runs, so the colour the caller applies already falls
  // within it.
  void preview(const std::string& hex) {
    if (web) web->paintPreviewBegin();
    if (native) native->paintPreviewActive = true;
    if (onColor) onColor(pickerPanelColour(hex));
  }
  // The preview ends before the caller hears false, and the result is given before the panel
  // closes.
  void cancel() {
    if (web) web->paintPreviewEnd(false);
    rollbackPreview();
    finishOnce(false);
    closePanel();
  }
  void commit(const std::string& hex, const std::optional<VXMCMYK>& cmyk);
  // Runs inside the panel's own closing, hence no closePanel here. For a close button or a newly
  // opened picker this is where the caller gets its false.
  void willClose() {
    if (web) web->paintPreviewEnd(false);
    rollbackPreview();
    finishOnce(false);
  }
};

// For the log text only: 12.6 reads as 13, while the swatch keeps the fraction.
std::string pickerPanelWhole(double v) { return std::to_string(static_cast<long long>(std::round(v))); }

// Pins the CMYK values to the drawing's swatch library: the swatch of that
// colour gets them (and, when its name was automatic, the name of its new
// values), or a new swatch is added. Written only over a library that was
// read; logged only once written.
void pickerPanelPinCMYK(const PickerPanelWeak& weak, const std::string& target, const std::string& hex,
                        const VXMCMYK& cmyk) {
  std::shared_ptr<VXMDocManager> ctl = weak.lock();
  if (!ctl) return;
  std::shared_ptr<VXMEditorEngine> engine = ctl->activeEngine();
  // Only the seven-character form "#RRGGBB" is pinned; a short "#FFF" is left alone.
  if (!engine || hex.size() != 7 || hex[0] != '#') return;
  // Weak across the library's read, so a waiting reply neither keeps the engine alive nor writes
  // to one that has gone.
  std::weak_ptr<VXMEditorEngine> engineWeak = engine;
  engine->js_swatch_get_library_a([weak, engineWeak, target, hex, cmyk](VXMResult<std::string> read) {
    std::shared_ptr<VXMDocManager> ctl = weak.lock();
    std::shared_ptr<VXMEditorEngine> engine = engineWeak.lock();
    if (!ctl || !engine) return;
    std::optional<std::vector<VXMSwatch>> library;
    if (read.ok()) library = VXMSwatch::decodeLibrary(read.value());
    // The write further down sends the whole library, so going on after a failed read would send
    // one that holds just the new swatch.
    if (!library) {
      tolvendi::ALog.generic_log("VXM-1276: CMYK not pinned on " + target + " " + hex +
                                     ": the swatch library could not be read",
                                 tolvendi::tlog_level::warning);
      return;
    }
    // The cast matters: std::tolower is undefined for a negative char.
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    // Points into the library's vector. It stays valid because push_back, which may move the
    // elements, runs only when nothing was found.
    VXMSwatch* found = nullptr;
    for (VXMSwatch& s : *library)
      if (!s.isGradient() && !s.isNone() && !s.isTint() && lower(s.hex) == lower(hex)) {
        found = &s;
        break;
      }
    const double pinned[4] = {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
    // isProcess comes first because the four optionals are dereferenced next. Values less than
    // 0.005 percent apart count as equal: 12.004 against a held 12 writes nothing, 12.01 does.
    if (found && found->isProcess()) {
      const double held[4] = {*found->c, *found->m, *found->y, *found->k};
      bool same = true;
      for (int i = 0; i < 4; ++i) same = same && std::fabs(held[i] - pinned[i]) < 0.005;
      if (same) return;
    }
    if (found) {
      // Asked before the values change, since it concerns the name the swatch has with its old
      // ones.
      const bool automatic = found->hasAutoName();
      found->c = cmyk.c, found->m = cmyk.m, found->y = cmyk.y, found->k = cmyk.k;
      if (automatic) found->name = found->autoName();
    } else {
      VXMSwatch s;
      s.id = VXMSwatch::newId();
      s.hex = hex;
      s.c = cmyk.c, s.m = cmyk.m, s.y = cmyk.y, s.k = cmyk.k;
      // Set after the values, from which the automatic name is made.
      s.name = s.autoName();
      library->push_back(std::move(s));
    }
    const std::optional<std::string> text = VXMSwatch::encodeLibrary(*library);
    if (!text) return;
    engine->js_swatch_set_library_a(*text, false, [weak, target, hex, cmyk](VXMResult<void> written) {
      std::shared_ptr<VXMDocManager> ctl = weak.lock();
      if (!ctl) return;
      // Reloaded before the result is looked at, so the swatch palette is read again after a
      // failed write too.
      ctl->panelState().svg_swatches_vm.setJs(ctl->activeEngine());
      ctl->panelState().svg_swatches_vm.reload(true);
      if (written.ok())
        tolvendi::ALog.generic_log("VXM-1276: pinned CMYK " + pickerPanelWhole(cmyk.c) + "/" + pickerPanelWhole(cmyk.m) +
                                       "/" + pickerPanelWhole(cmyk.y) + "/" + pickerPanelWhole(cmyk.k) + " on " +
                                       target + " " + hex,
                                   tolvendi::tlog_level::debug);
      else
        tolvendi::ALog.generic_log("VXM-1276: CMYK not pinned on " + target + " " + hex +
                                       ": the swatch library could not be written",
                                   tolvendi::tlog_level::warning);
    });
  });
}

// Takes one of two ways. An engine that takes colour descriptions gets JSON, and onColor is not
// called; otherwise onColor gets the colour, and CMYK values are pinned if there is also a target.
// Both ways call finishOnce before closePanel, because the close event reports false and must come
// second.
void PickerPanelContext::commit(const std::string& hex, const std::optional<VXMCMYK>& cmyk) {
  if (web) web->paintPreviewEnd(true);
  // Needed on OK as well: the final colour is applied afresh below, outside the preview.
  rollbackPreview();
  std::shared_ptr<VXMDocManager> ctl = controller.lock();
  std::shared_ptr<VXMEditorEngine> engine = ctl ? ctl->activeEngine() : nullptr;
  if (target && ctl && engine && pickerPanelTakesColorSpecs(*engine)) {
    // Built here and not in the posted task, so that a failure can still turn the result into
    // false.
    const std::optional<std::string> spec = colorSpecificationJSON(*target, hex, cmyk);
    if (!spec) {
      // Nothing can be applied: the caller learns that OK did nothing.
      finishOnce(false);
      closePanel();
      return;
    }
    PickerPanelWeak weak = controller;
    // The task finds the active engine again when it runs and does nothing if there is none.
    platform::MainQueue::shared().post([weak, text = *spec] {
      std::shared_ptr<VXMDocManager> ctl = weak.lock();
      std::shared_ptr<VXMEditorEngine> engine = ctl ? ctl->activeEngine() : nullptr;
      if (engine) engine->js_set_pdf_text_color_a(text, nullptr);
    });
    finishOnce(true);
    closePanel();
    return;
  }
  if (onColor) onColor(pickerPanelColour(hex));
  if (target && cmyk && ctl) {
    // The hex is made from the colour handed to onColor, so the swatch is looked up by that colour
    // and not by the model's text.
    const std::string pin = hexStringFromNSColor(pickerPanelColour(hex));
    // The task gets copies instead of this, as the context may be gone once the panel's handlers
    // are released.
    PickerPanelWeak weak = controller;
    const std::string side = *target;
    const VXMCMYK values = *cmyk;
    platform::MainQueue::shared().post([weak, side, pin, values] { pickerPanelPinCMYK(weak, side, pin, values); });
  }
  finishOnce(true);
  closePanel();
}

// The first document swatch of exactly that colour with all four CMYK values.
std::optional<VXMCMYK> pickerPanelInitialCMYK(const std::optional<std::string>& initial,
                                              const std::vector<VXMSwatch>& swatches) {
  if (!initial || initial->size() != 7 || (*initial)[0] != '#') return std::nullopt;
  for (const VXMSwatch& s : swatches) {
    // The equal length also keeps the index into the initial colour within bounds.
    if (s.isGradient() || !s.isProcess() || s.hex.size() != initial->size()) continue;
    bool same = true;
    for (size_t i = 0; i < s.hex.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(s.hex[i])) ==
                         std::tolower(static_cast<unsigned char>((*initial)[i]));
    if (same) return VXMCMYK{*s.c, *s.m, *s.y, *s.k};
  }
  return std::nullopt;
}

}  // namespace

// ---- the panel window ----------------------------------------------------------------------------------

VXMColorPickerPanel::VXMColorPickerPanel(QWidget* parentWindow, const QString& title, VXMColorPickerView* picker)
    : QWidget(parentWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      picker_(picker) {
  setObjectName(QStringLiteral("vxm.colorpicker.panel"));
  setWindowTitle(title);
  // Closing only hides the panel. OK and Cancel close it from within its own buttons' handlers,
  // which must still have their objects when close() returns.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // macOS otherwise hides tool windows while the application is inactive.
  setAttribute(Qt::WA_MacAlwaysShowToolWindow, true);
  resize(522, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the panel the picker's parent, so the panel deletes it.
  layout->addWidget(picker);
}

void VXMColorPickerPanel::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The observer of this panel's closing is removed by its first run.
  if (std::function<void()> willClose = std::move(onWillClose)) {
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. A close
    // made from within willClose then finds nothing to run.
    onWillClose = nullptr;
    willClose();
  }
}

// ---- opening -------------------------------------------------------------------------------------------------

void showColorPickerPanel(VXMDocManager& controller, const std::optional<std::string>& initial,
                          const std::string& title, const std::optional<std::string>& target,
                          std::function<void(bool)> onFinish, std::function<void(const VXMColor&)> onColor) {
  // The old picker's caller hears false and its preview is rolled back before the new context is
  // made. If that panel was closed earlier, its hook is spent and nothing runs twice.
  if (QPointer<QWidget> old = controller.panelState().color_window) old->close();

  auto context = std::make_shared<PickerPanelContext>();
  context->web = controller.current_js_webview;
  // The exact type is compared, so the static cast is valid; a class derived from VXMSkiaEngine
  // would leave native null.
  if (std::shared_ptr<VXMEditorEngine> engine = controller.activeEngine(); engine && typeid(*engine) == typeid(VXMSkiaEngine))
    context->native = std::static_pointer_cast<VXMSkiaEngine>(engine);
  context->target = target;
  context->onFinish = std::move(onFinish);
  context->onColor = std::move(onColor);
  // Needs a controller owned by a shared_ptr. Otherwise the pointer is empty, and closePanel and
  // the pinning do nothing.
  context->controller = controller.weak_from_this();

  // A copy: later changes to the library do not reach an open picker.
  const std::vector<VXMSwatch> swatches = controller.panelState().svg_swatches_vm.swatches();
  const std::optional<VXMCMYK> cmyk = pickerPanelInitialCMYK(initial, swatches);
  const std::string hex = initial && !initial->empty() && *initial != "none" ? *initial : std::string("#000000");

  auto model = std::make_unique<VXMColorPickerModel>(
      title, hex, [context] { context->cancel(); }, [context](const std::string& h) { context->preview(h); },
      [context](const std::string& h) { context->commit(h, std::nullopt); },
      [context](const std::string& h, const std::optional<VXMCMYK>& c) { context->commit(h, c); }, swatches, cmyk);
  auto* picker = new VXMColorPickerView(std::move(model));

  QWidget* documentWindow = nullptr;
  if (controller.current_vc)
    if (QWidget* view = controller.current_vc->view()) documentWindow = view->window();
  auto* panel = new VXMColorPickerPanel(documentWindow, QString::fromStdString(title), picker);
  panel->adjustSize();
  const QSize fitted = picker->sizeHint();
  // An empty hint leaves the size that adjustSize gave.
  if (fitted.width() > 0 && fitted.height() > 0) panel->resize(fitted);
  if (documentWindow) {
    // Centres the panel on the document window: with the frame's centre at x 800 and a width of
    // 522, the left edge is 800 - 261 = 539.
    const QRect frame = documentWindow->frameGeometry();
    panel->move(frame.center().x() - panel->width() / 2, frame.center().y() - panel->height() / 2);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    panel->move(screen->availableGeometry().center() - panel->rect().center());
  }
  // Stored, and its close hook set, before it is shown, so the first click already finds both.
  controller.setColorWindow(panel);
  panel->onWillClose = [context] { context->willClose(); };
  panel->show();
  panel->raise();
  panel->activateWindow();
}

void installColorPicker() {
  VXMDocManager::colorPickerPresenter() = [](VXMDocManager& controller, const std::optional<std::string>& initial,
                                             const std::string& title, const std::optional<std::string>& target,
                                             std::function<void(bool)> onFinish,
                                             std::function<void(const VXMColor&)> onColor) {
    showColorPickerPanel(controller, initial, title, target, std::move(onFinish), std::move(onColor));
  };
  // The toolbox's popovers: no live preview, no swatches, no CMYK.
  toolbox::colorPickerViewFactory() = [](toolbox::VXMColorPickerRequest r, QWidget* parent) -> QWidget* {
    // With no swatches the view builds no tab switch, and OK and Cancel go to the request's own
    // handlers.
    auto model = std::make_unique<VXMColorPickerModel>(r.title, r.initialHex, std::move(r.onCancel), nullptr,
                                                       std::move(r.onOK), nullptr, std::vector<VXMSwatch>(),
                                                       std::nullopt);
    return new VXMColorPickerView(std::move(model), parent);
  };
}

std::optional<std::string> colorSpecificationJSON(const std::string& target, const std::string& hex,
                                                  const std::optional<VXMCMYK>& cmyk) {
  nlohmann::json comps = nlohmann::json::array();
  if (cmyk) {
    for (double v : {cmyk->c, cmyk->m, cmyk->y, cmyk->k}) {
      // The JSON library writes a number that is not finite as null without an error, so it has to
      // be caught here.
      if (!std::isfinite(v)) return std::nullopt;
      comps.push_back(v / 100);
    }
  } else {
    const VXMColorValue c = rgbFromHex(hex);
    comps = {c.r, c.g, c.b};
  }
  // The ordered type keeps the keys as inserted; the plain one would sort them. A stroke with CMYK
  // 0, 50, 100, 0 gets the space "DeviceCMYK" and the comps 0, 0.5, 1, 0.
  nlohmann::ordered_json spec = nlohmann::ordered_json::object();
  spec["target"] = target;
  spec["label"] = target == "stroke" ? "Stroke Color" : "Fill Color";
  spec["space"] = cmyk ? "DeviceCMYK" : "DeviceRGB";
  spec["comps"] = comps;
  // dump() throws when a string, such as the target, is not valid UTF-8.
  try {
    return spec.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace vxm::palettes
