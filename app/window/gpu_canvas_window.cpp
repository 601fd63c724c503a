/*
 * Hosts a canvas with rulers in a separate top-level window and connects it to the model that
 * times reloads and the count of unrendered elements. Content requests go to the model, which
 * calls back through the services installed in the constructor to load text, fit the page, count
 * and show the label. The label floats over the ruler container outside any layout, so an event
 * filter repositions it on each resize. Closing the window runs back through the controller, which
 * stops the model's waits before telling its own listener.
 */
#include "app/window/gpu_canvas_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>

#include "app/window/ruler_container.h"
#include "canvas/view/skia_view.h"

// The window: its close tells the controller, and closing only hides it
// (the controller keeps it for the next show).
class VXMGPUWindowController::Window : public QWidget {
 public:
  explicit Window(VXMGPUWindowController* owner) : owner_(owner) {}

 protected:
  // The base handler runs first so that the accepted state is settled; a close that was ignored
  // leaves the window open and must not be announced.
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (event->isAccepted()) owner_->windowWillClose();
  }

 private:
  VXMGPUWindowController* owner_;
};

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 640;
constexpr int kLabelLeading = 20;
constexpr int kLabelBottom = 8;

}  // namespace

VXMGPUWindowController::VXMGPUWindowController(VXMSkiaView* canvas) {
  skiaView_ = canvas ? canvas : new VXMSkiaView();
  skiaView_->resize(kWidth, kHeight);

  window_ = std::make_unique<Window>(this);
  window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinMaxButtonsHint);
  // The window belongs to a unique_ptr, so letting Qt delete it on close would leave that pointer
  // dangling.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->resize(kWidth, kHeight);

  rulerContainer_ = new VXMGPURulerContainerView(skiaView_, window_.get());
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(rulerContainer_);

  betaLabel_ = new QLabel(rulerContainer_);
  QFont font = betaLabel_->font();
  font.setPixelSize(10);
  betaLabel_->setFont(font);
  QPalette pal = betaLabel_->palette();
  pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
  QColor back = pal.color(QPalette::Window);
  // The partly transparent background lets the drawing show through, and it is painted only
  // because auto-fill is switched on below.
  back.setAlphaF(0.72f);
  pal.setColor(QPalette::Window, back);
  betaLabel_->setPalette(pal);
  betaLabel_->setAutoFillBackground(true);
  betaLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
  // Clicks and drags over the label reach the widget beneath it.
  betaLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  betaLabel_->hide();
  rulerContainer_->installEventFilter(this);

  // These services are matched to the struct's fields by position. Several share a signature, such
  // as the visibility and master model checks, so swapping two of them would still compile. Delays
  // round up to whole milliseconds, so a wait never ends early: 1 ns becomes 1 ms and 250,000,000
  // ns stays 250 ms.
  model_ = std::make_unique<VXMGPUWindowModel>(VXMGPUWindowModel::Services{
      [this](std::chrono::nanoseconds delay, std::function<void()> task) {
        // Bound to this controller: a wait still running when it goes away
        // never wakes.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), this, std::move(task));
      },
      [this] { return windowVisible(); },
      [this] { return masterModel != nullptr; },
      [this](const std::string& svg) { skiaView_->loadSVGString(svg); },
      [this] { skiaView_->fitPage(); },
      [this] { return unsupportedElementCount(); },
      [this](const std::string& text) { showLabel(text); },
  });

  // Each forwarder looks up the controller's handler when it fires, so handlers can be installed
  // or replaced after construction.
  QPointer<VXMGPUWindowController> weak(this);
  rulerContainer_->onGuideCreateContent() = [weak](const std::string& kind, double position) {
    if (weak && weak->onGuideCreateContent) weak->onGuideCreateContent(kind, position);
  };
  rulerContainer_->onGuideDialog() = [weak](const std::string& label, double position) {
    if (weak && weak->onGuideDialog) weak->onGuideDialog(label, position);
  };
  rulerContainer_->onRulerOriginSet() = [weak](double x, double y) {
    if (weak && weak->onRulerOriginSet) weak->onRulerOriginSet(x, y);
  };
  rulerContainer_->onCameraChanged = [weak] {
    if (weak) weak->refreshTitle();
  };

  skiaView_->setSceneMode(true);
  placeLabel();
}

