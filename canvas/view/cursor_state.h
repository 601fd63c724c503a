// The cursor the canvas set last (skia_view_cursors.cpp): its key and the
// cursor itself, so that applying the same cursor again changes nothing while
// the widget still shows it. Main thread only.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <string>
#include <utility>

class VXMCursorState {
 public:
  // Whether the cursor of key is up: it was the last set, and now (the
  // widget's cursor) is still that cursor.
  bool shows(const std::string& key, const QCursor& now) const {
    const bool same = now.shape() == cursor_.shape() &&
                      (now.shape() != Qt::BitmapCursor || now.pixmap().cacheKey() == cursor_.pixmap().cacheKey());
    return key == key_ && same;
  }
  const QCursor& set(std::string key, QCursor cursor) {
    key_ = std::move(key);
    cursor_ = std::move(cursor);
    return cursor_;
  }
  // The key of the cursor last set ("" before one, and after forget).
  const std::string& key() const { return key_; }
  // The pointer left: the next entry sets the cursor again.
  void forget() { key_.clear(); }

 private:
  QCursor cursor_;
  std::string key_;
};
