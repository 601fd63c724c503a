// Pictures handed in over the bus are bounded: bytes or a regular file only
// (no folder, FIFO or device), within the codecs' pixel cap.
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QUrl>

#include "app/controller/controller_test_util.h"
#include "app/shell/outside_control_bus.h"
#include "platform/platform_test_util.h"

namespace ctltest {
namespace {

QByteArray handedInPNG(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

uint32_t handedInCRC(const char* data, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= uint8_t(data[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// A PNG whose header claims w × h pixels (its data is one empty row).
QByteArray handedInClaimedPNG(uint32_t w, uint32_t h) {
  QByteArray png = handedInPNG(1, 1);
  // The IHDR chunk's width and height follow the 8-byte signature, length and type.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = char((w >> (24 - 8 * i)) & 0xff);
    png[20 + i] = char((h >> (24 - 8 * i)) & 0xff);
  }
  const uint32_t crc = handedInCRC(png.constData() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
  return png;
}

TEST(HandedInImage, OnlyRegularFilesWithinThePixelCap) {
  app();
  test::TempFolder dir;
  const QByteArray png = handedInPNG(30, 20);
  test::spit(dir.path() / "ok.png", png.toStdString());
  const std::string okURI = QUrl::fromLocalFile(QString::fromStdString((dir.path() / "ok.png").string())).toString().toStdString();
  ASSERT_TRUE(vxmHandedInImage(okURI, {}));
  EXPECT_EQ(vxmHandedInImage(okURI, {})->size(), QSize(30, 20));
  EXPECT_EQ(vxmHandedInImage("", png)->size(), QSize(30, 20)) << "bytes alone";
  EXPECT_TRUE(vxmHandedInImage((dir.path() / "ok.png").string(), {}));

  const std::filesystem::path fifo = dir.path() / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const QByteArray huge = handedInClaimedPNG(40000, 40000);
  QByteArray hugeCopy = huge;
  QBuffer hugeBuffer(&hugeCopy);
  hugeBuffer.open(QIODevice::ReadOnly);
  ASSERT_EQ(QImageReader(&hugeBuffer).size(), QSize(40000, 40000)) << "the header is read";
  const std::vector<std::pair<std::string, QByteArray>> refused = {
      {"file://" + dir.path().string(), {}},
      {"file://" + fifo.string(), {}},
      {"file:///dev/zero", {}},
      {"file:///no/such.png", {}},
      {"relative.png", {}},
      {"https://example.com/a.png", {}},
      {"", "not a picture"},
      {"", huge},
  };
  for (const auto& [uri, bytes] : refused) EXPECT_FALSE(vxmHandedInImage(uri, bytes)) << uri << " " << bytes.size();
}

}  // namespace
}  // namespace ctltest
