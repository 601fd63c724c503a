// Files made ready for a message: the size limit at its edge, re-encoding
// down the JPEG ladder, SVG refusals, conversions, a PDF's preview and
// archive (the archive holds the file's bytes), files no decoder reads, and
// pictures drawn at their point size.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "services/feedback/chat/attachment_preparation.h"
#include "tests/services/feedback_chat/chat_test_support.h"

namespace {

namespace fs = std::filesystem;

// Feeds generated pictures and documents through prepareFile, encodeForSending and
// decodeFeedbackPicture and checks the name, mime, note and bytes that come out. Each test gets a
// fresh temporary directory, which holds its input files and is removed with them afterwards. A
// VXMPrepared is either a refusal text or a list of attachments, and the two static readers unpack
// one side each, so a test states which outcome it expects by the reader it calls. Several inputs
// are sized by their raw pixel bytes to land on a chosen side of the attachment limit.
struct Preparation : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    chatTestApp();
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/vxm-prep-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
  }
  // Noise does not compress: a w x h picture makes a PNG of about 3 w h bytes
  // (at 72 dpi, so that its point size is its pixel size).
  static QImage noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // 2835 dots per metre x 0.0254 = 72.009 dpi, so one pixel is one point and drawing at point
    // size leaves the dimensions alone.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
      // The alpha byte is fixed at 0xff; only the 24 colour bits are random.
      for (int x = 0; x < w; ++x) row[x] = 0xff000000u | (rng->generate() & 0xffffffu);
    }
    return image;
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    chatWriteFile(path, bytes);
    return path;
  }
  // An unexpected refusal fails the test with its text and yields an empty list, so the caller's
  // ASSERT_EQ on the size stops before indexing into it.
  static std::vector<VXMChatAttachment> records(const VXMPrepared& prepared) {
    if (auto* text = std::get_if<std::string>(&prepared)) ADD_FAILURE() << *text;
    return std::holds_alternative<std::string>(prepared) ? std::vector<VXMChatAttachment>{}
                                                          : std::get<std::vector<VXMChatAttachment>>(prepared);
  }
  // The placeholder makes an unexpected success show up as a failed comparison instead of a bad
  // variant access.
  static std::string refusal(const VXMPrepared& prepared) {
    return std::holds_alternative<std::string>(prepared) ? std::get<std::string>(prepared) : "(prepared)";
  }
};

}  // namespace

TEST_F(Preparation, APictureAtTheLimitGoesUnchangedOneByteMoreIsReencoded) {
  QImage small(40, 20, QImage::Format_ARGB32);
  small.fill(Qt::green);
  std::string bytes = png(small);
  bytes.resize(maxAttachmentBytes, '\0');  // trailing bytes after IEND are ignored by readers
  const auto same = records(prepareFile(file("edge.png", bytes)));
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].name, "edge.png");
  EXPECT_EQ(same[0].data, bytes);
  EXPECT_FALSE(same[0].note);

  // The padding is not part of the picture, so encoding the 800 pixels afresh drops it: the result
  // stays a PNG under the same name, and only the note tells that the bytes changed.
  bytes.push_back('\0');
  const auto redone = records(prepareFile(file("edge.png", bytes)));
  ASSERT_EQ(redone.size(), 1u);
  EXPECT_EQ(redone[0].name, "edge.png");
  EXPECT_EQ(redone[0].mime, "image/png");
  EXPECT_EQ(redone[0].note, std::string("recompressed to fit 5.2 MB"));
  EXPECT_LE(redone[0].data.size(), maxAttachmentBytes);
}

TEST_F(Preparation, ALargeNoisyPngGoesDownTheJpegLadder) {
  // About 7.7 MB of PNG, a JPEG at full size well under 5 MB.
  const QImage picture = noise(1600, 1600);
  const auto encoded = encodeForSending(picture);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->mime, "image/jpeg");
  EXPECT_EQ(encoded->note, std::string("recompressed to JPEG to fit 5.2 MB"));
  // Big enough that full-size JPEG does not fit either: a smaller scale.
  const auto scaled = encodeForSending(noise(3000, 3000));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->mime, "image/jpeg");
  ASSERT_TRUE(scaled->note);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the scale
  // open.
  EXPECT_EQ(scaled->note->rfind("scaled to ", 0), 0u) << *scaled->note;
  const QImage back = QImage::fromData(QByteArray::fromStdString(scaled->data));
  EXPECT_LT(back.width(), 3000);

  // The same picture through the whole path from a file: the extension has to follow the new
  // format, photo.png becoming photo.jpg.
  const auto prepared = records(prepareFile(file("photo.png", png(picture))));
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].name, "photo.jpg");
  EXPECT_EQ(prepared[0].mime, "image/jpeg");
}

TEST_F(Preparation, ALargePictureWhosePngFitsStaysPng) {
  // Tall enough that the PNG's size is first estimated from sampled bands.
  QImage gradient(2400, 2400, QImage::Format_RGB32);
  for (int y = 0; y < gradient.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(gradient.scanLine(y));
    // Channels stay within 0 to 239 (2399 / 10, 4798 / 20) and change slowly, so about 17 MB of
    // raw pixels deflate to a PNG that fits.
    for (int x = 0; x < gradient.width(); ++x) row[x] = qRgb(x / 10, y / 10, (x + y) / 20);
  }
  const auto encoded = encodeForSending(gradient);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->mime, "image/png");
  EXPECT_FALSE(encoded->note);
}

