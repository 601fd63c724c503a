// What the Document Info palette shows, made from the decoded records: the
// document rows (version, pages, page sizes, file facts, structure, forms,
// attachments, signatures), the metadata, font, colour-space and image and
// transparency rows, and the footer, each row with the help that explains
// the file's facts. Pure functions, plain C++; numbers are written in the C
// locale.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdfui/docinfo/docinfo_records.h"

namespace vxm::pdfui {

// One label and value; `id` is the row's position in its list (the palette
// gives its own rows negative ids). An empty help means none.
struct VXMDocInfoRow {
  int64_t id = 0;
  std::string label, value, help;
  bool operator==(const VXMDocInfoRow&) const = default;
};

struct VXMDocInfoFontRow {
  int64_t id = 0;
  std::string name, kind, encoding;
  bool embedded = false, subset = false, type3 = false, unreadable = false;
  int64_t pages = 0;
  std::string shownAs;  // the face drawn in its place; "" when none is known
  bool substituted = false;
  bool operator==(const VXMDocInfoFontRow&) const = default;
};

struct VXMDocInfoColorRow {
  int64_t id = 0;
  std::string family, detail;
  int64_t components = 0, pages = 0;
  bool fromImage = false;
  bool operator==(const VXMDocInfoColorRow&) const = default;
};

std::vector<VXMDocInfoRow> makeDocumentRows(const VXMDocInfoDTO& info, const std::optional<VXMDocInfoFormsDTO>& forms);
std::vector<VXMDocInfoRow> makeMetaRows(const VXMDocInfoDTO& info);
// `substituted`: the names the substituted-fonts snapshot lists; `shownAs`:
// the face drawn for such a name, when it names one.
std::vector<VXMDocInfoFontRow> makeFontRows(const VXMDocInfoDTO& info, const std::set<std::string>& substituted,
                                            const std::map<std::string, std::string>& shownAs);
std::vector<VXMDocInfoColorRow> makeColorRows(const VXMDocInfoDTO& info);
std::vector<VXMDocInfoRow> makeMediaRows(const VXMDocInfoDTO& info);
// "12 pages · 3 fonts, 1 NOT embedded."
std::string makeFooter(const VXMDocInfoDTO& info);

// 612 for 612.0, 595.28 for 595.2756, 841.90 for 841.9.
std::string pointText(double points);
// "612 × 792 pt  (215.9 × 279.4 mm), rotated 90°" (the crop box when given).
std::string pageSizeText(const VXMDocInfoSizeDTO& size);
// "1023 bytes", "1 KB", "1.0 MB".
std::string byteSizeText(int64_t bytes);
// "/Type1" gives "Type 1", "/TrueType" "TrueType", another name itself
// without its slash, none "".
std::string fontSubtypeName(const std::optional<std::string>& subtype);
// "/CIDFontType0" gives "CIDFontType0 (CFF)", "/CIDFontType2" "CIDFontType2 (TrueType)".
std::string cidSubtypeName(const std::optional<std::string>& subtype);

// The palette's texts of one font and one colour-space row (detail line and
// tooltip), shared by the palette and the copied report.
std::string fontDetailText(const VXMDocInfoFontRow& font);
std::string fontHelpText(const VXMDocInfoFontRow& font);
std::string colorDetailText(const VXMDocInfoColorRow& row);
std::string colorHelpText(const VXMDocInfoColorRow& row);

}  // namespace vxm::pdfui
