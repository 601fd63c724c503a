// The outside-control object on the session bus: other programs drive the
// front document with DoScript (do_script.h) and hand in signature images
// with ImportSignatureImage. Both obey the outside-control switch and answer
// on the main thread with delayed replies, so the loop keeps running while a
// script runs.
//
//   service  io.vxm.Editor
//   object   /io/vxm/Editor
//   interface io.vxm.Editor.Control
//     DoScript(s script, s file) -> s
//     ImportSignatureImage(s uri, ay bytes) -> b
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/do_script.h"

inline constexpr const char* kVXMControlService = "io.vxm.Editor";
inline constexpr const char* kVXMControlPath = "/io/vxm/Editor";
inline constexpr const char* kVXMControlInterface = "io.vxm.Editor.Control";

// The image handed in: the bytes when there are any, else the file of a
// file: URI or path. Only a regular file is read, no larger than the byte
// cap, and an image over the pixel cap (the codecs' allocation limit) is
// refused; none for anything else.
std::optional<QImage> vxmHandedInImage(const std::string& uri, const QByteArray& bytes);

class VXMOutsideControlBus : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "io.vxm.Editor.Control")

 public:
  explicit VXMOutsideControlBus(QObject* parent = nullptr);

  // Registers the service and the object on the connection; false (and a
  // warning logged) when the bus refuses either.
  bool attach(const QDBusConnection& connection);

  VXMDoScriptEnvironment environment = vxmStandardDoScriptEnvironment();
  // Makes a signature of the image (the photo dialog, the library); true
  // when one was added.
  std::function<bool(const QImage&)> importSignature;

 public Q_SLOTS:
  QString DoScript(const QString& script, const QString& file, const QDBusMessage& message);
  bool ImportSignatureImage(const QString& uri, const QByteArray& bytes, const QDBusMessage& message);

 private:
  std::optional<QDBusConnection> connection_;
};
