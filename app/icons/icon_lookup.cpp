/*
 * Turns a folder of SVG drawings into images and icons found by name. The folder is listed once, a
 * drawing is read and prepared when first asked for, and image() draws it at a pixel size, colours
 * it and caches the result; paint() and the icon engine both draw through image(). A drawing
 * containing currentColor is a template and takes the foreground colour, while others go through
 * the light or dark glyph treatment. The mutex is not recursive: code holding it calls picture(),
 * not known(), isTemplate() or image(), which lock it themselves.
 */
#include "app/icons/icon_lookup.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "app/shell/url_utility.h"
#include "app/toolbox/tool_glyphs.h"
#include "export/engine/svg_export.h"
#include "gfx/surface.h"
#include "models/vector/skia_model.h"  // vxm_resource_folder
#include "scene/core/prepare.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace vxm::icons {
namespace {

namespace fs = std::filesystem;

// The standard actions whose desktop theme picture comes first.
constexpr std::pair<std::string_view, const char*> kThemeFirst[] = {
    {"folder", "document-open"},
    {"square.and.arrow.down", "document-save"},
    {"square.and.arrow.down.on.square", "document-save-as"},
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.forward", "edit-redo"},
    {"printer", "document-print"},
    {"plus.magnifyingglass", "zoom-in"},
    {"minus.magnifyingglass", "zoom-out"},
    {"1.magnifyingglass", "zoom-original"},
    {"arrow.up.left.and.down.right.magnifyingglass", "zoom-fit-best"},
    {"magnifyingglass", "edit-find"},
};

// One drawing of the set, read and prepared on first use.
struct Picture {
  fs::path path;
  // Set once reading was tried, whatever came of it, so a drawing that cannot be prepared is not
  // parsed again until clearCache.
  bool read = false;
  bool drawable = false;
  bool templ = false;
  // The file as read, before prepare_svg; source() hands it out.
  std::string text;
  svg_export::Prepared prepared;
  // Built over the document in prepared, and declared after it so that it is destroyed first.
  std::unique_ptr<svgscene::SceneRenderer> renderer;
};

// The folder and the names are fixed when the set is made; the pictures as
// read and the drawn answers are under `lock` (image() may be asked from a
// worker); the icons are the main thread's.
struct Set {
  std::mutex lock;
  std::string folder;
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, Picture, std::less<>> pictures;
  // Keyed by cacheKey.
  std::unordered_map<std::string, QImage> drawn;
  std::unordered_map<std::string, QIcon> icons;
};

// The application's resource folder once it is set, else the one beside
// this program (the source tree's in a build tree).
std::string resourceIconFolder() {
  std::string resources = vxm_resource_folder();
  // With an error code, an unreadable link gives an empty path instead of an exception.
  std::error_code ec;
  if (resources.empty()) resources = vxmFindResourceFolder(fs::read_symlink("/proc/self/exe", ec));
  return resources.empty() ? std::string() : (fs::path(resources) / "icons").string();
}

Set& set() {
  // Made on the first call and never destroyed. The resource folder is asked for only then, so one
  // set later has no effect on the set.
  static Set* s = [] {
    auto* made = new Set;
    made->folder = resourceIconFolder();
    std::error_code ec;
    // A missing folder gives the end iterator through the error code, and so an empty set.
    for (const fs::directory_entry& e : fs::directory_iterator(made->folder, ec)) {
      const fs::path& p = e.path();
      if (p.extension() != ".svg" || !e.is_regular_file(ec)) continue;
      // Only the last extension is dropped: "square.and.arrow.down.svg" is filed as
      // "square.and.arrow.down".
      made->pictures[p.stem().string()].path = p;
    }
    return made;
  }();
  return *s;
}

// Under the set's lock.
Picture* picture(std::string_view name) {
  Set& s = set();
  auto it = s.pictures.find(name);
  if (it == s.pictures.end()) return nullptr;
  Picture& pic = it->second;
  if (!pic.read) {
    // Set before the work, so a failure is remembered too.
    pic.read = true;
    std::ifstream in(pic.path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    pic.text = text.str();
    // A template names no colour of its own: it is drawn in currentColor.
    pic.templ = pic.text.find("currentColor") != std::string::npos;
    pic.drawable = svg_export::prepare(svgscene::prepare_svg(pic.text).text, pic.prepared);
    if (pic.drawable) pic.renderer = std::make_unique<svgscene::SceneRenderer>(pic.prepared.document.get());
  }
  // A file that is present but cannot be prepared counts as unknown.
  return pic.drawable ? &pic : nullptr;
}

// The drawing at w x h pixels, fitted and centred, on transparency.
QImage draw(Picture& pic, int w, int h) {
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const svg_export::Prepared& p = pic.prepared;
  // The surface writes straight into the image's memory, so out must outlive it and keep its
  // buffer while drawing goes on.
  std::unique_ptr<gfx::Surface> surface =
      gfx::Surface::MakeRasterDirect(w, h, reinterpret_cast<uint32_t*>(out.bits()), size_t(out.bytesPerLine()));
  if (!surface) return out;
  // The smaller ratio keeps the proportions. A 24 x 12 page in 48 x 48 pixels gets min(2, 4) = 2,
  // and is moved down by (48 - 24) / 2 = 12.
  const double scale = std::min(w / p.pageWidth, h / p.pageHeight);
  gfx::Canvas* canvas = surface->getCanvas();
  canvas->save();
  canvas->translate((w - p.pageWidth * scale) / 2, (h - p.pageHeight * scale) / 2);
  svg_export::draw_prepared(*pic.renderer, canvas, p, scale);
  canvas->restore();
  surface->pixels();  // everything drawn is in the image's pixels
  return out;
}

// A template's coverage in one colour (its alpha scaled by the colour's).
void tint(QImage& image, const QColor& colour) {
  const QRgb c = colour.rgba();
  const int ca = qAlpha(c);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // A pixel of alpha 200 under a colour of alpha 51 gets 200 * 51 / 255 = 40.
      const int a = qAlpha(row[x]) * ca / 255;
      // The pixel's own colour is dropped. The image format is premultiplied, so the new colour
      // has to be as well.
      row[x] = a == 0 ? 0 : qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), a));
    }
  }
}

