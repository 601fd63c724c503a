/*
 * Turns a drawn, typed or photographed signature into PNG bytes, with one modal dialog for each
 * way. Each run function builds its dialog, centres it, hands it to the shared command dialog
 * runner, and renders only after the runner reports acceptance. Drawn strokes go through one
 * painting helper on screen and in the export, so both show the same curves. Photos are loaded,
 * split into ink and paper, optionally cleared of specks and cropped, and that is redone from the
 * untouched source whenever the pickup slider changes. An empty optional stands for cancelled,
 * empty or failed throughout, so callers must test the result before using it.
 */
#include "pdfui/signatures/signature_create.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "models/pdf/pdf_annot_rules.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/signatures/signature_inks.h"

namespace {

constexpr double kStrokeWidth = 2.75;

// Joins the points with cubic curves that pass through each of them, taking the direction at a
// point from its two neighbours. For (0,0), (6,0), (12,6) the first curve gets the control points
// (1,0) and (4,-1) and ends at (6,0). Two points give a straight line; one point gives a path with
// nothing to draw.
QPainterPath createStrokePath(const VXMSignatureStroke& s) {
  QPainterPath path;
  if (s.empty()) return path;
  path.moveTo(s[0]);
  if (s.size() == 2) path.lineTo(s[1]);
  if (s.size() < 3) return path;
  // The index is signed because the loop asks for i - 1 at the first point and i + 2 near the
  // last. Clamping repeats the end point there, so the end segments need no case of their own.
  const auto at = [&](int64_t i) { return s[size_t(std::clamp<int64_t>(i, 0, int64_t(s.size()) - 1))]; };
  for (int64_t i = 0; i + 1 < int64_t(s.size()); ++i)
    path.cubicTo(at(i) + (at(i + 1) - at(i - 1)) / 6, at(i + 1) - (at(i + 2) - at(i)) / 6, at(i + 1));
  return path;
}

// A one-point stroke becomes a filled dot as wide as the pen, since its path would leave no mark.
// The save and restore around the dot bring back the stroke pen and empty brush for the strokes
// after it.
void createDrawStrokes(QPainter& p, const std::vector<VXMSignatureStroke>& strokes, const QColor& ink) {
  p.setPen(QPen(ink, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  for (const VXMSignatureStroke& s : strokes) {
    if (s.size() == 1) {
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(QRectF(s[0].x() - kStrokeWidth / 2, s[0].y() - kStrokeWidth / 2, kStrokeWidth, kStrokeWidth));
      p.restore();
    } else if (!s.empty()) {
      p.drawPath(createStrokePath(s));
    }
  }
}

// Centres a dialog on its parent window, else on the screen.
void createCentre(QDialog& dialog, QWidget* parent) {
  // With neither a parent nor a screen the rectangle is invalid, and the dialog stays where the
  // window system puts it.
  const QRect frame = parent ? parent->window()->frameGeometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                 : QRect());
  if (frame.isValid()) dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

// The dialog owns the button as its Qt parent. Auto-default is off because a QDialog would
// otherwise let any focused button take Enter; only the one given setDefault should.
QPushButton* createButton(QDialog* d, const char* title, int x, int y, int w) {
  auto* b = new QPushButton(QString::fromUtf8(title), d);
  b->setGeometry(x, y, w, 30);
  b->setAutoDefault(false);
  return b;
}

QLabel* createHint(QWidget* parent, const QString& text, int x, int y, int w, int h, double size) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  QFont f = l->font();
  f.setPointSizeF(size);
  l->setFont(f);
  l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

// One face of the type dialog: its name, and the text drawn in it.
class CreateFaceRow : public QWidget {
 public:
  CreateFaceRow(QWidget* parent, VXMSignatureTypeFaces::Face face, std::function<void()> onClick)
      : QWidget(parent), face_(std::move(face)), onClick_(std::move(onClick)) {
    // The object name carries the face's PostScript name, so a row can be found by face through
    // Qt's child lookup.
    setObjectName(QString::fromStdString("face:" + face_.postScript));
    setFixedHeight(62);
  }
  const VXMSignatureTypeFaces::Face& face() const { return face_; }
  // Only stores the state and asks for a repaint; the text is rendered in paintEvent, so rows
  // scrolled out of sight cost nothing until they show.
  void set(const std::string& text, bool selected) {
    text_ = text;
    selected_ = selected;
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (onClick_) onClick_();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
      QColor fill = palette().color(QPalette::Highlight);
      fill.setAlphaF(0.18f);
      p.fillRect(rect(), fill);
      p.setPen(QPen(palette().color(QPalette::Highlight), 2));
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
    QFont small = font();
    small.setPointSizeF(9);
    p.setFont(small);
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(QPointF(10, 4 + QFontMetricsF(small).ascent()), QString::fromStdString(face_.display));
    if (text_.empty()) return;
    // The row's picture uses the same face lookup as the stored picture.
    const std::optional<std::string> png = renderTypedSignature(text_, face_.postScript, {0, 0, 0}, 30, 1);
    // A face that cannot render the text still shows its name, which is already drawn by now.
    if (!png) return;
    QImage img;
    img.loadFromData(QByteArray(png->data(), qsizetype(png->size())), "PNG");
    const double room = width() - 28;
    double scale = img.width() > room ? room / img.width() : 1.0;  // shrunk to fit, never cut
    // The tighter of the two limits wins. In a row 478 wide and 62 high, a 900 by 80 picture gets
    // 450 / 900 = 0.5 from the width and 46 / 80 = 0.575 from the height, so it is drawn 450 by
    // 40. The max keeps a picture that failed to load, with height 0, from dividing by zero.
    scale = std::min(scale, (height() - 16.0) / std::max(1, img.height()));
    const QSizeF size(img.width() * scale, img.height() * scale);
    p.drawImage(QRectF(14, height() / 2.0 - size.height() / 2 + 4, size.width(), size.height()), img);
  }

 private:
  VXMSignatureTypeFaces::Face face_;
  std::function<void()> onClick_;
  std::string text_;
  bool selected_ = false;
};

}  // namespace

// The view passed to the encoder points into the converted image's own pixels, so that image has
// to stay alive until encodePNG returns. The row stride is passed in bytes, not pixels.
std::optional<std::string> signatureImagePNG(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  gfx::PixmapView view{reinterpret_cast<const uint32_t*>(argb.constBits()), argb.width(), argb.height(),
                       size_t(argb.bytesPerLine())};
  std::vector<uint8_t> png;
  if (!gfx::encodePNG(view, &png) || png.empty()) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

// ---- drawing ----

std::optional<std::string> renderStrokesPNG(const std::vector<VXMSignatureStroke>& strokes, double scale) {
  // The box starts inside out, so the first point sets all four sides. If there is no point it
  // stays infinite, which the check below turns into an empty result.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const VXMSignatureStroke& s : strokes)
    for (const QPointF& p : s) {
      minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
      minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
    }
  // Written as a negation so that a NaN scale is refused along with zero and negative ones.
  if (!std::isfinite(minX) || !(scale > 0)) return std::nullopt;
  // The box is measured from the points alone. Half the pen width covers the round ends; the rest
  // leaves room for curves that swing a little outside their points.
  const double margin = kStrokeWidth * 1.5;  // 4.125 points
  const double x0 = minX - margin, y0 = minY - margin;
  const double w = maxX - minX + 2 * margin, h = maxY - minY + 2 * margin;
  // Rounded up so the last partial pixel is not cut off. A single dot at scale 3 measures 8.25
  // points, or 24.75 pixels, and gets a 25 pixel square.
  const int pw = std::max(1, int(std::ceil(w * scale))), ph = std::max(1, int(std::ceil(h * scale)));
  if (pw > 16000 || ph > 16000) return std::nullopt;
  QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is read for encoding.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt applies the later call to a point first: the origin is subtracted in points, then the
    // result is scaled. Swapped, the shift would be taken in pixels and the ink would miss the
    // image.
    p.scale(scale, scale);
    p.translate(-x0, -y0);  // the surface and the picture both run downwards: upright
    createDrawStrokes(p, strokes, Qt::black);
  }
  return signatureImagePNG(image);
}

VXMSignatureCanvasView::VXMSignatureCanvasView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("drawingSurface"));
  setCursor(Qt::CrossCursor);
  // Qt no longer clears the background before painting, so paintEvent must cover the whole widget
  // itself; its white fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Drops the stroke under way as well as the finished ones, then signals, which is how the dialog
// learns to disable its buttons.
void VXMSignatureCanvasView::clear() {
  strokes_.clear();
  current_.clear();
  update();
  Q_EMIT inkChanged();
}

void VXMSignatureCanvasView::addPoint(const QPointF& p) {
  if (!current_.empty() && std::hypot(p.x() - current_.back().x(), p.y() - current_.back().y()) < 1.5) return;
  current_.push_back(p);
  update();
}

// Starts a fresh stroke without signalling; inkChanged follows on release, when the stroke joins
// the finished ones.
void VXMSignatureCanvasView::mousePressEvent(QMouseEvent* event) {
  current_ = {event->position()};
  update();
}

void VXMSignatureCanvasView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) addPoint(event->position());
}