VXMGPUWindowController::~VXMGPUWindowController() {
  // The waits end with the model; the window and its widgets go after it.
  model_.reset();
  // The container is destroyed with the window after this body ends, so the filter is removed
  // first and no late resize reaches placeLabel.
  if (rulerContainer_) rulerContainer_->removeEventFilter(this);
}

QWidget* VXMGPUWindowController::window() const { return window_.get(); }

bool VXMGPUWindowController::windowVisible() const { return window_ && window_->isVisible(); }

// Without a canvas, or when the canvas reports no ruler zoom, the zoom is passed on as absent
// rather than as 0.
std::string VXMGPUWindowController::windowTitleForDocumentDisplayName(const std::string& displayName) const {
  double zoom = 0, ox = 0, oy = 0;
  std::optional<double> rulerZoom;
  if (skiaView_ && skiaView_->rulerZoom(&zoom, &ox, &oy)) rulerZoom = zoom;
  return vxmGPUWindowTitle(displayName, titleComposer, rulerZoom);
}

void VXMGPUWindowController::refreshTitle() {
  window_->setWindowTitle(QString::fromStdString(windowTitleForDocumentDisplayName(documentDisplayName)));
}

void VXMGPUWindowController::show(QWidget* nextTo) {
  // Any widget of the document window will do, since its top-level window is looked up. A frame at
  // x 100 and 800 wide puts this window at x 912. A window already on screen keeps its place.
  if (nextTo && !windowVisible()) {
    const QRect doc = nextTo->window()->frameGeometry();
    window_->move(doc.x() + doc.width() + 12, doc.y());
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  skiaView_->setFocus(Qt::OtherFocusReason);
  refreshTitle();
}

void VXMGPUWindowController::seed(const std::optional<std::string>& svg) { model_->seed(svg); }

void VXMGPUWindowController::scheduleUpdate(const std::string& svg) { model_->scheduleUpdate(svg); }

// The model is stopped first, so the listener runs with no reload or count pending.
void VXMGPUWindowController::windowWillClose() {
  model_->windowWillClose();
  if (onWindowClosed) onWindowClosed();
}

int64_t VXMGPUWindowController::unsupportedElementCount() const {
  // The count comes from the canvas's last recording of the document; one
  // that has not drawn yet while on screen draws now.
  if (windowVisible() && skiaView_->hasDocument() && !skiaView_->docPicture().picture) skiaView_->renderNow();
  return skiaView_->docPicture().unsupportedCount;
}

// The new text changes the label's size, so it is resized and placed before being shown, then
// raised above its siblings.
void VXMGPUWindowController::showLabel(const std::string& text) {
  if (text.empty()) {
    betaLabel_->hide();
    return;
  }
  betaLabel_->setText(QString::fromStdString(text));
  betaLabel_->adjustSize();
  placeLabel();
  betaLabel_->show();
  betaLabel_->raise();
}

// With a container 900 by 640 and a label 150 by 14, the label sits at x 20, y 618; in a
// right-to-left layout x is 730.
void VXMGPUWindowController::placeLabel() {
  const QSize size = betaLabel_->sizeHint();
  const int w = rulerContainer_->width();
  const int x = rulerContainer_->layoutDirection() == Qt::RightToLeft ? w - kLabelLeading - size.width()
                                                                      : kLabelLeading;
  betaLabel_->setGeometry(x, rulerContainer_->height() - kLabelBottom - size.height(), size.width(), size.height());
}

// The event is only observed: the base call returns false, so the container still handles its own
// resize.
bool VXMGPUWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == rulerContainer_ && event->type() == QEvent::Resize) placeLabel();
  return QObject::eventFilter(watched, event);
}