std::string cacheKey(std::string_view name, int w, int h, qreal ratio, bool templ, const QColor& foreground,
                     bool dark) {
  // A light drawing named "a" at 48 x 48 pixels and ratio 2 gives "a|48x48@2000|light". The ratio
  // belongs in the key because the cached image carries it. A template depends on the colour and
  // not on dark, the others the reverse, so each key holds only what changes its pixels.
  std::string key(name);
  key += '|';
  key += std::to_string(w) + 'x' + std::to_string(h) + '@' + std::to_string(std::lround(ratio * 1000));
  if (templ)
    key += '|' + std::to_string(foreground.rgba());
  else
    key += dark ? "|dark" : "|light";
  return key;
}

QColor paletteForeground(const QPalette& palette, QIcon::Mode mode) {
  switch (mode) {
    case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::ButtonText);
    case QIcon::Selected: return palette.color(QPalette::HighlightedText);
    default: return palette.color(QPalette::ButtonText);
  }
}

// A QIcon over the set: each pixmap asked for is the lookup's image at that
// size, in the application palette's colours or a given foreground.
class PictureEngine : public QIconEngine {
 public:
  // dim applies to disabled icons: a given foreground loses opacity, and a drawing that is no
  // template is faded. A template in palette colours relies on the palette's disabled colour
  // instead.
  PictureEngine(std::string name, std::optional<QColor> foreground, bool dim)
      : name_(std::move(name)), foreground_(std::move(foreground)), dim_(dim) {}

  // Qt asks for device pixels in both (the icon's size times the ratio).
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override { return render(size, mode, 1.0); }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    return render(size, mode, scale);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 16 x 16 rectangle at ratio 2 is rendered at 32 x 32 pixels, and the pixmap's ratio of 2
    // brings it back to 16 x 16.
    painter->drawPixmap(rect.topLeft(), render(rect.size() * ratio, mode, ratio));
  }
  // The drawings scale, so any size asked for is granted.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(24, 24)}; }
  QString iconName() override { return QString::fromStdString(name_); }
  QString key() const override { return QStringLiteral("vxm.icons"); }
  QIconEngine* clone() const override { return new PictureEngine(name_, foreground_, dim_); }

 private:
  QPixmap render(const QSize& pixels, QIcon::Mode mode, qreal ratio) const {
    // Read at each rendering, so an icon already handed out follows a palette change.
    const QPalette palette = QGuiApplication::palette();
    QColor colour = paletteForeground(palette, mode);
    if (foreground_) {
      // The given colour replaces the palette's in all modes, Selected included.
      colour = *foreground_;
      if (mode == QIcon::Disabled && dim_) colour.setAlphaF(colour.alphaF() * 0.4);
    }
    // The size is already in device pixels, hence ratio 1.0; passing the real ratio would enlarge
    // it twice. The ratio is set on the pixmap afterwards.
    QImage drawn = image(name_, pixels, 1.0, colour, toolbox::windowIsDark(palette));
    if (!isTemplate(name_) && mode == QIcon::Disabled && dim_) {
      // The fade goes into a new image, so the cached one stays at full strength for the other
      // modes.
      QImage faded(drawn.size(), QImage::Format_ARGB32_Premultiplied);
      faded.fill(Qt::transparent);
      QPainter p(&faded);
      p.setOpacity(0.35);
      p.drawImage(0, 0, drawn);
      p.end();
      drawn = faded;
    }
    QPixmap out = QPixmap::fromImage(drawn);
    out.setDevicePixelRatio(ratio);
    return out;
  }

  std::string name_;
  std::optional<QColor> foreground_;
  bool dim_;
};