// A click without movement adds nothing here and leaves a one-point stroke, drawn as a dot. The
// stroke is stored before the signal because listeners read hasInk. The explicit clear is needed
// since a moved-from vector is not guaranteed to be empty.
void VXMSignatureCanvasView::mouseReleaseEvent(QMouseEvent* event) {
  addPoint(event->position());
  if (!current_.empty()) strokes_.push_back(std::move(current_));
  current_.clear();
  update();
  Q_EMIT inkChanged();
}

void VXMSignatureCanvasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);  // white with black ink whatever the theme
  const double guide = 0.72 * height();
  p.setPen(QPen(QColor::fromRgbF(0.78f, 0.78f, 0.78f), 1, Qt::CustomDashLine));
  QPen dashed(QColor::fromRgbF(0.78f, 0.78f, 0.78f), 1);
  // Dash lengths count in pen widths, so with a width of 1 this is 4 on and 3 off.
  dashed.setDashPattern({4, 3});
  p.setPen(dashed);
  p.drawLine(QPointF(14, guide), QPointF(width() - 14, guide));
  QFont f = font();
  f.setPointSizeF(12);
  p.setFont(f);
  p.setPen(QColor::fromRgbF(0.70f, 0.70f, 0.70f));
  // drawText places the baseline; adding the ascent puts the top of the text 18 above the guide
  // instead.
  p.drawText(QPointF(16, guide - 18 + QFontMetricsF(f).ascent()), QStringLiteral("\u00D7"));
  // Works on a copy so the stroke under way shows with the finished ones without being added to
  // them.
  std::vector<VXMSignatureStroke> all = strokes_;
  if (!current_.empty()) all.push_back(current_);
  createDrawStrokes(p, all, Qt::black);
}

