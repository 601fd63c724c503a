#include "platform/qt/user_defaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/local_time.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace platform {

using tolvendi::ALog;

namespace {

QString key_of(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

const char* status_text(QSettings::Status s) {
  return s == QSettings::AccessError ? "it cannot be accessed" : "it is not a readable settings file";
}

// QSettings asks itself to write its file on the event loop's next turn after
// every change. The store has written it before the change's call returned,
// so that request is dropped.
class UserDefaultsOwnSchedule final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest; }
};

// The file's settings object, which writes only when the store says.
std::unique_ptr<QSettings> user_defaults_settings(const std::string& path) {
  static UserDefaultsOwnSchedule* schedule = new UserDefaultsOwnSchedule;  // main thread, as the stores are
  auto settings = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
  settings->installEventFilter(schedule);
  return settings;
}

}  // namespace

struct UserDefaults::Impl {
  std::string path;
  std::unique_ptr<QSettings> settings;  // null: memory only
  QVariantMap memory;
  // This store's number among the open stores (see UserDefaultsOpenStores).
  std::uint64_t number = 0;
  // Changes not yet in the file (only after a write that failed).
  bool unwritten = false;
  bool last_write_failed = false;

  Impl();
  ~Impl();

  QVariant get(std::string_view key) const {
    if (settings) return settings->value(key_of(key));
    return memory.value(key_of(key));
  }

  bool put(std::string_view key, const QVariant& value) {
    UserDefaults::postDidChange();
    if (!settings) {
      memory.insert(key_of(key), value);
      return true;
    }
    settings->setValue(key_of(key), value);
    changed();
    return !last_write_failed;
  }

  bool erase(std::string_view key) {
    UserDefaults::postDidChange();
    if (!settings) {
      memory.remove(key_of(key));
      return true;
    }
    settings->remove(key_of(key));
    changed();
    return !last_write_failed;
  }

  // Writes the change to the file before the call that made it returns, so
  // that a process killed right after it keeps it.
  void changed();

  // Writes the file now when it is behind.
  bool store() {
    if (!settings) return true;
    if (!unwritten) return !last_write_failed;
    settings->sync();
    last_write_failed = settings->status() != QSettings::NoError;
    // QSettings keeps the first error it met for good, so after a failed
    // write its status no longer tells: a fresh object on the file (which
    // shares the changes not yet written, QSettings keeping one copy of a
    // file's state per process) writes them and says whether that got through.
    if (last_write_failed) {
      auto fresh = user_defaults_settings(path);
      fresh->sync();
      if (fresh->status() == QSettings::NoError) {
        settings = std::move(fresh);
        last_write_failed = false;
      }
    }
    unwritten = last_write_failed;  // tried again by the next write, at close and at quit
    if (last_write_failed)
      ALog.log_error("user defaults: " + path + " could not be written; the change is kept for this run only");
    return !last_write_failed;
  }

  // A store with lines QSettings could not parse (cut short, edited by hand)
  // still gives every line it could: those are kept, so that one bad line
  // does not cost the user every setting. The file as it stood is copied
  // aside for a person to look at, and the store is written again at once
  // without the bad lines, so that the next start finds it clean and makes
  // no second copy. When the copy cannot be made, what was read is kept in
  // memory for this run and the file is left as it is. False when nothing
  // could be read (the caller moves the file aside and starts empty).
  bool keep_what_was_read(const std::filesystem::path& file, const std::string& stamp) {
    const QStringList keys = settings->allKeys();
    if (keys.isEmpty()) return false;
    std::error_code ec;
    const std::string stem = file.filename().string() + ".unreadable-" + stamp;
    const auto copy = claim_fresh_name(
        file.parent_path(), stem, "", [&](const std::filesystem::path& to) { return copy_file_atomic(file, to); },
        ec);
    if (!copy) {
      for (const QString& key : keys) memory.insert(key, settings->value(key));
      settings.reset();
      ALog.log_error("user defaults: " + path + " has lines that could not be read and could not be copied aside (" +
                     ec.message() + "); the settings read from it are kept for this run only and the file is left as"
                     " it is");
      return true;
    }
    ALog.log_error("user defaults: " + path + " had lines that could not be read; it was copied to " +
                   copy->string() + " and the " + std::to_string(keys.size()) + " settings read from it are kept");
    // Setting a key to its own value has the whole store written out again.
    settings->setValue(keys.front(), settings->value(keys.front()));
    unwritten = true;
    store();
    return true;
  }

