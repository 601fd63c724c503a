// The status row's page control without widgets: the page field (whole
// numbers only; unreadable text puts the current page back), clamped jumps
// that skip the current page, the buttons' states and the page size text in
// the display unit. The pages model behind it is an interface, so the
// control is tested without an engine. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/window/setup_units.h"

// What the control reads and asks of the document's pages model.
class VXMPagesSource {
 public:
  virtual ~VXMPagesSource() = default;
  // The controller is alive and its engine navigates pages.
  virtual bool navigable() const = 0;
  virtual int64_t currentPageIndex() const = 0;
  virtual int64_t pageCount() const = 0;
  // Width and height in points of a page, none without a record.
  virtual std::optional<std::pair<double, double>> pageSize(int64_t index) const = 0;
  // Asks for a jump; the new page is published later.
  virtual void goToPage(int64_t index) = 0;
};

// A whole decimal number: optional sign, digits only, in 64 bits.
std::optional<int64_t> vxmParseWholeNumber(std::string_view text);
// "W x H unit" with lengths formatted for labels; empty without a size.
std::string vxmPageSizeText(std::optional<std::pair<double, double>> size, VXMSetupUnits unit);

class VXMPageControlModel {
 public:
  explicit VXMPageControlModel(VXMPagesSource& pages) : pages_(pages) {}

  // Present only when the pages navigate and there is at least one page.
  bool present() const;
  const std::string& pageText() const { return text_; }
  void setPageText(std::string text) { text_ = std::move(text); }
  // A published page (or the control coming on screen).
  void pageChanged();
  void goToPage(int64_t index);
  // Return in the field.
  void commit();
  void first() { goToPage(0); }
  void previous() { goToPage(pages_.currentPageIndex() - 1); }
  void next() { goToPage(pages_.currentPageIndex() + 1); }
  void last() { goToPage(pages_.pageCount() - 1); }
  int64_t currentPageIndex() const { return pages_.currentPageIndex(); }
  int64_t pageCount() const { return pages_.pageCount(); }
  bool canGoBack() const { return pages_.currentPageIndex() >= 1; }
  bool canGoForward() const { return pages_.currentPageIndex() < pages_.pageCount() - 1; }
  // "of N".
  std::string countText() const;
  std::string sizeText(VXMSetupUnits unit) const;

 private:
  VXMPagesSource& pages_;
  std::string text_ = "1";
};
