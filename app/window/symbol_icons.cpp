#include "app/window/symbol_icons.h"

#include <QString>
#include <utility>

namespace {

constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
    {"arrowtriangle.up.fill", "go-up"},
    {"arrowtriangle.down.fill", "go-down"},
    {"arrowtriangle.left.fill", "go-previous"},
    {"arrowtriangle.right.fill", "go-next"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"sidebar.left", "view-sidebar-start-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"magnifyingglass", "edit-find"},
    {"bubble.left.and.bubble.right", "mail-message-new"},
    {"gearshape", "preferences-system"},
    {"person.crop.circle", "avatar-default"},
    {"sparkles", "starred"},
    {"terminal", "utilities-terminal"},
    {"ladybug", "tools-report-bug"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"xmark.circle.fill", "dialog-error"},
    {"lock.fill", "changes-prevent"},
    {"text.quote", "format-justify-left"},
    {"trash", "edit-delete"},
    {"doc.on.doc", "edit-copy"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"pencil.tip.crop.circle", "draw-freehand"},
    {"character.cursor.ibeam", "insert-text"},
    {"signature", "document-sign"},
    {"square.and.arrow.up", "document-export"},
    {"plus.magnifyingglass", "zoom-in"},
    {"sidebar.right", "view-sidebar-end-symbolic"},
    {"chevron.left.to.line", "go-first"},
    {"chevron.right.to.line", "go-last"},
};

}  // namespace

std::string_view vxmFreedesktopIconName(std::string_view symbol) {
  for (const auto& [from, to] : kSymbols)
    if (from == symbol) return to;
  return {};
}

QIcon vxmSymbolIcon(std::string_view symbol) {
  const std::string_view name = vxmFreedesktopIconName(symbol);
  if (name.empty()) return {};
  return QIcon::fromTheme(QString::fromUtf8(name.data(), qsizetype(name.size())));
}