  void open() {
    if (path.empty()) {
      ALog.log_error("user defaults: there is no settings folder; settings are kept for this run only");
      return;
    }
    const std::filesystem::path file(path);
    create_folders(file.parent_path());
    settings = user_defaults_settings(path);
    settings->allKeys();  // QSettings reads the file lazily; its status says nothing before
    const QSettings::Status status = settings->status();
    if (status == QSettings::NoError) return;
    const std::string stamp = format_local_time(Clock::now(), "%Y%m%d-%H%M%S");
    std::error_code ec;
    if (status == QSettings::FormatError && keep_what_was_read(file, stamp)) return;

    // Keep the unreadable store for a person to look at and start empty.
    settings.reset();
    const auto aside = move_aside(file, stamp, ec);
    if (!aside) {
      ALog.log_error("user defaults: " + path + " is unreadable (" + status_text(status) +
                     ") and could not be moved aside (" + ec.message() +
                     "); settings are kept for this run only and the file is left as it is");
      return;
    }
    ALog.log_error("user defaults: " + path + " was unreadable (" + status_text(status) + "); it was moved to " +
                   aside->string() + " and settings start empty");
    settings = user_defaults_settings(path);
  }
};

namespace {

// The open stores of the process, by number, so that a store opened on a
// file another one is writing reads what that one holds, and quitting writes
// them all. Main
// thread only, as the stores are.
struct UserDefaultsOpenStores {
  std::uint64_t next = 1;
  std::map<std::uint64_t, UserDefaults::Impl*> stores;
  bool quit_hooked = false;
};
UserDefaultsOpenStores& userDefaultsOpenStores() {
  static UserDefaultsOpenStores* open = new UserDefaultsOpenStores;  // outlives the standard store
  return *open;
}

// Every open store writes what it holds when the application's event loop
// ends (once a Qt application exists); a store closed later writes then.
void userDefaultsHookQuit() {
  UserDefaultsOpenStores& open = userDefaultsOpenStores();
  QCoreApplication* app = QCoreApplication::instance();
  if (open.quit_hooked || !app) return;
  open.quit_hooked = true;
  QObject::connect(app, &QCoreApplication::aboutToQuit, [] { UserDefaults::synchronizeAll(); });
  QObject::connect(app, &QObject::destroyed, [] { userDefaultsOpenStores().quit_hooked = false; });
}

}  // namespace

UserDefaults::Impl::Impl() {
  UserDefaultsOpenStores& open = userDefaultsOpenStores();
  number = open.next++;
  open.stores[number] = this;
}

UserDefaults::Impl::~Impl() {
  store();
  userDefaultsOpenStores().stores.erase(number);
}

void UserDefaults::Impl::changed() {
  unwritten = true;
  userDefaultsHookQuit();
  store();
}

