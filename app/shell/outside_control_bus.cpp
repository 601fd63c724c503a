#include "app/shell/outside_control_bus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The regular file's bytes (never a folder, FIFO or device), at most the cap.
std::optional<QByteArray> outsideControlRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kOutsideImageMaxBytes) {
    ::close(fd);
    return std::nullopt;
  }
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || bytes.size() + n > kOutsideImageMaxBytes) {
      if (n == 0) break;
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, n);
  }
  ::close(fd);
  return bytes;
}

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
    std::optional<QByteArray> read = outsideControlRegularFile(path);
    if (!read) return std::nullopt;
    data = std::move(*read);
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
    tolvendi::ALog.generic_log("outside control: no session bus, DoScript is not offered", tlog_level::warning);
    return false;
  }
  QDBusConnection bus = connection;
  if (!bus.registerObject(kVXMControlPath, this, QDBusConnection::ExportAllSlots)) {
    tolvendi::ALog.generic_log("outside control: the bus refused the object " + std::string(kVXMControlPath),
                               tlog_level::warning);
    return false;
  }
  if (!bus.registerService(kVXMControlService)) {
    tolvendi::ALog.generic_log("outside control: the bus name " + std::string(kVXMControlService) + " is taken",
                               tlog_level::warning);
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
        tolvendi::ALog.generic_log("outside control: no usable image handed in", tlog_level::warning);
    }
    bus.send(call.createReply(added));
  });
  return false;
}
