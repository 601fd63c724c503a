/*
 * Supplies free functions that turn values into text or PNG bytes, and others that adjust live
 * widgets. They share no state of their own: the widget functions read Qt's window list and focus
 * each time they are called, so a result holds only for that moment. Saving through a panel chains
 * three of them: attachSaveAccessory ends editing, then calls setAccessoryView and turns its
 * failure text into a log line and a bool. Bad input is answered with a fallback value, an empty
 * optional or an early return.
 */
#include "app/shell/appkit_utils.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <cmath>
#include <exception>
#include <vector>

#include "platform/tolvendi/logger.h"

// Case and spacing count: "CMYK" gives nullopt, so the caller chooses the default.
std::optional<VXMColorMode> vxmColorModeFromRaw(std::string_view raw) {
  if (raw == "cmyk") return VXMColorMode::cmyk;
  if (raw == "rgb") return VXMColorMode::rgb;
  return std::nullopt;
}

std::string_view vxmRawValue(VXMColorMode mode) { return mode == VXMColorMode::cmyk ? "cmyk" : "rgb"; }

std::string hexRGBString(const QColor& colour) {
  if (!colour.isValid()) return "#FFFFFF";
  const QColor rgb = colour.toRgb();
  // Half of full scale gives 127.5, which rounds to 128 and prints as "80". The clamp holds each
  // channel to two digits, so '#', six digits and the terminator exactly fill the 8 bytes of buf.
  const auto channel = [](float v) {
    const long n = std::lround(static_cast<double>(v) * 255.0);
    return static_cast<unsigned>(n < 0 ? 0 : n > 255 ? 255 : n);
  };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
  return buf;
}

std::optional<QByteArray> pngDataOfImage(const QImage& image, double width, double height,
                                         Qt::TransformationMode interpolation) {
  // Tested before the casts below, since converting NaN or an out-of-range double to int is
  // undefined.
  if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > 65535 || height > 65535)
    return std::nullopt;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  QImage bitmap(w, h, QImage::Format_RGBA8888);
  if (bitmap.isNull()) return std::nullopt;
  bitmap.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the bitmap before save reads
    // it. Source mode copies the image's alpha as it is instead of blending it.
    QPainter p(&bitmap);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, interpolation == Qt::SmoothTransformation);
    // The target keeps the fractional size: at width 10.6 the bitmap has 10 columns and the last
    // 0.6 of the drawing falls outside.
    p.drawImage(QRectF(0, 0, width, height), image);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!bitmap.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
  return png;
}

namespace {

// Walks the tree depth first, parents before children; the vectors borrow the pointers.
void collect(QWidget* w, std::vector<QPushButton*>& buttons, std::vector<QLineEdit*>& fields) {
  if (auto* b = qobject_cast<QPushButton*>(w)) buttons.push_back(b);
  // A combo box's own line edit is part of the combo box, not a field.
  if (auto* f = qobject_cast<QLineEdit*>(w); f && !qobject_cast<QComboBox*>(w->parentWidget())) fields.push_back(f);
  for (QObject* child : w->children())
    if (auto* cw = qobject_cast<QWidget*>(child)) collect(cw, buttons, fields);
}

}  // namespace

void focusFirstEditableField(QWidget* window) {
  if (!window) return;
  std::vector<QPushButton*> buttons;
  std::vector<QLineEdit*> fields;
  for (QObject* child : window->children())
    if (auto* cw = qobject_cast<QWidget*>(child)) collect(cw, buttons, fields);
  // Happens even when no field qualifies below.
  for (QPushButton* b : buttons) b->setFocusPolicy(Qt::NoFocus);
  QLineEdit* best = nullptr;
  QPointF bestAt;
  for (QLineEdit* f : fields) {
    if (f->isReadOnly() || !f->isEnabled()) continue;
    // Fields may sit in different nested containers, so positions are compared in the window's
    // coordinates.
    const QPointF at = f->mapTo(window, QPointF(0, 0));
    if (!best) {
      best = f;
      bestAt = at;
      continue;
    }
    const double dy = at.y() - bestAt.y();
    // With the best so far at (200, 40), a field at (20, 40.6) differs by 0.6 vertically, counts
    // as the same row and wins on x; one at (20, 45) loses.
    if (std::fabs(dy) > 1 ? dy < 0 : at.x() < bestAt.x()) {
      best = f;
      bestAt = at;
    }
  }
  if (!best) return;
  best->setFocus(Qt::OtherFocusReason);
  best->selectAll();
}

void makeLastButtonDefault(QMessageBox* alert) {
  if (!alert) return;
  const QList<QAbstractButton*> buttons = alert->buttons();
  if (buttons.size() < 2) return;
  for (QAbstractButton* b : buttons)
    if (auto* pb = qobject_cast<QPushButton*>(b)) {
      // Auto-default goes too, because such a button becomes the default once it has focus.
      pb->setDefault(false);
      pb->setAutoDefault(false);
    }
  if (auto* last = qobject_cast<QPushButton*>(buttons.back())) alert->setDefaultButton(last);
}

void endEditingInVisibleWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    // The window's own focus widget, which is remembered even while another window is active.
    QWidget* focus = w->focusWidget();
    if (focus && qobject_cast<QLineEdit*>(focus)) {
      auto* edit = static_cast<QLineEdit*>(focus);
      Q_EMIT edit->editingFinished();
    }
  }
}

std::string setAccessoryView(QWidget* accessory, QFileDialog* panel) {
  try {
    if (!accessory || !panel) return "no accessory or panel";
    if (!panel->testOption(QFileDialog::DontUseNativeDialog)) return "the panel is a native dialog";
    auto* grid = qobject_cast<QGridLayout*>(panel->layout());
    if (!grid) return "the panel has no grid layout";
    // rowCount() is the first row past the existing ones: in a grid of 4 rows and 3 columns the
    // accessory takes row 4 across all 3. The layout makes the panel its parent, which then owns
    // it.
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    return {};
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

bool attachSaveAccessory(QWidget* accessory, QFileDialog* panel) {
  endEditingInVisibleWindows();
  const std::string failure = setAccessoryView(accessory, panel);
  if (failure.empty()) return true;
  tolvendi::ALog.generic_log("Save-panel accessory view raised " + failure + " — accessory skipped, the panel still opens.",
                             tolvendi::tlog_level::warning);
  return false;
}

std::string vxmCrashWindowText() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without a QApplication there are no widgets to ask about.
  if (!app) return "(no NSApp)";
  const auto describe = [](QWidget* w) -> std::string {
    if (!w) return "(none)<->";
    std::string title = w->windowTitle().toStdString();
    if (title.empty()) title = "(untitled)";
    return title + "<" + w->metaObject()->className() + ">";
  };
  QWidget* key = QApplication::activeWindow();
  QWidget* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QMainWindow*>(w)) {
      main = w;
      break;
    }
  // With only a dialog titled "Export" active, both parts read "Export<QDialog>".
  if (!main) main = key;
  std::string out = "key=" + describe(key) + " main=" + describe(main);
  if (QWidget* focus = QApplication::focusWidget()) out += std::string(" firstResponder=") + focus->metaObject()->className();
  return out;
}

void vxmRevealInFileManager(const std::string& path, const std::string& otherwise) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
    // Blocks the caller for up to 5 seconds. An error reply or a timeout is not a ReplyMessage, so
    // both go on to open the folder.
    if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage) return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(otherwise)));
}