UserDefaults::UserDefaults(const std::string& ini_path) : impl_(std::make_unique<Impl>()) {
  impl_->path = ini_path;
  // Another open store of the same file writes first, so this one reads it.
  if (!ini_path.empty())
    for (const auto& [n, other] : userDefaultsOpenStores().stores)
      if (other != impl_.get() && other->path == ini_path) other->store();
  impl_->open();
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::synchronize() { return impl_->store(); }

bool UserDefaults::synchronizeAll() {
  bool all = true;
  for (const auto& [n, store] : userDefaultsOpenStores().stores) all = store->store() && all;
  return all;
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults([] {
    const auto folder = app_folders().settings;
    return folder ? (*folder / "defaults.ini").string() : std::string();
  }());
  return defaults;
}

const std::string& UserDefaults::path() const { return impl_->path; }

bool UserDefaults::persistent() const { return impl_->settings != nullptr; }

bool UserDefaults::contains(std::string_view key) const {
  if (impl_->settings) return impl_->settings->contains(key_of(key));
  return impl_->memory.contains(key_of(key));
}

// The INI file gives plain values back as text, so each typed read also
// accepts the text form of its type.
std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  const QVariant v = impl_->get(key);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString();
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  const QVariant v = impl_->get(key);
  if (!v.isValid() || v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::QByteArray) return std::nullopt;
  bool ok = false;
  const qlonglong n = v.toString().toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::optional<double> UserDefaults::real(std::string_view key) const {
  const QVariant v = impl_->get(key);
  if (!v.isValid() || v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::QByteArray) return std::nullopt;
  bool ok = false;
  const double d = v.toString().toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  const QVariant v = impl_->get(key);
  switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return v.toString().toStdString();
    default:
      return std::nullopt;
  }
}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
  const QVariant v = impl_->get(key);
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  if (v.typeId() == QMetaType::QString) return v.toString().toStdString();
  return std::nullopt;
}

std::optional<TimePoint> UserDefaults::date(std::string_view key) const {
  const QVariant v = impl_->get(key);
  if (v.typeId() != QMetaType::QDateTime) return std::nullopt;
  const QDateTime d = v.toDateTime();
  if (!d.isValid()) return std::nullopt;
  // A damaged settings file may hold a date no time point holds: it is none.
  return platform::time_point_from_millis(d.toMSecsSinceEpoch());
}

namespace {

struct UserDefaultsObservers {
  std::mutex mutex;
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> observers;
};
UserDefaultsObservers& userDefaultsObservers() {
  static UserDefaultsObservers* all = new UserDefaultsObservers;  // outlives every post
  return *all;
}

}  // namespace

std::uint64_t UserDefaults::addDidChangeObserver(std::function<void()> observer) {
  UserDefaultsObservers& all = userDefaultsObservers();
  std::lock_guard lock(all.mutex);
  const std::uint64_t token = all.next++;
  all.observers[token] = std::make_shared<std::function<void()>>(std::move(observer));
  return token;
}

void UserDefaults::removeDidChangeObserver(std::uint64_t token) {
  UserDefaultsObservers& all = userDefaultsObservers();
  std::lock_guard lock(all.mutex);
  all.observers.erase(token);
}

void UserDefaults::postDidChange() {
  UserDefaultsObservers& all = userDefaultsObservers();
  {
    std::lock_guard lock(all.mutex);
    if (all.observers.empty()) return;
  }
  MainQueue::shared().post([] {
    UserDefaultsObservers& all = userDefaultsObservers();
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> now;
    {
      std::lock_guard lock(all.mutex);
      now.assign(all.observers.begin(), all.observers.end());
    }
    for (const auto& [token, observer] : now) {
      bool registered = false;
      {
        std::lock_guard lock(all.mutex);
        registered = all.observers.count(token) != 0;
      }
      if (registered) (*observer)();
    }
  });
}

bool UserDefaults::set_boolean(std::string_view key, bool value) { return impl_->put(key, value); }

bool UserDefaults::set_integer(std::string_view key, std::int64_t value) {
  return impl_->put(key, QVariant::fromValue<qlonglong>(value));
}

bool UserDefaults::set_real(std::string_view key, double value) { return impl_->put(key, value); }

bool UserDefaults::set_string(std::string_view key, std::string_view value) {
  return impl_->put(key, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

bool UserDefaults::set_data(std::string_view key, std::string_view bytes) {
  return impl_->put(key, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool UserDefaults::set_date(std::string_view key, TimePoint value) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(value.time_since_epoch()).count();
  return impl_->put(key, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

bool UserDefaults::remove(std::string_view key) { return impl_->erase(key); }

}  // namespace platform
