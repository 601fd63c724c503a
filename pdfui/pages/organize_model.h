// VXMOrganizePagesVM: the organise-pages grid's state while the grid is open
// (the pages selected, the page the keyboard works from, the gap a dragged
// page would drop into, the grid's columns and the rows one screen holds),
// and how clicks, keys, drops and the page context menu turn into selection
// changes and page commands of the document's pages model. The canvas draws
// the grid; this model hands it the selection, the focus and the gap. Plain
// C++; the overlay (organize_view.h) routes the window's input here. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdfui/common/observers.h"

class VXMPagesVM;

// A key-down as the grid reads it: the key's code (the numbering of
// kVXMOrganizeKey…), the modifiers held and the characters the key types
// without them.
struct VXMOrganizeKey {
  int code = -1;
  bool shift = false, command = false, control = false, option = false;
  std::string characters;
};
inline constexpr int kVXMOrganizeKeyReturn = 36, kVXMOrganizeKeyEnter = 76, kVXMOrganizeKeyEscape = 53,
                     kVXMOrganizeKeyLeft = 123, kVXMOrganizeKeyRight = 124, kVXMOrganizeKeyDown = 125,
                     kVXMOrganizeKeyUp = 126, kVXMOrganizeKeyPageUp = 116, kVXMOrganizeKeyPageDown = 121,
                     kVXMOrganizeKeyHome = 115, kVXMOrganizeKeyEnd = 119, kVXMOrganizeKeyDelete = 51,
                     kVXMOrganizeKeyForwardDelete = 117;

// One item of the page context menu: a title and what it runs, or a separator.
struct VXMOrganizeMenuItem {
  std::string title;
  std::function<void()> run;
  bool separator() const { return !run; }
};

class VXMOrganizePagesVM : public std::enable_shared_from_this<VXMOrganizePagesVM> {
 public:
  // Seeds the selection from the pages model's (else the current page).
  explicit VXMOrganizePagesVM(std::weak_ptr<VXMPagesVM> pages);

  using Observer = std::function<void()>;
  int addObserver(Observer observer);
  void removeObserver(int token);

  const std::set<int64_t>& selected() const { return selected_; }
  std::optional<int64_t> focus() const { return focus_; }
  std::optional<int64_t> drop_gap() const { return drop_gap_; }
  int64_t columns() const { return columns_; }
  int64_t rows_per_screen() const { return rows_per_screen_; }
  void setColumns(int64_t columns);
  void setRowsPerScreen(int64_t rows);
  std::weak_ptr<VXMPagesVM> pages;
  // Ends the grid (the overlay's close).
  std::function<void()> on_close;

  // Assignments: a different selection is mirrored to the pages model; every
  // change of selection, focus or gap reaches the canvas.
  void setSelected(std::set<int64_t> selected);
  void setFocus(std::optional<int64_t> focus);
  void setDropGap(std::optional<int64_t> gap);

  void click(int64_t page, bool shift, bool command);
  // Goes to the page (when the pages model is there) and closes the grid.
  void activate(int64_t page);
  // Moves the pages to the gap and selects them where they landed.
  void drop(const std::vector<int64_t>& pages, int64_t gap);
  // The items hold the model weakly (the menu may outlive the grid).
  std::vector<VXMOrganizeMenuItem> contextMenu(int64_t page);
  // Whether the key was the grid's; wantsKey answers the same without acting.
  bool handleKey(const VXMOrganizeKey& key);
  static bool wantsKey(const VXMOrganizeKey& key);
  void selectAll();
  void moveFocus(int64_t step, bool extend);
  std::vector<int64_t> sortedSelection() const { return {selected_.begin(), selected_.end()}; }
  int64_t pageStep() const { return std::max<int64_t>(1, columns_ * std::max<int64_t>(1, rows_per_screen_)); }
  void syncCanvas();

  // The header bar's and the menu's commands on some pages (+90 clockwise).
  void rotate(const std::vector<int64_t>& targets, int64_t degrees);
  void duplicate(const std::vector<int64_t>& targets);
  void extract(const std::vector<int64_t>& targets);
  // Deletes them; the page that took the first one's place (else the last)
  // is then the one selected.
  void deletePages(const std::vector<int64_t>& targets);
  void insertFromFile();

  // "no pages", "1 page", "N pages", then " · M selected" when any are.
  std::string summaryText() const;

 private:
  void notify();
  int64_t pageCount() const;

  std::set<int64_t> selected_;
  std::optional<int64_t> focus_;
  std::optional<int64_t> drop_gap_;
  int64_t columns_ = 1;
  int64_t rows_per_screen_ = 1;
  vxm::pdfui::VXMObservers observers_;
};