VXMSignatureDrawDialog::VXMSignatureDrawDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Draw Signature"));
  // Naming the hints one by one leaves only a title bar, with no close button among them; Cancel
  // is the visible way out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
  // Positions below are written as dialog height minus distance from the bottom minus widget
  // height. The canvas top, 316 - 56 - 220, comes to 40, and a change of height must be made in
  // each of them.
  setFixedSize(560, 316);
  createHint(this, QStringLiteral("Sign with the mouse or trackpad. The background is saved transparent."), 22,
             316 - 282 - 18, 520, 18, 11);
  canvas_ = new VXMSignatureCanvasView(this);
  canvas_->setGeometry(20, 316 - 56 - 220, 520, 220);
  clear_ = createButton(this, "Clear", 20, 316 - 14 - 30, 84);
  QPushButton* cancel = createButton(this, "Cancel", 306, 316 - 14 - 30, 90);
  add_ = createButton(this, "Add Signature", 404, 316 - 14 - 30, 136);
  add_->setObjectName(QStringLiteral("add"));
  clear_->setObjectName(QStringLiteral("clear"));
  add_->setDefault(true);
  // This local name hides QWidget::update, so the call at the end of the constructor runs this
  // lambda and sets the buttons for an empty canvas. Clear reaches it too, through the canvas and
  // inkChanged.
  const auto update = [this] {
    clear_->setEnabled(canvas_->hasInk());
    add_->setEnabled(canvas_->hasInk());
  };
  connect(canvas_, &VXMSignatureCanvasView::inkChanged, this, update);
  connect(clear_, &QPushButton::clicked, canvas_, &VXMSignatureCanvasView::clear);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, &QDialog::accept);
  update();
}

// Ink is checked again after acceptance because the runner can accept the dialog without the Add
// button being pressed. The unnamed flag has no effect here. At scale 3, strokes spanning 100
// points across give (100 + 8.25) * 3, rounded up to 325 pixels.
std::optional<std::string> runSignatureDrawDialog(QWidget* parent, bool) {
  VXMSignatureDrawDialog dialog(parent);
  createCentre(dialog, parent);
  if (!vxm::pdfui::commandDialogRunner()(dialog) || !dialog.canvas()->hasInk()) return std::nullopt;
  return renderStrokesPNG(dialog.canvas()->strokes(), 3);
}

