#include "app/shell/outside_control_bus.h"

#include <QBuffer>
#include <QDBusConnectionInterface>
#include <QImageReader>
#include <QUrl>
#include <memory>
#include <utility>

#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr qint64 kOutsideImageMaxBytes = qint64(256) << 20;

}  // namespace

std::optional<QImage> vxmHandedInImage(const std::string& uri, const QByteArray& bytes) {
  QByteArray data = bytes;
  if (data.isEmpty()) {
    std::string path = uri;
    if (uri.rfind("file:", 0) == 0) {
      const QUrl url(QString::fromStdString(uri));
      if (!url.isLocalFile()) return std::nullopt;
      path = url.toLocalFile().toStdString();
    } else if (uri.empty() || uri[0] != '/') {
      return std::nullopt;
    }
    const std::optional<std::string> read = vxmReadRegularFile(path, size_t(kOutsideImageMaxBytes), nullptr);
    if (!read) return std::nullopt;
    data = QByteArray(read->data(), qsizetype(read->size()));
  }
  if (data.isEmpty() || data.size() > kOutsideImageMaxBytes) return std::nullopt;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  const qint64 limitBytes = qint64(QImageReader::allocationLimit()) << 20;
  if (size.isValid() && limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes) return std::nullopt;
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

VXMOutsideControlBus::VXMOutsideControlBus(QObject* parent) : QObject(parent) {}

bool VXMOutsideControlBus::attach(const QDBusConnection& connection) {
  if (!connection.isConnected()) {
    tolvendi::ALog.generic_log("outside control: no session bus, DoScript is not offered", tolvendi::tlog_level::warning);
    return false;
  }
  QDBusConnection bus = connection;
  if (!bus.registerObject(kVXMControlPath, this, QDBusConnection::ExportAllSlots)) {
    tolvendi::ALog.generic_log("outside control: the bus refused the object " + std::string(kVXMControlPath),
                               tolvendi::tlog_level::warning);
    return false;
  }
  if (!bus.registerService(kVXMControlService)) {
    tolvendi::ALog.generic_log("outside control: the bus name " + std::string(kVXMControlService) + " is taken",
                               tolvendi::tlog_level::warning);
    bus.unregisterObject(kVXMControlPath);
    return false;
  }
  connection_ = bus;
  return true;
}

QString VXMOutsideControlBus::DoScript(const QString& script, const QString& file, const QDBusMessage& message) {
  message.setDelayedReply(true);
  QDBusConnection bus = connection_ ? *connection_ : QDBusConnection::sessionBus();
  const QDBusMessage call = message;
  // The run starts in a later turn, so the bus's own dispatch has ended.
  platform::MainQueue::shared().post([this, bus, call, script = script.toStdString(),
                                      file = file.toStdString()]() mutable {
    VXMDoScriptCommand::perform(script, file, environment, [bus, call](std::string text) mutable {
      bus.send(call.createReply(QString::fromStdString(text)));
    });
  });
  return {};
}

bool VXMOutsideControlBus::ImportSignatureImage(const QString& uri, const QByteArray& bytes,
                                                const QDBusMessage& message) {
  message.setDelayedReply(true);
  QDBusConnection bus = connection_ ? *connection_ : QDBusConnection::sessionBus();
  const QDBusMessage call = message;
  platform::MainQueue::shared().post([this, bus, call, uri = uri.toStdString(), bytes]() mutable {
    bool added = false;
    if (environment.externalControl && environment.externalControl()) {
      if (std::optional<QImage> image = vxmHandedInImage(uri, bytes))
        added = importSignature && importSignature(*image);
      else
        tolvendi::ALog.generic_log("outside control: no usable image handed in", tolvendi::tlog_level::warning);
    }
    bus.send(call.createReply(added));
  });
  return false;
}
