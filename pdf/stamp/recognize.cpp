/*
 * Reads the text of a page by drawing it to pixels and running Tesseract over them.
 * rasterize_for_recognition picks a scale and records the page as a picture; recognize_page_text
 * then paints that picture, turns it to gray, and maps each recognised line back to page
 * coordinates. The PageRaster carries the scale, box and rotation between the two steps, so the
 * first must have succeeded before the second runs. The library is looked up at run time, under a
 * file name that a mutex-guarded override can replace.
 */
#include "pdf/stamp/recognize.h"

#include <tesseract/capi.h>
#include <tesseract/version.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

#include "gfx/color.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "platform/core/shared_library.h"

namespace pdfm {

namespace {

// The recognizer's library is opened the first time a page is read, by the
// file name its headers give, and its C entry points taken by name.
#define VXM_RECOGNIZER_FUNCTIONS(X)                                                                  \
    X(TessBaseAPICreate)                                                                              \
    X(TessBaseAPIDelete)                                                                              \
    X(TessBaseAPIInit4)                                                                               \
    X(TessBaseAPISetPageSegMode)                                                                      \
    X(TessBaseAPISetImage)                                                                            \
    X(TessBaseAPISetSourceResolution)                                                                 \
    X(TessBaseAPIRecognize)                                                                           \
    X(TessBaseAPIGetIterator)                                                                         \
    X(TessBaseAPIEnd)                                                                                 \
    X(TessResultIteratorDelete)                                                                       \
    X(TessResultIteratorNext)                                                                         \
    X(TessResultIteratorConfidence)                                                                   \
    X(TessResultIteratorGetUTF8Text)                                                                  \
    X(TessResultIteratorGetPageIteratorConst)                                                         \
    X(TessPageIteratorBoundingBox)                                                                    \
    X(TessDeleteText)

// Two steps are needed because # does not expand its operand: the outer macro expands the version
// first, so major version 5 gives "libtesseract.so.5", where a single step would give the macro's
// own name.
#define VXM_RECOGNIZER_STRING2(x) #x
#define VXM_RECOGNIZER_STRING(x) VXM_RECOGNIZER_STRING2(x)

// Members are generated from the list above with the types the headers declare, so an entry added
// to the list is both declared here and loaded in recognizer_functions.
struct RecognizerFunctions {
#define VXM_RECOGNIZER_MEMBER(name) decltype(::name)* name = nullptr;
    VXM_RECOGNIZER_FUNCTIONS(VXM_RECOGNIZER_MEMBER)
#undef VXM_RECOGNIZER_MEMBER
    const platform::SharedLibrary* library = nullptr;
};

std::mutex recognizer_file_mutex;
std::string recognizer_file_override;  // tests: empty, the recognizer's own

std::string recognizer_file_name()
{
    // The name is returned as a copy made under the lock, so a later override cannot change it
    // while the library is being opened.
    std::lock_guard<std::mutex> lock(recognizer_file_mutex);
    return recognizer_file_override.empty() ? "libtesseract.so." VXM_RECOGNIZER_STRING(TESSERACT_MAJOR_VERSION)
                                            : recognizer_file_override;
}

// The recognizer's entry points; false with the loader's message.
bool recognizer_functions(RecognizerFunctions& out, std::string& error)
{
    out.library = platform::SharedLibrary::open(recognizer_file_name(), &error);
    if (!out.library)
        return false;
// Stops at the first entry point that is missing. The table is then only partly filled, so a
// caller must not use it after false.
#define VXM_RECOGNIZER_TAKE(name)                                                          \
    if (!(out.name = out.library->function<decltype(::name)>(#name, &error)))              \
        return false;
    VXM_RECOGNIZER_FUNCTIONS(VXM_RECOGNIZER_TAKE)
#undef VXM_RECOGNIZER_TAKE
    return true;
}

// The recognizer's OpenMP threads spin while they wait for work, so on a
// machine whose cores are busy its four threads make a page several times
// slower than one. While a page is recognised the OpenMP runtime fits the
// threads to the cores that are free (its dynamic adjustment, which counts
// the load average); the calling thread gets its own setting back after.
// The runtime's functions are looked up among the recognizer's libraries,
// not linked: a recognizer built without OpenMP has none and nothing changes.
class FittedRecognizerThreads {
public:
    explicit FittedRecognizerThreads(const platform::SharedLibrary& recognizer)
        : get_(recognizer.function<int()>("omp_get_dynamic")), set_(recognizer.function<void(int)>("omp_set_dynamic"))
    {
        // Both functions or neither: without the getter there would be no value to put back, and
        // the destructor repeats the same test.
        if (!get_ || !set_)
            return;
        was_ = get_();
        set_(1);
    }
    ~FittedRecognizerThreads()
    {
        if (get_ && set_)
            set_(was_);
    }
    // A copy would write the saved setting back a second time, at the end of its own life.
    FittedRecognizerThreads(const FittedRecognizerThreads&) = delete;
    FittedRecognizerThreads& operator=(const FittedRecognizerThreads&) = delete;

private:
    int (*get_)();
    void (*set_)(int);
    int was_ = 0;
};

// The data folder the recognizer reads when none is named.
std::string default_data_path()
{
    // A folder counts only when it holds eng.traineddata, and the first match wins. With none, the
    // empty result makes recognize_page_text pass a null path to the recognizer.
    for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                            "/usr/share/tessdata"})
        if (std::filesystem::exists(std::string(dir) + "/eng.traineddata"))
            return dir;
    return std::string();
}

// Keeps what stands before the first hyphen and maps it to a data file name: "en-US" gives "eng",
// "it" gives "ita". Other codes pass through, so "deu" stays "deu". The comparison is
// case-sensitive.
std::string recognizer_code(const std::string& bcp47)
{
    const std::string primary = bcp47.substr(0, bcp47.find('-'));
    static const std::pair<const char*, const char*> codes[] = {
        {"en", "eng"}, {"it", "ita"},
    };
    for (const auto& [from, to] : codes)
        if (primary == from)
            return to;
    return primary;
}

}  // namespace

void set_recognizer_library_for_tests(const std::string& file_name)
{
    // An empty name brings the default back. The name is read anew for each recognition, so a
    // change applies from the next one.
    std::lock_guard<std::mutex> lock(recognizer_file_mutex);
    recognizer_file_override = file_name;
}

// Keeps the asked order and returns only codes whose data file exists in the folder, so the result
// may be empty.
std::vector<std::string> recognition_languages(const RasterPlan& plan)
{
    const std::vector<std::string> asked =
        plan.languages.empty() ? std::vector<std::string>{"en-US", "it-IT"} : plan.languages;
    const std::string dir = plan.data_path.empty() ? default_data_path() : plan.data_path;
    std::vector<std::string> out;
    for (const std::string& language : asked) {
        const std::string code = recognizer_code(language);
        // Regional variants share one code: "en-US" and "en-GB" together yield a single "eng".
        if (std::find(out.begin(), out.end(), code) != out.end())
            continue;
        std::error_code ec;
        // With the error_code form a path that cannot be examined counts as absent instead of
        // throwing.
        if (std::filesystem::exists(dir + "/" + code + ".traineddata", ec))
            out.push_back(code);
    }
    return out;
}

// On false the raster is left as it was, since its fields are set only once the picture exists.
bool rasterize_for_recognition(Doc& doc, int32_t row, const RasterPlan& plan, PageRaster& raster,
                               std::string* reason)
{
    auto say = [&](const char* text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (row < 0 || static_cast<size_t>(row) >= doc.rows.size())
        return say("no such page");
    const PageRow& page = doc.rows[static_cast<size_t>(row)];
    if (page.deleted)
        return say("the page is deleted");
    // The renderer draws the displayed box (the crop box when one is in
    // use): the lines are mapped back through that same box.
    const Box box = display_box(page);
    // The box is in unrotated page space, so a quarter turn swaps the displayed width and height.
    const bool turned = page.rotation == 90 || page.rotation == 270;
    const double w = turned ? box.y1 - box.y0 : box.x1 - box.x0;
    const double h = turned ? box.x1 - box.x0 : box.y1 - box.y0;
    // Written as a negated comparison so that NaN is refused too.
    if (!(w > 0) || !(h > 0))
        return say("degenerate page size");
    // Pixels per point. A 612 x 792 page at 300 per inch has scale 4.1667 and 2550 x 3300 pixels,
    // 8,415,000 in all. Under a cap of 4,000,000 the scale drops to about 2.8727, giving 1758 x
    // 2275. A cap below 1 means no limit.
    double g = (plan.resolution > 0 ? plan.resolution : 300) / 72;
    if (plan.pixel_cap >= 1 && (w * g) * (h * g) > static_cast<double>(plan.pixel_cap))
        g = std::sqrt(static_cast<double>(plan.pixel_cap) / (w * h));
    if (!(g > 0) || !std::isfinite(g))
        return say("degenerate raster scale");
    double pw = std::round(w * g), ph = std::round(h * g);
    // Rounding up may pass the cap by a few pixels: the cap holds.
    if (plan.pixel_cap >= 1 && pw * ph > static_cast<double>(plan.pixel_cap))
        pw = std::floor(w * g), ph = std::floor(h * g);
    // Each side needs at least 8 pixels; the upper bound keeps the casts to int32_t below in
    // range.
    if (!(pw > 7) || !(ph > 7) || pw > 1e9 || ph > 1e9)
        return say("the page rasterizes to nothing");
    pdfi::RenderOptions options;
    options.scale = static_cast<float>(g);
    gfx::PictureRef picture = pdfi::render_page_image(doc, row, options);
    if (!picture)
        return say("the page did not record");
    raster.picture = std::move(picture);
    raster.pixel_width = static_cast<int32_t>(pw);
    raster.pixel_height = static_cast<int32_t>(ph);
    raster.scale = g;
    // The corners stay unrotated; recognize_page_text applies the rotation itself when it maps
    // lines back.
    raster.x0 = box.x0, raster.y0 = box.y0, raster.x1 = box.x1, raster.y1 = box.y1;
    raster.rotation = page.rotation;
    return true;
}

bool recognize_page_text(const PageRaster& raster, const RasterPlan& plan, std::vector<RecognizedLine>& lines,
                         std::string* reason)
{
    // Cleared before any check, so a failure never leaves lines from an earlier page.
    lines.clear();
    auto say = [&](const std::string& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (!raster.picture || raster.pixel_width <= 0 || raster.pixel_height <= 0 || !(raster.scale > 0))
        return say("invalid page plan");
    const int pw = raster.pixel_width, ph = raster.pixel_height;
    // The block below ends the surface's life before recognition starts; only the gray bytes, one
    // per pixel, outlive it.
    std::vector<unsigned char> gray;
    {
        std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(pw, ph);
        if (!surface)
            return say("cannot allocate the page raster");
        gfx::Canvas* canvas = surface->getCanvas();
        // Parts of the page that paint nothing must read as white paper.
        canvas->clear(gfx::kColorWhite);
        canvas->drawPicture(raster.picture);
        const gfx::PixmapView pixels = surface->peekPixels();
        try {
            gray.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph));
        } catch (const std::bad_alloc&) {
            return say("cannot allocate the page raster");
        }
        // Source rows are fetched one by one, while the gray rows are packed with no padding; the
        // recognizer is therefore told pw bytes per line.
        for (int y = 0; y < ph; ++y) {
            const uint32_t* row = pixels.row(y);
            unsigned char* out = gray.data() + static_cast<size_t>(y) * static_cast<size_t>(pw);
            for (int x = 0; x < pw; ++x) {
                const uint32_t p = row[x];
                // The weights add up to 1000, so white stays 255 and the result always fits a
                // byte.
                out[x] = static_cast<unsigned char>((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 +
                                                     (p & 0xFF) * 114) / 1000);
            }
        }
    }

    const std::vector<std::string> languages = recognition_languages(plan);
    std::string joined;
    // Codes are joined in Tesseract's own form, such as "eng+ita". When no data file was found
    // "eng" is still tried, and a failure to load it is reported by the initialisation below.
    for (const std::string& l : languages)
        joined += (joined.empty() ? "" : "+") + l;
    if (joined.empty())
        joined = "eng";
    const std::string data = plan.data_path.empty() ? default_data_path() : plan.data_path;
    std::vector<std::string> names, values;
    // These switch off the word lists. Tesseract reads them only while it initialises, so they go
    // in with TessBaseAPIInit4 rather than being set later.
    if (!plan.language_correction) {
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    RecognizerFunctions tess;
    std::string unavailable;
    if (!recognizer_functions(tess, unavailable))
        return say("the text recognizer is not available: " + unavailable);
    // These pointers lead into names and values, which must stay alive and unchanged until
    // TessBaseAPIInit4 has returned.
    std::vector<char*> name_ptrs, value_ptrs;
    for (std::string& n : names)
        name_ptrs.push_back(n.data());
    for (std::string& v : values)
        value_ptrs.push_back(v.data());
    // Declared before api so that it is destroyed after it: the thread setting comes back only
    // once the recognizer is gone, on early returns as well.
    const FittedRecognizerThreads threads(*tess.library);
    const std::unique_ptr<TessBaseAPI, decltype(tess.TessBaseAPIDelete)> api(tess.TessBaseAPICreate(),
                                                                            tess.TessBaseAPIDelete);
    if (!api)
        return say("the text recognizer refused the request");
    // Zero means success here, as with TessBaseAPIRecognize.
    if (tess.TessBaseAPIInit4(api.get(), data.empty() ? nullptr : data.c_str(), joined.c_str(), tesseract::OEM_DEFAULT, nullptr,
                              0, name_ptrs.data(), value_ptrs.data(), name_ptrs.size(), 0) != 0)
        return say("the text recognizer refused the request: it could not load the " + joined +
                   " recognition data");
    tess.TessBaseAPISetPageSegMode(api.get(), tesseract::PSM_AUTO);
    tess.TessBaseAPISetImage(api.get(), gray.data(), pw, ph, 1, pw);
    // The resolution follows the scale really used: 4.1667 gives 300, while a page capped to
    // 2.8727 gives 207.
    tess.TessBaseAPISetSourceResolution(api.get(), static_cast<int>(std::lround(raster.scale * 72)));
    if (tess.TessBaseAPIRecognize(api.get(), nullptr) != 0) {
        tess.TessBaseAPIEnd(api.get());
        return say("the text recognizer refused the request");
    }
    const std::unique_ptr<TessResultIterator, decltype(tess.TessResultIteratorDelete)> it(
        tess.TessBaseAPIGetIterator(api.get()), tess.TessResultIteratorDelete);
    // Without an iterator the page simply has no lines, and the result is still true.
    if (it) {
        // In a do-while loop, continue jumps to the condition, so each skipped line still moves
        // the iterator forward.
        do {
            // An empty line (the iterator past the end, or a picture block) has no text.
            const std::unique_ptr<char, decltype(tess.TessDeleteText)> text(
                tess.TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_TEXTLINE), tess.TessDeleteText);
            if (!text)
                continue;
            // The recognizer answers in percent and the plan's minimum is compared as a fraction:
            // 87 becomes 0.87.
            const float confidence = tess.TessResultIteratorConfidence(it.get(), tesseract::RIL_TEXTLINE) / 100.0f;
            if (confidence < plan.minimum_confidence)
                continue;
            std::string line = text.get();
            // The recognizer ends a line's text with a newline; a line of nothing but newlines and
            // spaces is dropped.
            while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
                line.pop_back();
            if (line.empty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!tess.TessPageIteratorBoundingBox(tess.TessResultIteratorGetPageIteratorConst(it.get()), tesseract::RIL_TEXTLINE,
                                                  &left, &top, &right, &bottom))
                continue;
            // Pixels become points on the displayed page, u from its left edge and t down from its
            // top. At scale 4.1667, pixel 600 lies at 144 points.
            const double us[2] = {left / raster.scale, right / raster.scale};
            const double ts[2] = {top / raster.scale, bottom / raster.scale};
            RecognizedLine out;
            out.text = line;
            // Starting from an inverted box lets the four corners set the limits; a rotation
            // changes which corner is lowest or leftmost, so min and max are taken over all of
            // them.
            out.x0 = out.y0 = INFINITY;
            out.x1 = out.y1 = -INFINITY;
            for (double u : us)
                for (double t : ts) {
                    // Undoes the page rotation, with y growing upwards. For a box from 0,0 to
                    // 612,792, the point u = 72, t = 36 maps to 72,756 unrotated, to 36,72 at 90,
                    // to 540,36 at 180 and to 576,720 at 270.
                    double px = raster.x0 + u, py = raster.y1 - t;
                    if (raster.rotation == 90)
                        px = raster.x0 + t, py = raster.y0 + u;
                    else if (raster.rotation == 180)
                        px = raster.x1 - u, py = raster.y0 + t;
                    else if (raster.rotation == 270)
                        px = raster.x1 - t, py = raster.y1 - u;
                    out.x0 = std::min(out.x0, px), out.x1 = std::max(out.x1, px);
                    out.y0 = std::min(out.y0, py), out.y1 = std::max(out.y1, py);
                }
            // A line whose box has no width or no height is left out.
            if (!(out.x1 > out.x0) || !(out.y1 > out.y0))
                continue;
            lines.push_back(std::move(out));
        } while (tess.TessResultIteratorNext(it.get(), tesseract::RIL_TEXTLINE));
    }
    tess.TessBaseAPIEnd(api.get());
    return true;
}

}  // namespace pdfm
