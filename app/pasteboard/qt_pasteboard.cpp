/*
 * Moves typed strings between the program and the system clipboard. Writing gathers all entries
 * into one QMimeData, which replaces the clipboard's former content; reading looks up one type at
 * a time and keeps nothing between calls.
 */
#include "app/pasteboard/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void VXMQtPasteboard::clearAndWrite(const std::vector<std::pair<std::string, std::string>>& entries) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  auto* data = new QMimeData();
  for (const auto& [type, text] : entries) {
    if (type == kVXMPlainStringPasteboardType)
      data->setText(QString::fromStdString(text));
    else
      data->setData(QString::fromStdString(type), QByteArray(text.data(), qsizetype(text.size())));
  }
  clipboard->setMimeData(data);  // the clipboard owns it
}

std::optional<std::string> VXMQtPasteboard::stringForType(std::string_view type) const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data) return std::nullopt;
  if (type == kVXMPlainStringPasteboardType) {
    if (!data->hasText()) return std::nullopt;
    return data->text().toStdString();
  }
  const QString format = QString::fromUtf8(type.data(), qsizetype(type.size()));
  // Keeps a missing format apart from an empty one: the first gives none, the second an empty
  // string.
  if (!data->hasFormat(format)) return std::nullopt;
  const QByteArray bytes = data->data(format);
  return std::string(bytes.constData(), size_t(bytes.size()));
}
