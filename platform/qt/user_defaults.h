// User defaults: the application's individual preference keys, stored in an
// INI file through QSettings under the key names the rest of the system uses.
// Engines never read settings; the application layers do, through this class,
// on the main thread.
//
// A write changes the value at once for every reader in the process, and
// the file holds it (written whole beside and renamed over, synchronised to
// storage) before the write returns, so that a process killed right after a
// change keeps it, however soon it followed another. A slider dragged over a
// stored value writes the file at each step: under a millisecond each for a
// file of a few kilobytes (bench/platform/user_defaults.cpp). A write that
// failed is tried again when the store's file is next written: at the next
// change, when the application's event loop ends, when the store is closed
// (the standard store at exit), on synchronize(), before another store opens
// the same file, and before SIGTERM, SIGINT or SIGHUP ends the process
// (termination_flush.h, which the application installs).
//
// A store file with lines QSettings cannot parse (cut short, edited by hand)
// keeps every setting it could read: the file as it stood is copied to
// "<name>.unreadable-<stamp>" and written again without the bad lines (when
// the copy fails, what was read is kept in memory only for this run and the
// file is left alone). A store file that gives nothing (unreadable, or no
// line of it parsed) is renamed aside to that name and the store starts
// empty; when even that rename fails, the store keeps values in memory only
// for this run (one error line says so) and the file is left alone. The same
// memory-only mode serves when there is no settings folder at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/local_time.h"

namespace platform {

class UserDefaults {
 public:
  // The store at ini_path (created at the first write). An empty path keeps
  // values in memory only.
  explicit UserDefaults(const std::string& ini_path);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The application's store, "defaults.ini" in the settings folder, opened on
  // first use.
  static UserDefaults& standard();

  // The store file ("" when none).
  const std::string& path() const;
  // False when values are kept in memory only.
  bool persistent() const;

  bool contains(std::string_view key) const;

  // Typed reads answer nothing for an absent key and for a value that does
  // not read as the type (contains() tells the two apart).
  std::optional<bool> boolean(std::string_view key) const;    // true/false
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> real(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;  // text, or a number's or Boolean's text form
  std::optional<std::string> data(std::string_view key) const;  // bytes (text reads as its UTF-8)
  std::optional<TimePoint> date(std::string_view key) const;    // millisecond precision

  // Writes answer false when the store's last write of its file failed (one
  // error line each time one fails); the value then stays in memory for this
  // run, and every later write of the file (after a change, at close, at
  // quit) tries again.
  bool set_boolean(std::string_view key, bool value);
  bool set_integer(std::string_view key, std::int64_t value);
  bool set_real(std::string_view key, double value);
  bool set_string(std::string_view key, std::string_view value);
  bool set_data(std::string_view key, std::string_view bytes);
  bool set_date(std::string_view key, TimePoint value);
  bool remove(std::string_view key);

  // Writes the changes not yet in the file now; answers false when the file
  // cannot be written. synchronizeAll() does it for every open store (before
  // the application hands its settings to another process).
  bool synchronize();
  static bool synchronizeAll();

  // "User defaults did change": one application-wide notice raised after
  // every write (set_*, remove) of any store and by postDidChange() (the key
  // store's writers call it). Each observer runs on the main queue, once per
  // notice, while it is registered. Safe from any thread.
  static std::uint64_t addDidChangeObserver(std::function<void()> observer);
  static void removeDidChangeObserver(std::uint64_t token);
  static void postDidChange();

  struct Impl;  // the store's state, known only to its source file

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
