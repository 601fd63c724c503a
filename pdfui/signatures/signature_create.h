// The creation dialogs of the Signatures palette, application-modal
// QDialogs run through the commands' dialog runner (tests answer them): the
// drawing surface (strokes smoothed through every point, exported upright
// and cropped to the ink), the type dialog (the text in every installed
// handwriting face), and the photo dialog (the paper made transparent, the
// ink kept in its own colour), with the pieces they are made of.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfui/signatures/signature_text.h"
#include "pdfui/signatures/signatures_palette_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

using VXMSignatureStroke = std::vector<QPointF>;

// The strokes in black, 2.75 points wide with round ends, cropped to the ink
// plus 4.125 points a side, at the scale; none without a point.
std::optional<std::string> renderStrokesPNG(const std::vector<VXMSignatureStroke>& strokes, double scale);

// The drawing surface: white, a dashed guide line, the finished strokes.
class VXMSignatureCanvasView : public QWidget {
  Q_OBJECT
 public:
  explicit VXMSignatureCanvasView(QWidget* parent);
  const std::vector<VXMSignatureStroke>& strokes() const { return strokes_; }
  bool hasInk() const { return !strokes_.empty() || !current_.empty(); }
  void clear();
 Q_SIGNALS:
  void inkChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void addPoint(const QPointF& p);
  std::vector<VXMSignatureStroke> strokes_;
  VXMSignatureStroke current_;
};

class VXMSignatureDrawDialog : public QDialog {
  Q_OBJECT
 public:
  explicit VXMSignatureDrawDialog(QWidget* parent);
  VXMSignatureCanvasView* canvas() const { return canvas_; }
  QPushButton* addButton() const { return add_; }

 private:
  VXMSignatureCanvasView* canvas_;
  QPushButton *clear_, *add_;
};

class VXMSignatureTypeDialog : public QDialog {
  Q_OBJECT
 public:
  VXMSignatureTypeDialog(QWidget* parent, bool initials, const std::string& prefill);
  QLineEdit* nameField() const { return name_; }
  QPushButton* addButton() const { return add_; }
  const std::optional<VXMSignatureTypeFaces::Face>& chosen() const { return chosen_; }
  void choose(const VXMSignatureTypeFaces::Face& face);
  // The faces listed, in order.
  std::vector<VXMSignatureTypeFaces::Face> listedFaces() const;
  void refresh();

 private:
  QLineEdit* name_;
  QPushButton* add_;
  std::vector<QWidget*> rows_;
  std::optional<VXMSignatureTypeFaces::Face> chosen_;
};

// The ink lifted from a photo: the cropped picture (premultiplied ARGB32),
// the share of the photo kept as ink, the dust removed.
struct VXMInkExtraction {
  std::optional<QImage> image;
  double keptFraction = 0;
  int64_t blobsRemoved = 0, pixelsRemoved = 0;
};
VXMInkExtraction extractSignatureInk(const QImage& photo, bool despeckle, double pickup);
// The photo upright, at most 1600 pixels on its longer side; none when it
// is no picture.
std::optional<QImage> loadSignaturePhoto(const std::string& path);
// The ledger line of an extraction.
std::string signatureInkLedger(const VXMInkExtraction& extraction);

class VXMSignaturePhotoDialog : public QDialog {
  Q_OBJECT
 public:
  VXMSignaturePhotoDialog(QWidget* parent, QImage source);
  void recompute();
  QSlider* slider() const { return slider_; }
  QLabel* ledger() const { return ledger_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* keepButton() const { return keep_; }
  bool keptOriginal() const { return keptOriginal_; }
  const QImage& source() const { return source_; }
  const std::optional<QImage>& extracted() const { return extracted_; }

 private:
  QImage source_;
  std::optional<QImage> extracted_;
  QWidget* preview_;
  QSlider* slider_;
  QLabel* ledger_;
  QPushButton *add_, *keep_;
  bool keptOriginal_ = false;
};

// PNG bytes of a picture through gfx; none when it cannot be encoded.
std::optional<std::string> signatureImagePNG(const QImage& image);

// The dialogs as the palette runs them: the picture, or none when cancelled.
std::optional<std::string> runSignatureDrawDialog(QWidget* parent, bool initials);
std::optional<VXMTypedOutcome> runSignatureTypeDialog(QWidget* parent, bool initials, const std::string& prefill);
std::optional<std::string> runSignaturePhotoDialog(QWidget* parent, const std::string& path, bool* unreadable);