// ---- typing ----

VXMSignatureTypeDialog::VXMSignatureTypeDialog(QWidget* parent, bool initials, const std::string& prefill)
    : QDialog(parent) {
  setWindowTitle(initials ? QStringLiteral("Type Initials") : QStringLiteral("Type Signature"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
  QLabel* hint = createHint(this,
                            initials ? QStringLiteral("Type your initials, then choose the hand they are written in. "
                                                      "Only fonts installed on this computer are listed.")
                                     : QStringLiteral("Type your name, then choose the hand it is written in. Only "
                                                      "fonts installed on this computer are listed."),
                            20, 470 - 436 - 18, 480, 18, 11);
  hint->setObjectName(QStringLiteral("hint"));
  // The help line wraps where the screen's font sets it wider than the
  // dialog, and everything under it moves down by what it takes.
  hint->setWordWrap(true);
  // The extra height beyond the 18 already planned for. A hint needing 34 gives 16, so the dialog
  // grows from 470 to 486 and the widgets below shift by 16; a hint that fits gives 0.
  const int below = std::max(0, hint->heightForWidth(480) - 18);
  hint->resize(480, 18 + below);
  setFixedSize(520, 470 + below);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("name"));
  name_->setGeometry(20, 470 - 400 - 26 + below, 480, 26);
  name_->setPlaceholderText(initials ? QStringLiteral("Your initials") : QStringLiteral("Your name"));
  auto* scroll = new QScrollArea(this);
  scroll->setGeometry(20, 470 - 56 - 332 + below, 480, 332);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* stack = new QWidget(scroll);
  const std::vector<VXMSignatureTypeFaces::Face>& faces = VXMSignatureTypeFaces::installed();
  // Rows are 62 high. Five faces need 310 and get the minimum of 330; six need 372, so the list
  // scrolls.
  stack->resize(478, std::max(330, int(62 * faces.size())));
  for (size_t i = 0; i < faces.size(); ++i) {
    // The face is captured by value, so a click later on does not depend on the loop or on the
    // list it came from.
    auto* row = new CreateFaceRow(stack, faces[i], [this, face = faces[i]] { choose(face); });
    row->setGeometry(0, int(62 * i), 478, 62);
    // The row class is local to this source, so rows are kept as plain widgets. Only CreateFaceRow
    // may be added here, because refresh and listedFaces cast without checking.
    rows_.push_back(row);
  }
  scroll->setWidget(stack);
  QPushButton* cancel = createButton(this, "Cancel", 266, 470 - 14 - 30 + below, 90);
  add_ = createButton(this, initials ? "Add Initials" : "Add Signature", 364, 470 - 14 - 30 + below, 136);
  add_->setObjectName(QStringLiteral("add"));
  add_->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (add_->isEnabled()) accept();
  });
  connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
  std::string start = signatureTrimmed(prefill);
  // Only a full signature falls back to the user's name; initials without a prefill start blank.
  if (start.empty() && !initials) start = signatureTrimmed(vxm_pdfannot::full_user_name());
  name_->setText(QString::fromStdString(start));
  // Chosen after the text is set, so a refresh fired by textChanged has not seen it yet. The call
  // below marks the first row, and is also the only refresh when the starting text is empty, as
  // textChanged does not fire then.
  if (!faces.empty()) chosen_ = faces.front();
  refresh();
}

void VXMSignatureTypeDialog::choose(const VXMSignatureTypeFaces::Face& face) {
  chosen_ = face;
  refresh();
}

std::vector<VXMSignatureTypeFaces::Face> VXMSignatureTypeDialog::listedFaces() const {
  std::vector<VXMSignatureTypeFaces::Face> out;
  for (QWidget* w : rows_) out.push_back(static_cast<CreateFaceRow*>(w)->face());
  return out;
}

// Brings each row and the Add button in line with the name field and the chosen face. Any change
// to either must end here. Text of spaces alone is meant to count as empty, hence the trimmed
// copy.
void VXMSignatureTypeDialog::refresh() {
  const std::string text = signatureTrimmed(name_->text().toStdString());
  for (QWidget* w : rows_) {
    auto* row = static_cast<CreateFaceRow*>(w);
    row->set(text, chosen_ && row->face() == *chosen_);
  }
  add_->setEnabled(!text.empty() && chosen_.has_value());
}

