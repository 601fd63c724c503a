#pragma once
// The .docx package of a Word export: seven fixed parts (content types,
// relationships, core and extended properties, styles, the document) in a ZIP
// container written here, with zlib's raw DEFLATE and CRC-32. No dates and no
// varying fields, so the same text always gives the same bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pdfdocx {

// The counters and outcome of one export.
struct DocxReport {
    int64_t pages = 0;
    int64_t paragraphs = 0;
    int64_t words = 0;
    int64_t glyphsWithoutText = 0;
    int64_t imagesSkipped = 0;
    int64_t pagesWithoutText = 0;
    int64_t headings = 0;
    uint64_t bytes = 0;
    std::string error;
};

// One export job's state. The package is made of the WordprocessingML
// paragraphs, the title (already XML-escaped, may be empty), the page size in
// points and the report.
struct DocxBuilder {
    int32_t firstPage = 1;  // 1-based range
    int32_t lastPage = 1;
    bool detectHeadings = false;
    DocxReport report;
    std::string body;
    std::string title;
    bool titleLookedUp = false;
    bool firstPagePending = true;
    bool pageSizeTaken = false;
    double pageWidth = 612;
    double pageHeight = 792;
};

struct ZipEntry {
    std::string name;  // part name, no leading slash
    std::string data;  // as stored: raw DEFLATE (method 8) or the content (method 0)
    uint32_t crc32 = 0;
    uint32_t uncompressedSize = 0;
    uint16_t method = 0;
    uint32_t localHeaderOffset = 0;
};

// The package bytes, or nothing with the report's error set; sets the report's bytes.
std::optional<std::string> vxm_docx_package(DocxBuilder& builder);

// The entry of a part: deflated when that makes it shorter, else stored.
ZipEntry vxm_zip_entry(const std::string& name, const std::string& content);

// Raw DEFLATE (no zlib header or trailer); empty for empty input; nothing on failure.
std::optional<std::string> vxm_zip_deflate_raw(const std::string& bytes);

// The container of the entries, in order, or nothing (with `size_limit` set
// when an entry or the container outgrew the 32-bit fields).
std::optional<std::string> vxm_zip_archive(std::vector<ZipEntry>& entries, bool& size_limit);

// Writes the package to `path`, replacing a file there only once the new one
// is whole; false with the report's error set.
bool vxm_docx_write_file(const std::string& bytes, const std::filesystem::path& path, DocxReport& report);

// The document part's section properties for a page in points: its size, and
// margins of 2 cm on each side unless they would leave the text less than
// half of it (then an eighth of that side).
std::string section_properties(double width, double height);

}  // namespace pdfdocx
