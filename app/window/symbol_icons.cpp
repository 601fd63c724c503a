#include "app/window/symbol_icons.h"

#include <QToolButton>

#include <QString>
#include <utility>

namespace {

constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
    {"arrowtriangle.up.fill", "go-up"},
    {"arrowtriangle.down.fill", "go-down"},
    {"arrowtriangle.left.fill", "go-previous"},
    {"arrowtriangle.right.fill", "go-next"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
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
    // The menus' symbols.
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.forward", "edit-redo"},
    {"scissors", "edit-cut"},
    {"clipboard", "edit-paste"},
    {"checklist", "edit-select-all"},
    {"chevron.down.circle", "go-down"},
    {"chevron.up.circle", "go-up"},
    {"textformat.abc.dottedunderline", "tools-check-spelling"},
    {"keyboard", "input-keyboard"},
    {"face.smiling", "face-smile"},
    {"mic", "audio-input-microphone"},
    {"speaker.wave.2", "audio-volume-medium"},
    {"folder", "document-open"},
    {"xmark.circle", "window-close"},
    {"xmark", "window-close-symbolic"},
    {"square.and.arrow.down", "document-save"},
    {"square.and.arrow.down.on.square", "document-save-as"},
    {"doc.plaintext", "document-page-setup"},
    {"printer", "document-print"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"arrow.down.doc", "document-import"},
    {"arrow.up.doc", "document-export"},
    {"doc.badge.plus", "document-new"},
    {"photo", "image-x-generic"},
    {"photo.badge.plus", "insert-image"},
    {"photo.on.rectangle", "insert-image"},
    {"minus.magnifyingglass", "zoom-out"},
    {"1.magnifyingglass", "zoom-original"},
    {"arrow.up.left.and.down.right.magnifyingglass", "zoom-fit-best"},
    {"arrow.down.right.and.arrow.up.left", "window-minimize"},
    {"arrow.up.left.and.arrow.down.right", "window-maximize"},
    {"lock", "object-locked"},
    {"lock.open", "object-unlocked"},
    {"rotate.right", "object-rotate-right"},
    {"arrow.counterclockwise", "view-refresh"},
    {"arrow.clockwise", "view-refresh"},
    {"info.circle", "dialog-information"},
    {"link", "insert-link"},
    {"bookmark", "bookmark-new"},
    {"square.3.layers.3d.top.filled", "go-top"},
    {"square.3.layers.3d.bottom.filled", "go-bottom"},
    {"square.2.layers.3d.top.filled", "go-up"},
    {"square.2.layers.3d.bottom.filled", "go-down"},
    {"textformat", "format-text-bold"},
    {"ant", "tools-report-bug"},
    {"icloud", "folder-remote"},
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

QToolButton* vxmRoundHeaderButton(const char* symbol, const char* glyph, const char* tip, int size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setFixedSize(size, size);
  button->setAutoRaise(true);
  const QIcon icon = vxmSymbolIcon(symbol);
  if (icon.isNull())
    button->setText(QString::fromUtf8(glyph));
  else
    button->setIcon(icon);
  button->setToolTip(QString::fromUtf8(tip));
  button->setStyleSheet(QString("QToolButton { color: white; font-weight: 600; font-size: 14pt; border: none;"
                                " border-radius: %1px; background: rgba(255,255,255,77); }"
                                "QToolButton:disabled { color: rgba(255,255,255,102);"
                                " background: rgba(255,255,255,38); }")
                            .arg(size / 2));
  return button;
}