std::optional<VXMTypedOutcome> runSignatureTypeDialog(QWidget* parent, bool initials, const std::string& prefill) {
  // Checked before the dialog is built, since without a face there is nothing to list and Add
  // could never be enabled.
  if (VXMSignatureTypeFaces::installed().empty()) {
    vxm::pdfui::CommandAlert alert;
    alert.style = vxm::pdfui::CommandAlert::Style::warning;
    alert.message = "No handwriting fonts are installed";
    alert.informative =
        "Typing a signature needs one of the packaged script faces (Dancing Script, Kaushan Script, DkgHandwriting, "
        "Rufscript, TypoScript: the Debian packages fonts-dancingscript, fonts-kaushanscript, fonts-dkg-handwriting, "
        "fonts-rufscript and fonts-levien-typoscript). None of them resolved on this computer. Draw a signature or "
        "import one instead.";
    vxm::pdfui::runCommandAlert(alert);
    return std::nullopt;
  }
  VXMSignatureTypeDialog dialog(parent, initials, prefill);
  createCentre(dialog, parent);
  if (!vxm::pdfui::commandDialogRunner()(dialog)) return std::nullopt;
  const std::string text = signatureTrimmed(dialog.nameField()->text().toStdString());
  // Repeats the rule behind the Add button, as acceptance may come from the runner and not from a
  // click.
  if (text.empty() || !dialog.chosen()) return std::nullopt;
  // Uses the same call and black colour as the row previews, with 96 and 2 where they pass 30 and
  // 1.
  const std::optional<std::string> png = renderTypedSignature(text, dialog.chosen()->postScript, {0, 0, 0}, 96, 2);
  if (!png) return std::nullopt;
  return VXMTypedOutcome{*png, text, dialog.chosen()->postScript, dialog.chosen()->display};
}

// ---- photos ----

