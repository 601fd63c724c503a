// The accessibility bus as the X runs read the real window (run by
// walk_harness.sh, which starts a session bus; vxm is launched with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and that bus's address): the
// application's objects, their names, roles, states and places on the screen.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>
#include <optional>
#include <tuple>
#include <vector>

namespace vxm_a11y {

// One accessible object: its bus name and object path.
struct WalkRef {
  QString service, path;
  bool valid() const { return !service.isEmpty() && !path.isEmpty() && path != "/org/a11y/atspi/null"; }
  bool operator<(const WalkRef& o) const { return std::tie(service, path) < std::tie(o.service, o.path); }
  bool operator==(const WalkRef& o) const { return service == o.service && path == o.path; }
};

// Roles and states of the accessibility interfaces the walk reads.
constexpr uint kWalkRoleFrame = 23, kWalkRoleMenuBar = 34, kWalkRoleMenuItem = 35, kWalkRolePopup = 41,
               kWalkRoleSeparator = 50, kWalkRoleCheckItem = 8, kWalkRoleRadioItem = 45, kWalkRoleToggle = 62;
constexpr int kWalkStateActive = 1, kWalkStateChecked = 4, kWalkStateEnabled = 8, kWalkStateShowing = 25,
              kWalkStateSensitive = 24;

class WalkA11y {
 public:
  bool connect() {
    QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return false;
    bus_ = QDBusConnection::connectToBus(r.arguments().at(0).toString(), "vxm-walk-a11y");
    return bus_.isConnected();
  }
  // The application of that name, once it registered.
  std::optional<WalkRef> application(const QString& name) {
    const WalkRef root{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    for (int i = 0, n = childCount(root); i < n; ++i) {
      const WalkRef app = child(root, i);
      if (app.valid() && this->name(app) == name) return app;
    }
    return std::nullopt;
  }
  int childCount(const WalkRef& r) { return property(r, "ChildCount").toInt(); }
  WalkRef child(const WalkRef& r, int i) {
    const QDBusMessage reply = call(r, "org.a11y.atspi.Accessible", "GetChildAtIndex", {i});
    WalkRef out;
    if (reply.arguments().isEmpty()) return out;
    const QDBusArgument a = reply.arguments().at(0).value<QDBusArgument>();
    QDBusObjectPath path;
    a.beginStructure();
    a >> out.service >> path;
    a.endStructure();
    out.path = path.path();
    return out;
  }
  std::vector<WalkRef> children(const WalkRef& r) {
    std::vector<WalkRef> out;
    for (int i = 0, n = childCount(r); i < n; ++i)
      if (WalkRef c = child(r, i); c.valid()) out.push_back(c);
    return out;
  }
  QString name(const WalkRef& r) { return property(r, "Name").toString(); }
  QString description(const WalkRef& r) { return property(r, "Description").toString(); }
  // The first object below from, depth first and at most depth levels down, whose name is name.
  std::optional<WalkRef> find(const WalkRef& from, const QString& name, int depth = 12) {
    for (const WalkRef& c : children(from)) {
      if (this->name(c) == name) return c;
      if (depth > 1)
        if (std::optional<WalkRef> deeper = find(c, name, depth - 1)) return deeper;
    }
    return std::nullopt;
  }
  uint role(const WalkRef& r) {
    const QDBusMessage reply = call(r, "org.a11y.atspi.Accessible", "GetRole", {});
    return reply.arguments().isEmpty() ? 0 : reply.arguments().at(0).toUInt();
  }
  bool state(const WalkRef& r, int bit) {
    const QDBusMessage reply = call(r, "org.a11y.atspi.Accessible", "GetState", {});
    if (reply.arguments().isEmpty()) return false;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().at(0));
    const qsizetype word = bit / 32;
    return word < words.size() && (words[word] >> (bit % 32)) & 1u;
  }
  // On the screen, in screen pixels.
  QRect extents(const WalkRef& r) {
    const QDBusMessage reply = call(r, "org.a11y.atspi.Component", "GetExtents", {uint(0)});
    if (reply.arguments().isEmpty()) return {};
    const QDBusArgument a = reply.arguments().at(0).value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    a.beginStructure();
    a >> x >> y >> w >> h;
    a.endStructure();
    return {x, y, w, h};
  }

 private:
  QDBusMessage call(const WalkRef& r, const char* iface, const char* method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(r.service, r.path, iface, method);
    m.setArguments(args);
    return bus_.call(m, QDBus::Block, 3000);
  }
  QVariant property(const WalkRef& r, const char* name) {
    const QDBusMessage reply =
        call(r, "org.freedesktop.DBus.Properties", "Get", {QString("org.a11y.atspi.Accessible"), QString(name)});
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().at(0).value<QDBusVariant>().variant();
  }
  QDBusConnection bus_{"vxm-walk-unset"};
};

}  // namespace vxm_a11y
