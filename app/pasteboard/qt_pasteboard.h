// The element pasteboard on the system clipboard: QClipboard and QMimeData,
// with the pasteboard type names as the MIME format names and the plain
// string type as the clipboard's text. Needs a QGuiApplication; main thread.
#pragma once

#include "engines/core/pasteboard.h"

class VXMQtPasteboard final : public VXMPasteboard {
 public:
  void clearAndWrite(const std::vector<std::pair<std::string, std::string>>& entries) override;
  std::optional<std::string> stringForType(std::string_view type) const override;
};
