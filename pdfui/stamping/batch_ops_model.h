// The batch stamping dialog's values without its window: the facts the
// command gives it, the user's choices with the defaults of each kind
// (Bates numbering, header and footer, watermark), and what the dialog
// derives from them: the pages selected, the Bates preview, the notice about
// permanence, whether Apply is allowed, and the margins shown in the user's
// display unit. Every run starts from the defaults. Plain C++, main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/window/setup_units.h"

namespace vxm::pdfui {

enum class VXMBatchKind : uint8_t { bates = 0, headerFooter = 1, watermark = 2 };

// What the command knows of the open document.
struct VXMBatchInfo {
  int64_t pageCount = 1;   // at least 1 while the dialog shows
  int64_t pageNumber = 1;  // the current page, 1-based
  std::string todayText;   // today in the medium date style
};

struct VXMBatchPageRange {
  bool all = true;  // every page; from and to are then ignored
  int64_t from = 1;
  int64_t to = 1;
  int64_t parity = 0;  // 0 even and odd pages, 1 odd only, 2 even only
  bool operator==(const VXMBatchPageRange&) const = default;
};

struct VXMBatchAppearance {
  // 0 Helvetica, 1 Helvetica Bold, 2 Helvetica Oblique, 3 Times, 4 Times
  // Bold, 5 Times Italic, 6 Courier, 7 Courier Bold.
  int64_t font = 0;
  double sizePt = 10;
  double red = 0, green = 0, blue = 0;  // sRGB, 0 .. 1
  double opacity = 1;                   // the watermark's only
  bool operator==(const VXMBatchAppearance&) const = default;
};

struct VXMBatchParams {
  VXMBatchPageRange range;
  VXMBatchAppearance appearance;
  // 0 Top Left, 1 Top Centre, 2 Top Right, 3 Bottom Left, 4 Bottom Centre,
  // 5 Bottom Right, 6 Centre.
  int64_t anchor = 5;
  double marginHPt = 36;
  double marginVPt = 24;
  std::string prefix, suffix;
  int64_t start = 1;
  int64_t digits = 6;
  // The boxes may hold {page}, {pages} and {date}; the model expands them.
  std::string topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight;
  std::string dateText;
  std::string text;
  double rotation = 45;
  // 0 page content over the page, 1 page content behind it, 2 a Watermark
  // annotation that Remove Watermarks can take off.
  int64_t medium = 2;
  bool operator==(const VXMBatchParams&) const = default;
};

// The eight names of the font list, by index; the Position items (six, the
// watermark's seven); the Apply-to items.
extern const char* const kVXMBatchFontNames[8];
extern const char* const kVXMBatchAnchorNames[7];
extern const char* const kVXMBatchParityNames[3];

// "Bates Numbering", "Header and Footer", "Watermark": the dialog's title
// and the command's name in its messages.
const char* batchKindName(VXMBatchKind kind);

class VXMBatchOpsModel {
 public:
  // The kind's defaults; `units` is the settings' display unit.
  VXMBatchOpsModel(VXMBatchKind kind, VXMBatchInfo info, VXMSetupUnits units);

  const VXMBatchKind kind;
  const VXMBatchInfo info;
  const VXMSetupUnits units;
  VXMBatchParams params;
  // Told after every edit through `edit` and the bindings below.
  std::function<void()> changed;

  // Changes the choices and tells `changed`.
  void edit(const std::function<void(VXMBatchParams& params)>& change);

  // The pages `params.range` selects.
  int64_t selectedPageCount() const;
  // Prefix, max(number, 0) zero-padded to at least `digits` digits, suffix.
  std::string batesLabel(int64_t number, int64_t digits) const;
  // "" for no page; the first label; or the first, " … " and the last, with
  // the digits clamped to 1 .. 15.
  std::string batesPreview() const;
  std::string permanenceText() const;
  // The notice shows as written into the page content (orange warning), or
  // as a removable annotation.
  bool permanent() const { return kind != VXMBatchKind::watermark || params.medium != 2; }
  bool canApply() const;

  // The margins in the display unit: shown value = points / factor; a value
  // entered becomes value x factor points, clamped to 0 .. 100000.
  double shownMargin(double points) const;
  void setMarginH(double shown);
  void setMarginV(double shown);
  std::string unitAbbreviation() const { return vxmUnitShortName(units); }
  // The margin fields' most fraction digits: none for millimetres, else 2.
  int marginFractionDigits() const { return units == VXMSetupUnits::millimeters ? 0 : 2; }
  // From and To through their fields: clamped to 1 .. page count.
  void setFrom(int64_t page);
  void setTo(int64_t page);
  // The colour well's pick (sRGB components).
  void setColor(double red, double green, double blue);
  // "1 page" or "<n> pages" after the Apply-to picker.
  std::string selectedCountText() const;

  // The dialog's window title and the kind's group box title.
  std::string windowTitle() const;
  std::string groupTitle() const;
  // "vxm.dialog.bates", "vxm.dialog.headerfooter", "vxm.dialog.watermark".
  std::string identifierPrefix() const;

 private:
  void tell();
};

}  // namespace vxm::pdfui
