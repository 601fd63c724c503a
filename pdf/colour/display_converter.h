// Display colour conversion: PDF colours in any colour space to packed 8-bit
// sRGB, with ICC profiles, a sampled CMYK table and a cache of device colours;
// and the ink services that split colours into printing plates.
//
// Packed colours: red in bits 0-7, green 8-15, blue 16-23, 255 in 24-31.
//
// Targets: 0 is sRGB. Display P3 (1) is accepted for Lab colours only; every
// other conversion answers sRGB whatever the target, because no caller asks
// for anything else.
//
// CMYK goes through a 17-point-per-axis table sampled once from the generic
// CMYK profile (default_cmyk.icc of the libgs-common package) with lcms2 and
// interpolated; when the profile is missing the naive formula
// R = (1 - C)(1 - K) is used and cmyk_profile_error() says why.
//
// Threading: each converter has its own lock (mutex()); to_display_rgb,
// register_profile, ink_amounts and the ICC pixel run by id take it, convert
// and parsed_profile expect the caller to hold it. Built tables never change
// and are read without the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/colour/color_spec.h"

namespace gfx {
class ColorProfile;
class ColorTransform;
}  // namespace gfx

namespace pdfm {
struct SpotInk;
}

namespace colr {

// Nesting of base spaces a conversion follows (deeper answers black).
inline constexpr int kMaxConvertDepth = 8;
// Device colours kept by the cache.
inline constexpr size_t kColorCacheEntries = 4096;
// Grid points per axis of the CMYK tables.
inline constexpr int kGrid = 17;

// Pixel layouts of ICC pixel runs (alpha unpremultiplied, sRGB destination).
enum class IccLayout : int32_t {
    Gray8 = 0,
    RGB8 = 1,
    RGBA8 = 2,
    CMYK8 = 3,  // 0 is no ink; source only, with a CMYK profile
    RGBF32 = 4,
    RGBAF32 = 5,
};

struct ConverterStats {
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t fallbacks = 0;
    uint64_t pixel_calls = 0;
    uint64_t pixels = 0;
};

// Where CMYK colours get their display colour.
enum class CmykSource {
    GenericProfile,  // the generic CMYK profile (the naive formula when it is missing)
    Formula,         // always the naive formula, as readers without colour management show it
};

class DisplayConverter {
public:
    explicit DisplayConverter(CmykSource cmyk = CmykSource::GenericProfile);
    ~DisplayConverter();
    DisplayConverter(const DisplayConverter&) = delete;
    DisplayConverter& operator=(const DisplayConverter&) = delete;

    // Cached conversion (kinds 0-4 are cached; Separation, DeviceN and
    // Indexed are converted directly). Takes the lock.
    uint32_t to_display_rgb(const ColorSpec& spec, int target);
    // Uncached conversion; the caller holds the lock. Never fails: missing
    // data falls back to an approximation and counts a fallback.
    uint32_t convert(const ColorSpec& spec, int target, int depth);

    // Registers ICC profile bytes: the id of identical bytes registered
    // before, else a new id (1-based); 0 for null or empty bytes.
    uint32_t register_profile(const void* bytes, size_t length);
    // The parsed profile of an id, parsed on first use; null for an unknown
    // id or bytes that do not parse. The caller holds the lock.
    const gfx::ColorProfile* parsed_profile(uint32_t id);

    // CMYK (each clamped to 0..1) to display RGB 0..1, through the table.
    // This and rgb_to_cmyk count fallbacks: the caller holds the lock.
    void cmyk_to_rgb(double c, double m, double y, double k, int target, double rgb[3]);
    // sRGB 0..1 to CMYK 0..1 through the 17^3 table (building it on first
    // use), else K = 1 - max(R, G, B) and the rest from it.
    void rgb_to_cmyk(double r, double g, double b, double cmyk[4]);

    // How much of each plate the colour lays down: cyan, magenta, yellow,
    // black, then one entry per spot ink, each 0..1. Takes the lock.
    std::vector<double> ink_amounts(const ColorSpec& spec, const std::vector<pdfm::SpotInk>& spots);

    // CMYK bytes (4 a pixel) to RGBA bytes (alpha 255) through the CMYK
    // table; `decode` (4 x 256 values, channel-major) maps bytes to
    // component values, b / 255 when null.
    void convert_cmyk_pixels(const uint8_t* src, size_t count, uint8_t* dst, const double* decode,
                             int target);
    // Pixels through a registered profile to sRGB. False (destination
    // untouched) for an unknown id, null buffers, layouts outside the table,
    // CMYK8 as destination or with a profile that is not CMYK.
    bool convert_icc_pixels_by_id(uint32_t id, IccLayout src_layout, IccLayout dst_layout,
                                  size_t count, const void* src, void* dst);

    std::mutex& mutex() { return mutex_; }
    ConverterStats stats();

private:
    struct Parsed;
    struct Tables;
    uint32_t icc_to_rgb(const ColorSpec& spec, bool* ok);
    void add_inks(const ColorSpec& spec, const std::vector<pdfm::SpotInk>& spots,
                  std::vector<double>& amounts, int depth);
    const float* cmyk_table();  // null when it cannot be built
    const float* rgb_cmyk_table();

    std::mutex mutex_;
    std::vector<std::string> profiles_;
    std::vector<std::unique_ptr<Parsed>> parsed_;
    std::unique_ptr<Tables> tables_;
    // LRU of cached colours: most recent first.
    std::list<std::string> lru_;
    struct CacheEntry {
        uint32_t color;
        std::list<std::string>::iterator pos;
    };
    std::unordered_map<std::string, CacheEntry> cache_;
    ConverterStats stats_;
};

// The process-wide instances (made on first use, never destroyed).
DisplayConverter& renderer_converter();
DisplayConverter& projection_converter();
DisplayConverter& separation_converter();
// The instance shared by the colour bridge and the model's JSON, and the
// mutex its callers take around each use (before the converter's own lock).
DisplayConverter& shared_converter();
std::mutex& shared_converter_mutex();

// Lab (D50) to display RGB 0..1 for target 0 (sRGB) or 1 (Display P3).
void lab_to_display(double l, double a, double b, int target, double rgb[3]);

// Pixels through a profile given as bytes (parsed for this call only; sRGB
// when `profile` is null) to sRGB. False as for convert_icc_pixels_by_id, and
// when the bytes do not parse.
bool convert_icc_pixels(const void* profile, size_t profile_length, IccLayout src_layout,
                        IccLayout dst_layout, size_t count, const void* src, void* dst);

// The plate of a colourant: "Cyan" 0, "Magenta" 1, "Yellow" 2, "Black" 3,
// else 4 + the index of the first spot ink of that name; -1 for none.
int plate_index_of(const std::vector<pdfm::SpotInk>& spots, const std::string& name);

// The generic CMYK profile's path, and why it could not be used (empty
// when it loaded).
const std::string& cmyk_profile_path();
std::string cmyk_profile_error();

}  // namespace colr

// The colour picker's bridge to the shared converter.
class VXMColorBridge {
public:
    // CMYK (clamped to 0..1) to display RGB 0..1, through the shared
    // converter for target 0.
    static void displayRGBForCMYK(double c, double m, double y, double k, double* outRGB);
    // RGB (clamped to 0..1) to the CMYK ink amounts 0..1 of the shared converter.
    static void cmykForRGB(double r, double g, double b, double* outCMYK);
};