std::optional<QImage> loadSignaturePhoto(const std::string& path) {
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, size_t(512) << 20);
  if (!data) return std::nullopt;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(data);
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  QImage image(codec->width(), codec->height(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  // Only an outright Error rejects the file; the picture is kept on any other decode result.
  if (codec->decode(reinterpret_cast<uint32_t*>(image.bits()), size_t(image.bytesPerLine())) ==
      gfx::DecodeResult::Error)
    return std::nullopt;
  // Shrinks only: 4000 by 3000 becomes 1600 by 1200, and smaller pictures keep their size. This
  // also bounds the per-pixel work repeated for each slider change.
  if (std::max(image.width(), image.height()) > 1600)
    image = image.scaled(1600, 1600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

// Works in stages: flatten over white, find the threshold between dark and light, average each
// side, turn brightness into alpha, drop small blobs if asked, then crop. A photo without two
// distinguishable tones, or without ink left at the end, gives a result with no image.
VXMInkExtraction extractSignatureInk(const QImage& photo, bool despeckle, double pickup) {
  VXMInkExtraction none;
  const int W = photo.width(), H = photo.height();
  // The product is taken in 64 bits, since two large int sides could overflow before the limit is
  // tested.
  if (W <= 0 || H <= 0 || int64_t(W) * H > 40'000'000) return none;
  const QImage src = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const size_t n = size_t(W) * size_t(H);
  // Over white paper: transparent parts read as paper.
  std::vector<uint8_t> rgb(n * 3), luma(n);
  std::array<int64_t, 256> hist{};
  for (int y = 0; y < H; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
    for (int x = 0; x < W; ++x) {
      const uint32_t px = row[x];
      const int a = int(px >> 24);
      const size_t i = size_t(y) * size_t(W) + size_t(x);
      // The channels are premultiplied, so adding 255 - a lays them over white. Black at alpha 128
      // becomes 127, and a fully transparent pixel becomes 255.
      const int r = int((px >> 16) & 0xFF) + 255 - a, g = int((px >> 8) & 0xFF) + 255 - a, b = int(px & 0xFF) + 255 - a;
      rgb[i * 3] = uint8_t(std::min(r, 255)), rgb[i * 3 + 1] = uint8_t(std::min(g, 255)),
              rgb[i * 3 + 2] = uint8_t(std::min(b, 255));
      luma[i] = uint8_t((299 * rgb[i * 3] + 587 * rgb[i * 3 + 1] + 114 * rgb[i * 3 + 2]) / 1000);
      ++hist[luma[i]];
    }
  }
  // Otsu's threshold.
  double total = 0;
  for (int k = 0; k < 256; ++k) total += double(k) * double(hist[k]);
  double wB = 0, sumB = 0, best = -1;
  int t = 127;
  // Tries each level k as the last dark one and keeps the split whose two sides differ most,
  // weighted by their pixel counts. With 100 pixels at 20 and 900 at 240, levels 20 to 239 score
  // the same, and the strict comparison keeps the first, t = 20.
  for (int k = 0; k < 256; ++k) {
    wB += double(hist[k]);
    if (wB == 0) continue;
    const double wF = double(n) - wB;
    if (wF == 0) break;
    sumB += double(k) * double(hist[k]);
    const double mB = sumB / wB, mF = (total - sumB) / wF;
    const double sigma = wB * wF * (mB - mF) * (mB - mF);
    if (sigma > best) best = sigma, t = k;
  }
  // A photo of one single tone leaves the loop before any score is set, so best is still -1.
  if (best <= 0) return none;
  double paper[3] = {0, 0, 0}, inkLuma = 0;
  int64_t paperCount = 0, inkCount = 0;
  for (size_t i = 0; i < n; ++i) {
    if (luma[i] <= t) {
      inkLuma += luma[i];
      ++inkCount;
    } else {
      for (int c = 0; c < 3; ++c) paper[c] += rgb[i * 3 + size_t(c)];
      ++paperCount;
    }
  }
  if (!paperCount || !inkCount) return none;
  for (double& c : paper) c /= double(paperCount);
  inkLuma /= double(inkCount);
  // A higher pickup raises the cut, so lighter pixels count as ink. It is held between 1 and 254:
  // t = 200 at pickup 1.5 gives 300 and becomes 254.
  double cut = pickup * t;
  cut = cut >= 1 ? std::min(cut, 254.0) : 1;
  const double paperLuma = (299 * paper[0] + 587 * paper[1] + 114 * paper[2]) / 1000;
  // Half the width of the soft edge around the cut. Paper at 230 and ink at 60 give 0.12 * 170 =
  // 20.4. The floor of 8 keeps a faint photo from getting hard edges and the division below away
  // from zero.
  const double ramp = std::max(0.12 * (paperLuma - inkLuma), 8.0);
  // Alpha from luma, the paper taken out of each channel (premultiplied RGBA).
  std::vector<uint8_t> out(n * 4, 0);
  int64_t ink = 0;
  int minX = W, minY = H, maxX = -1, maxY = -1;
  for (size_t i = 0; i < n; ++i) {
    // Alpha is 0.5 at the cut, full one ramp below it and zero one ramp above. With a cut of 120
    // and a ramp of 20.4, luma 99.6 gives 1 and 140.4 gives 0.
    double a = (cut + ramp - luma[i]) / (2 * ramp);
    // Skipped pixels stay fully zero, and the division by a below never sees a value near zero.
    if (a <= 0.02) continue;
    a = std::min(a, 1.0);
    for (int c = 0; c < 3; ++c) {
      // Treats the pixel as a mix of ink and paper and solves for the ink. A value of 140 on paper
      // of 230 at a = 0.5 gives (140 - 115) / 0.5 = 50, stored premultiplied as 25. The clamp
      // keeps each colour from exceeding its alpha, as the premultiplied format requires.
      const double cc = std::clamp((rgb[i * 3 + size_t(c)] - (1 - a) * paper[c]) / a, 0.0, 255.0);
      out[i * 4 + size_t(c)] = uint8_t(std::trunc(a * cc));
    }
    out[i * 4 + 3] = uint8_t(std::trunc(a * 255));
    // Fainter pixels stay in the picture but neither count as ink nor stretch the crop box.
    if (a >= 0.1) {
      ++ink;
      const int x = int(i % size_t(W)), y = int(i / size_t(W));
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  if (ink == 0) return none;
  VXMInkExtraction result;
  if (despeckle) {
    // The smallest blob that survives, growing with the photo: 6 pixels below 72,000, 160 for 1600
    // by 1200, and never above 400.
    const int64_t m = n < 72'000 ? 6 : std::min<int64_t>(int64_t(n) / 12'000, 400);
    // Label 0 means no ink, so its slot in parent is taken up front and real labels start at 1.
    std::vector<uint32_t> label(n, 0), parent(1, 0);
    // Follows parents to the label that stands for the whole blob, shortening the chain on the way
    // so later lookups stay quick.
    const std::function<uint32_t(uint32_t)> root = [&](uint32_t l) {
      while (parent[l] != l) {
        parent[l] = parent[parent[l]];
        l = parent[l];
      }
      return l;
    };
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t i = size_t(y) * size_t(W) + size_t(x);
        if (out[i * 4 + 3] < 26) continue;
        // Only the pixels above and to the left are looked at, both already labelled in this scan
        // order. Pixels touching only at a corner do not join.
        const uint32_t up = y > 0 ? label[i - size_t(W)] : 0, left = x > 0 ? label[i - 1] : 0;
        if (!up && !left) {
          label[i] = uint32_t(parent.size());
          parent.push_back(label[i]);
        } else if (!up || !left) {
          label[i] = up ? up : left;
        } else {
          label[i] = std::min(up, left);
          if (up != left) {
            const uint32_t a = root(up), b = root(left);
            // Two labels meeting here belong to one blob, as when the arms of a U join at the
            // bottom. The smaller root becomes the parent, so links always point downwards and
            // cannot form a loop.
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
          }
        }
      }
    std::vector<int64_t> size(parent.size(), 0);
    // Replaces each label by its root while counting; the removal pass relies on this when it
    // looks sizes up by label.
    for (size_t i = 0; i < n; ++i)
      if (label[i]) ++size[label[i] = root(label[i])];
    std::vector<bool> removed(parent.size(), false);
    for (size_t i = 0; i < n; ++i)
      if (label[i] && size[label[i]] < m) {
        // The flag makes a blob count once, however many of its pixels are cleared.
        if (!removed[label[i]]) ++result.blobsRemoved;
        removed[label[i]] = true;
        std::fill(out.begin() + int64_t(i * 4), out.begin() + int64_t(i * 4 + 4), uint8_t(0));
        ++result.pixelsRemoved;
      }
    ink -= result.pixelsRemoved;
    if (result.pixelsRemoved > 0) {
      // The box is measured afresh, as a removed speck far from the signature may have stretched
      // it.
      minX = W, minY = H, maxX = -1, maxY = -1;
      for (size_t i = 0; i < n; ++i)
        if (out[i * 4 + 3] >= 26) {
          const int x = int(i % size_t(W)), y = int(i / size_t(W));
          minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
      // Everything was dust, so the empty result goes back, without the removal counts.
      if (maxX < 0 || ink < 1) return none;
    }
  }
  // Leaves 6 pixels around the ink, cut off at the photo's edge. The upper ends are exclusive,
  // hence the 7: a maxX of 50 gives 57, and column 56 is the last copied.
  const int x0 = std::max(minX - 6, 0), x1 = std::min(maxX + 7, W);
  const int y0 = std::max(minY - 6, 0), y1 = std::min(maxY + 7, H);
  QImage crop(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(crop.scanLine(y - y0));
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &out[(size_t(y) * size_t(W) + size_t(x)) * 4];
      // The working bytes run red, green, blue, alpha and are packed into the ARGB word QImage
      // expects. Each pixel of the crop is written, so it needs no clearing first.
      row[x - x0] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    }
  }
  result.image = crop;
  result.keptFraction = double(ink) / double(n);
  return result;
}

// A kept fraction of 0.0234 reads "Ink kept: 2.3% of the photo." The despeckling part is added
// only if blobs were removed.
std::string signatureInkLedger(const VXMInkExtraction& e) {
  if (!e.image) return "No ink could be separated from the paper at this setting.";
  char buf[64];
  std::snprintf(buf, sizeof buf, "Ink kept: %.1f%% of the photo.", e.keptFraction * 100);
  std::string text = buf;
  if (e.blobsRemoved > 0)
    text += "  Despeckled: " + std::to_string(e.blobsRemoved) + " stray blob" + (e.blobsRemoved == 1 ? "" : "s") +
            " (" + std::to_string(e.pixelsRemoved) + " px) removed as dust or print texture.";
  return text;
}

namespace {
// The extracted ink on a checkerboard, or the empty message.
class CreatePreview : public QWidget {
 public:
  explicit CreatePreview(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("preview")); }
  std::optional<QImage> image;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    QColor tint = palette().color(QPalette::PlaceholderText);
    tint.setAlphaF(0.12f);
    for (int row = 0; row * 6 < height(); ++row)
      for (int col = 0; col * 6 < width(); ++col)
        if ((row + col) % 2 == 0) p.fillRect(col * 6, row * 6, 6, 6, tint);
    if (!image) {
      p.setPen(palette().color(QPalette::PlaceholderText));
      p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No signature found in this photo.\nTry a higher ink pickup."));
      return;
    }
    const QRectF room = QRectF(rect()).adjusted(12, 12, -12, -12);
    // The 1.0 keeps small ink from being enlarged. In a room of 496 by 260, a 992 by 200 picture
    // is scaled by 0.5 to 496 by 100.
    const double s = std::min({room.width() / image->width(), room.height() / image->height(), 1.0});
    const QSizeF size(image->width() * s, image->height() * s);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect().center().x() - size.width() / 2, rect().center().y() - size.height() / 2, size.width(),
                       size.height()),
                *image);
  }
};
}  // namespace