QIcon cachedIcon(std::string_view name, std::optional<QColor> foreground, bool dim) {
  // Comes before the theme lookup, so a theme picture is used only for a name the set can draw.
  // known() releases the lock on return; the icons below are used without it, on the main thread.
  if (!known(name)) return {};
  std::string key(name);
  // The colour and a switched-off dim are part of the key, because the engine keeps both for good.
  if (foreground) key += '|' + std::to_string(foreground->rgba()) + (dim ? "" : "|undimmed");
  Set& s = set();
  auto it = s.icons.find(key);
  if (it != s.icons.end()) return it->second;
  QIcon made(new PictureEngine(std::string(name), foreground, dim));
  // A theme picture would not take the given foreground, so it is considered only without one. The
  // choice is cached until clearCache.
  if (!foreground) {
    for (const auto& [symbol, theme] : kThemeFirst)
      if (symbol == name && QIcon::hasThemeIcon(QString::fromLatin1(theme))) made = QIcon::fromTheme(theme);
  }
  return s.icons.emplace(std::move(key), made).first->second;
}

}  // namespace

QIcon icon(std::string_view name) { return cachedIcon(name, std::nullopt, true); }

QIcon icon(std::string_view name, const QColor& foreground, bool dimWhenDisabled) {
  return cachedIcon(name, foreground, dimWhenDisabled);
}

bool known(std::string_view name) {
  std::lock_guard<std::mutex> hold(set().lock);
  // The first question about a name reads and prepares its file.
  return picture(name) != nullptr;
}

bool isTemplate(std::string_view name) {
  std::lock_guard<std::mutex> hold(set().lock);
  const Picture* pic = picture(name);
  return pic && pic->templ;
}

QImage image(std::string_view name, QSize logical, qreal ratio, const QColor& foreground, bool dark) {
  Set& s = set();
  // Held through the drawing as well, since a picture has a single renderer for all callers.
  std::lock_guard<std::mutex> hold(s.lock);
  Picture* pic = picture(name);
  // Written as a negation so that a ratio that is not a number is refused too.
  if (!pic || logical.isEmpty() || !(ratio > 0)) return {};
  // At least one pixel: a width of 1 at ratio 0.25 rounds to 0 and becomes 1.
  const int w = std::max(1, int(std::lround(logical.width() * ratio)));
  const int h = std::max(1, int(std::lround(logical.height() * ratio)));
  std::string key = cacheKey(name, w, h, ratio, pic->templ, foreground, dark);
  if (auto it = s.drawn.find(key); it != s.drawn.end()) return it->second;
  QImage out = draw(*pic, w, h);
  if (pic->templ)
    tint(out, foreground);
  else
    out = toolbox::darkGlyph(out, dark).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(ratio);
  if (s.drawn.size() > 4096) s.drawn.clear();  // the set is small; this bounds odd callers
  return s.drawn.emplace(std::move(key), out).first->second;
}

bool paint(QPainter& painter, const QRectF& frame, std::string_view name, const QPalette& palette) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Whole logical pixels are drawn and centred in the frame. A frame 20.4 wide at x = 0 gives 20,
  // placed at 10.2 - 10 = 0.2.
  const QSize logical(int(std::lround(frame.width())), int(std::lround(frame.height())));
  const QImage drawn = image(name, logical, ratio, palette.color(QPalette::WindowText), toolbox::windowIsDark(palette));
  // Null for an unknown name, and for a frame that rounds to nothing; the painter is then left
  // untouched.
  if (drawn.isNull()) return false;
  const QPointF at(frame.center().x() - logical.width() / 2.0, frame.center().y() - logical.height() / 2.0);
  painter.drawImage(at, drawn);
  return true;
}

// In sorted order, including files that known() refuses because they cannot be drawn. No lock is
// needed, as the names are fixed once the set is made.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& [name, pic] : set().pictures) out.push_back(name);
  return out;
}

std::string folder() { return set().folder; }

// The string returned belongs to the set, and clearCache empties it, so a caller that needs the
// text beyond that keeps a copy. An unknown name gives a lasting empty string.
const std::string& source(std::string_view name) {
  static const std::string kNone;
  std::lock_guard<std::mutex> hold(set().lock);
  const Picture* pic = picture(name);
  return pic ? pic->text : kNone;
}

// Clears icons too, so it is for the main thread. Icons already handed out hold only a name and
// colours, and draw again from the files as they then are.
void clearCache() {
  Set& s = set();
  std::lock_guard<std::mutex> hold(s.lock);
  s.drawn.clear();
  s.icons.clear();
  // The entries and their paths stay: changed files are read again on next use, but files added to
  // the folder since are not found.
  for (auto& [name, pic] : s.pictures) {
    // The renderer goes before the document it was built over.
    pic.renderer.reset();
    pic.prepared = svg_export::Prepared();
    pic.text.clear();
    pic.read = pic.drawable = pic.templ = false;
  }
}

}  // namespace vxm::icons
