/*
 * Re-encodes 8-bit gray and RGB images as JPEG inside the qpdf document, keeping a result only
 * when it is smaller than the stored data. One pass gathers the images and the soft masks they
 * use; a second tests each image, decodes it, scales it down if asked, and encodes it. An image
 * that fails a step keeps its stream and dictionary untouched and is counted as skipped, so the
 * report's byte totals cover both outcomes.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include <qpdf/Buffer.hh>

#include "gfx/codec.h"
#include "gfx/image.h"
#include "pdf/core/filters.h"
#include "pdf/save/tiers.h"

namespace pdfm::detail {

namespace {

// Images larger than this many pixels are left as they are.
constexpr int64_t kMaxPixels = 64ll * 1024 * 1024;
// Images smaller than this on either side gain nothing from JPEG.
constexpr int kMinSide = 8;

// Components of an image colour space that can be re-encoded as 8-bit JPEG
// samples; 0 for anything else. `icc` tells that the space is an ICC profile.
int components(QPDFObjectHandle cs, bool& icc) {
    // Cleared first, so that every early return leaves it false. CMYK, indexed and other spaces
    // give 0, which makes the caller skip the image.
    icc = false;
    if (cs.isName()) {
        if (cs.getName() == "/DeviceRGB") return 3;
        if (cs.getName() == "/DeviceGray") return 1;
        return 0;
    }
    if (cs.isArray() && cs.getArrayNItems() == 2 && cs.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        QPDFObjectHandle profile = cs.getArrayItem(1);
        if (!profile.isStream()) return 0;
        QPDFObjectHandle n = profile.getDict().getKey("/N");
        if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3)) {
            icc = true;
            return static_cast<int>(n.getIntValue());
        }
    }
    return 0;
}

// Box-filter resampling of interleaved 8-bit samples.
std::vector<uint8_t> downsample(const uint8_t* src, int w, int h, int comps, int nw, int nh) {
    std::vector<uint8_t> out(static_cast<size_t>(nw) * nh * comps);
    for (int y = 0; y < nh; ++y) {
        // Source rows y0 up to but not including y1 make output row y. With h = 10 and nh = 4 the
        // boxes are 0-2, 2-5, 5-7 and 7-10, so when shrinking no row is missed or used twice. The
        // max keeps a box at least one row high, and the division below is then never by zero.
        int y0 = static_cast<int>(static_cast<int64_t>(y) * h / nh);
        int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * h / nh));
        for (int x = 0; x < nw; ++x) {
            int x0 = static_cast<int>(static_cast<int64_t>(x) * w / nw);
            int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * w / nw));
            for (int c = 0; c < comps; ++c) {
                uint64_t sum = 0;
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx) sum += src[(static_cast<size_t>(yy) * w + xx) * comps + c];
                // The mean is cut down, not rounded: 10 and 11 average to 10.
                out[(static_cast<size_t>(y) * nw + x) * comps + c] =
                    static_cast<uint8_t>(sum / (static_cast<uint64_t>(y1 - y0) * (x1 - x0)));
            }
        }
    }
    return out;
}

}  // namespace

void recompress_images(QPDF& w, const SaveOptions& options, SaveReport& report) {
    // The largest page side, in points: no placement on any page needs more
    // pixels than a full-page one.
    double page_side = 0;
    for (QPDFObjectHandle page : w.getAllPages()) {
        QPDFObjectHandle box = page.getKey("/MediaBox");
        if (box.isRectangle()) {
            QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
            page_side = std::max({page_side, std::fabs(r.urx - r.llx), std::fabs(r.ury - r.lly)});
        }
    }
    // With a side of 0 the pixel bound below would be 0 as well, and no image would ever be scaled
    // down.
    if (page_side <= 0) page_side = 792;
    // A quality of 0.8 becomes 80; values outside the range are held to 1 and 100.
    const int quality = std::clamp(static_cast<int>(std::lround(options.imageJPEGQuality * 100)), 1, 100);

    std::vector<QPDFObjectHandle> images;
    // Gathered in full before any image is changed, since a mask may be listed before the image
    // that uses it. A soft mask has to stay DeviceGray, while the rewrite below can set DeviceRGB.
    std::set<QPDFObjGen> masks;
    for (QPDFObjectHandle obj : w.getAllObjects()) {
        if (!obj.isStream()) continue;
        QPDFObjectHandle dict = obj.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image")) continue;
        images.push_back(obj);
        QPDFObjectHandle smask = dict.getKey("/SMask");
        if (smask.isIndirect()) masks.insert(smask.getObjGen());
    }
    for (QPDFObjectHandle img : images) {
        QPDFObjectHandle dict = img.getDict();
        ++report.images_seen;
        // The stored, still filtered size. Without an integer /Length it stays 0, no JPEG can be
        // smaller, and the image is skipped.
        int64_t before = 0;
        if (dict.getKey("/Length").isInteger()) before = dict.getKey("/Length").getIntValue();
        auto skip = [&] {
            ++report.images_skipped;
            report.image_bytes_before += before;
            report.image_bytes_after += before;
        };
        QPDFObjectHandle wv = dict.getKey("/Width"), hv = dict.getKey("/Height");
        QPDFObjectHandle bpc = dict.getKey("/BitsPerComponent");
        bool icc = false;
        int comps = components(dict.getKey("/ColorSpace"), icc);
        // A /Decode array or colour-key /Mask depends on exact sample values, which JPEG does not
        // keep.
        if (!wv.isInteger() || !hv.isInteger() || !bpc.isInteger() || bpc.getIntValue() != 8 || comps == 0 ||
            (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) || dict.hasKey("/Decode") || dict.hasKey("/Mask") ||
            masks.count(img.getObjGen())) {
            skip();
            continue;
        }
        const int64_t width = wv.getIntValue(), height = hv.getIntValue();
        // The side test also turns away zero and negative sizes. 8192 by 8192 is exactly the pixel
        // limit and still passes.
        if (width < kMinSide || height < kMinSide || width * height > kMaxPixels) {
            skip();
            continue;
        }
        std::shared_ptr<Buffer> raw;
        try {
            // Damage is never handed to qpdf's filters under AES (see
            // aes_encrypted).
            if (damaged_under_aes(img, uint64_t(kMaxPixels) * 4)) {
                skip();
                continue;
            }
            // This level also decodes lossy filters, so an image that is already JPEG can be
            // encoded again. A filter qpdf cannot decode throws, and the image is skipped.
            raw = img.getStreamData(qpdf_dl_all);
        } catch (const std::exception&) {
            skip();
            continue;
        }
        const size_t need = static_cast<size_t>(width * height * comps);
        // The loops below read this many bytes unchecked; a 100 by 50 RGB image needs 15000.
        // Surplus bytes are ignored.
        if (raw->getSize() < need) {
            skip();
            continue;
        }
        int nw = static_cast<int>(width), nh = static_cast<int>(height);
        std::vector<uint8_t> resampled;
        const uint8_t* samples = raw->getBuffer();
        if (options.imageTargetDPI > 0) {
            // A 792-point side at 150 DPI needs 1650 pixels, so a 3300 by 2200 image is halved to
            // 1650 by 1100. Smaller images are never enlarged.
            double needed = std::ceil(page_side / 72.0 * options.imageTargetDPI);
            double longest = static_cast<double>(std::max(width, height));
            if (longest > needed && needed >= 1) {
                double f = needed / longest;
                // Rounding could take a thin side to 0: at f = 0.05, 8 pixels give 0.4, which is
                // raised to 1.
                nw = std::max(1, static_cast<int>(std::lround(width * f)));
                nh = std::max(1, static_cast<int>(std::lround(height * f)));
                resampled = downsample(samples, static_cast<int>(width), static_cast<int>(height), comps, nw, nh);
                // The pointer now leads into resampled, which is declared outside this block so
                // that it lives until the pixels are packed.
                samples = resampled.data();
            }
        }
        std::vector<uint32_t> px(static_cast<size_t>(nw) * nh);
        for (size_t k = 0; k < px.size(); ++k) {
            const uint8_t* s = samples + k * comps;
            // Gray is repeated in all three channels: a sample of 0x80 packs to 0xFF808080.
            uint32_t r = s[0], g = comps == 3 ? s[1] : s[0], b = comps == 3 ? s[2] : s[0];
            px[k] = 0xFF000000u | r << 16 | g << 8 | b;
        }
        std::vector<uint8_t> jpeg;
        gfx::PixmapView view{px.data(), nw, nh, static_cast<size_t>(nw) * 4};
        // Nothing in the document has changed yet, so dropping a JPEG that is no smaller also
        // drops the reduced size.
        if (!gfx::encodeJPEG(view, &jpeg, {quality, 0}) || static_cast<int64_t>(jpeg.size()) >= before) {
            skip();
            continue;
        }
        img.replaceStreamData(std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()),
                              QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        // The dictionary must state the size of the new samples, which may be the reduced one. A
        // gray image's colour space has to change too, as its samples now have three components.
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(nw));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(nh));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        // The JPEG holds RGB samples; an RGB ICC profile still describes them.
        if (!(icc && comps == 3)) dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        ++report.images_recompressed;
        report.image_bytes_before += before;
        report.image_bytes_after += static_cast<int64_t>(jpeg.size());
    }
}

}  // namespace pdfm::detail