VXMSignaturePhotoDialog::VXMSignaturePhotoDialog(QWidget* parent, QImage source)
    : QDialog(parent), source_(std::move(source)) {
  setWindowTitle(QStringLiteral("Signature from Photo"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(560, 420);
  createHint(this, QStringLiteral("Light paper becomes transparent; the dark strokes are kept."), 22, 420 - 386 - 18,
             520, 18, 11);
  preview_ = new CreatePreview(this);
  preview_->setGeometry(20, 420 - 96 - 284, 520, 284);
  auto* pickup = new QLabel(QStringLiteral("Ink pickup:"), this);
  pickup->setGeometry(20, 420 - 60 - 18, 70, 18);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("pickup"));
  slider_->setGeometry(96, 420 - 56 - 24, 444, 24);
  slider_->setRange(50, 150);  // hundredths of the pickup
  // Set before valueChanged is connected, so no extraction runs while the widgets recompute needs
  // are still missing.
  slider_->setValue(100);
  slider_->setTracking(false);  // acts when released
  ledger_ = createHint(this, QString(), 20, 420 - 38 - 14, 520, 14, 10);
  ledger_->setObjectName(QStringLiteral("ledger"));
  keep_ = createButton(this, "Keep Photo As-Is", 20, 420 - 14 - 30, 150);
  keep_->setObjectName(QStringLiteral("keep"));
  keep_->setToolTip(QStringLiteral("Add the photograph exactly as it is, with no background removal. Use it when the "
                                   "cleanup is reading your ink as paper, or the shot is already clean."));
  QPushButton* cancel = createButton(this, "Cancel", 350, 420 - 14 - 30, 90);
  add_ = createButton(this, "Add Signature", 444, 420 - 14 - 30, 96);
  add_->setObjectName(QStringLiteral("add"));
  add_->setDefault(true);
  connect(slider_, &QSlider::valueChanged, this, [this] { recompute(); });
  connect(keep_, &QPushButton::clicked, this, [this] {
    // Set before accept, because the caller reads the flag once the dialog has closed.
    keptOriginal_ = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (extracted_) accept();
  });
  recompute();
}

// Starts from the source photo each time, so moving the slider back and forth never builds up
// loss. Without ink, Add is disabled while Keep Photo As-Is stays available.
void VXMSignaturePhotoDialog::recompute() {
  const VXMInkExtraction e = extractSignatureInk(source_, true, slider_->value() / 100.0);
  extracted_ = e.image;
  static_cast<CreatePreview*>(preview_)->image = e.image;
  preview_->update();
  add_->setEnabled(e.image.has_value());
  ledger_->setText(QString::fromStdString(signatureInkLedger(e)));
}

// The flag is only ever set to true, and only when the photo cannot be loaded. The caller should
// start it at false to tell that from a cancel, which leaves it alone.
std::optional<std::string> runSignaturePhotoDialog(QWidget* parent, const std::string& path, bool* unreadable) {
  const std::optional<QImage> photo = loadSignaturePhoto(path);
  if (!photo) {
    if (unreadable) *unreadable = true;
    return std::nullopt;
  }
  VXMSignaturePhotoDialog dialog(parent, *photo);
  createCentre(dialog, parent);
  if (!vxm::pdfui::commandDialogRunner()(dialog)) return std::nullopt;
  // Asked first, since an extraction usually exists even when the user chose to keep the photo.
  // The source is the loaded picture, already reduced to 1600 at most.
  if (dialog.keptOriginal()) return signatureImagePNG(dialog.source());
  return dialog.extracted() ? signatureImagePNG(*dialog.extracted()) : std::nullopt;
}