TEST_F(Preparation, PicturesAreDrawnAtTheirPointSize) {
  QImage dense(200, 100, QImage::Format_ARGB32);
  dense.fill(Qt::blue);
  // 144 dpi is two pixels per point (5669 dots per metre after truncation), so 200 x 100 pixels
  // are 100 x 50 points.
  dense.setDotsPerMeterX(static_cast<int>(144 / 0.0254));
  dense.setDotsPerMeterY(static_cast<int>(144 / 0.0254));
  // Goes through PNG bytes so that the density has to survive decoding; without it the picture
  // would be sent at 200 x 100.
  const QImage decoded = decodeFeedbackPicture(png(dense));
  ASSERT_FALSE(decoded.isNull());
  const auto encoded = encodeForSending(decoded);
  ASSERT_TRUE(encoded);
  const QImage sent = QImage::fromData(QByteArray::fromStdString(encoded->data));
  EXPECT_EQ(sent.size(), QSize(100, 50));
}

TEST_F(Preparation, RefusalsAndConversions) {
  const std::string big(6000000, ' ');
  EXPECT_EQ(refusal(prepareFile(file("art.svg", "<svg xmlns='http://www.w3.org/2000/svg'>" + big + "</svg>"))),
            "SVG is " + feedbackByteCount(6000000 + 47) + ", over the 5.2 MB per-file limit");
  for (const char* name : {"empty.png", "empty.pdf", "empty.sketch"})
    EXPECT_EQ(refusal(prepareFile(file(name, ""))), "could not be read") << name;
  EXPECT_EQ(refusal(prepareFile(dir / "missing.png")), "could not be read");
  EXPECT_EQ(refusal(prepareFile(file("fake.heic", "not a picture"))),
            "\u201c.heic\u201d is not an image format we can send \u2014 attach a PNG, JPEG or SVG (or paste a screenshot)");
  // One byte over the limit forces a re-encoding, which fails as the bytes are no picture. Both
  // sizes round to 5.2 MB in the message.
  EXPECT_EQ(refusal(prepareFile(file("broken.png", std::string(maxAttachmentBytes + 1, 'x')))),
            "is 5.2 MB, over the 5.2 MB limit, and could not be recompressed");

  QImage bmp(30, 20, QImage::Format_RGB32);
  bmp.fill(Qt::yellow);
  // The upper-case extension is deliberate: the stem keeps its case in Shot.png while the note
  // names .bmp in lower case.
  ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "Shot.BMP").string()), "BMP"));
  const auto converted = records(prepareFile(dir / "Shot.BMP"));
  ASSERT_EQ(converted.size(), 1u);
  EXPECT_EQ(converted[0].name, "Shot.png");
  EXPECT_EQ(converted[0].note, std::string("converted from .bmp to PNG"));
}

TEST_F(Preparation, OtherFilesGoAsPreviewAndArchive) {
  // A single empty page of 300 x 200 points, which the preview must match at one pixel per point.
  const std::string pdf =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
  const auto both = records(prepareFile(file("x.pdf", pdf)));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].name, "x.png");
  EXPECT_EQ(both[0].mime, "image/png");
  EXPECT_EQ(both[0].note, std::string("preview rasterized to PNG"));
  EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(both[0].data)).size(), QSize(300, 200));
  EXPECT_EQ(both[1].name, "x.pdf.zip");
  // The archive carries image/png as its mime too, so isArchive is what tells it from the preview.
  EXPECT_EQ(both[1].mime, "image/png");
  EXPECT_TRUE(both[1].isArchive);
  EXPECT_EQ(both[1].note->rfind("original sent zipped as \u201cx.pdf.zip\u201d (", 0), 0u);
  // Without unzip on the machine the archive's contents go unchecked; the other expectations still
  // hold.
  if (chatHasProgram("unzip")) {
    const fs::path zip = file("x.pdf.zip", both[1].data);
    EXPECT_EQ(chatRun({"unzip", "-p", zip.string(), "x.pdf"}), pdf);
  }

  // A design file no decoder reads: the archive alone.
  const auto alone = records(prepareFile(file("layout.sketch", "PK-not-really-a-picture")));
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].name, "layout.sketch.zip");
  EXPECT_TRUE(alone[0].preview.isNull());

  // An archive over the limit: the preview alone, saying so (noise does not deflate).
  const auto previewOnly = records(prepareFile(file("noise.dat", png(noise(1500, 1500)))));
  ASSERT_EQ(previewOnly.size(), 1u);
  EXPECT_EQ(previewOnly[0].name, "noise.jpg");
  ASSERT_TRUE(previewOnly[0].note);
  EXPECT_EQ(previewOnly[0].note->rfind("preview rasterized to JPEG; original NOT sent \u2014 zipped it is ", 0), 0u)
      << *previewOnly[0].note;
  EXPECT_NE(previewOnly[0].note->find("over the 5.2 MB per-attachment limit"), std::string::npos);
}

TEST_F(Preparation, MimeExtensions) {
  // Covers upper case, the image/jpg spelling, heif sharing heic's extension, and the empty result
  // for an unlisted or empty type.
  const std::pair<const char*, const char*> cases[] = {
      {"IMAGE/JPG", "jpg"}, {"image/png", "png"},   {"image/heif", "heic"},         {"application/pdf", "pdf"},
      {"application/postscript", "eps"}, {"application/vnd.adobe.illustrator", "ai"}, {"text/html", ""}, {"", ""}};
  for (const auto& [mime, ext] : cases) EXPECT_EQ(extensionForMIME(mime), ext) << mime;
}
