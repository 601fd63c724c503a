// A private session bus for one test: dbus-run-session started by the test,
// its address read from the shell it runs, and two connections to it (the
// application's side and a caller's). The bus ends when the test does.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <atomic>
#include <string>

#include "platform/core/main_queue.h"

namespace outsidetest {

class PrivateBus {
 public:
  PrivateBus() {
    static std::atomic<int> serial{0};
    const int n = serial++;
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()) return;
    process_.setProgram("dbus-run-session");
    process_.setArguments({"--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"});
    process_.start();
    if (!process_.waitForStarted(5000)) return;
    QElapsedTimer clock;
    clock.start();
    while (!process_.canReadLine() && clock.elapsed() < 10000) process_.waitForReadyRead(200);
    address_ = QString::fromUtf8(process_.readLine()).trimmed();
    if (address_.isEmpty()) return;
    app_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QString("vxm-test-app-%1").arg(n)));
    caller_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QString("vxm-test-caller-%1").arg(n)));
  }
  ~PrivateBus() {
    if (app_) QDBusConnection::disconnectFromBus(app_->name());
    if (caller_) QDBusConnection::disconnectFromBus(caller_->name());
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(2000);
  }
  bool ready() const { return app_ && caller_ && app_->isConnected() && caller_->isConnected(); }
  const QString& address() const { return address_; }
  QDBusConnection& app() { return *app_; }
  QDBusConnection& caller() { return *caller_; }

  // Calls a method of the outside-control object and turns the event loop
  // and the main queue until the reply arrives (at most `ms`).
  QDBusMessage call(const QString& method, const QList<QVariant>& args, int ms = 20000) {
    QDBusMessage m = QDBusMessage::createMethodCall("io.vxm.Editor", "/io/vxm/Editor", "io.vxm.Editor.Control", method);
    m.setArguments(args);
    QDBusPendingCall pending = caller_->asyncCall(m, ms);
    QElapsedTimer clock;
    clock.start();
    while (!pending.isFinished() && clock.elapsed() < ms + 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      for (int i = 0; i < 50 && platform::MainQueue::shared().pending() > 0; ++i)
        platform::MainQueue::shared().drain();
    }
    pending.waitForFinished();
    return pending.reply();
  }
  // The text reply of DoScript ("<no reply: ...>" for an error).
  std::string doScript(const std::string& script, const std::string& file = {}) {
    const QDBusMessage r = call("DoScript", {QString::fromStdString(script), QString::fromStdString(file)});
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
      return "<no reply: " + r.errorMessage().toStdString() + ">";
    return r.arguments().at(0).toString().toStdString();
  }

 private:
  QProcess process_;
  QString address_;
  std::unique_ptr<QDBusConnection> app_, caller_;
};

}  // namespace outsidetest
