// The Align palette's model: six align and six distribute buttons whose
// titles, enabling and help follow the number of selected objects and the
// To Page switch ("VXMAlignToPage" in the user defaults, off by default);
// each click is one request to the active document's engine. Plain C++.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/core/info_panel_protocol.h"

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

// One button as the palette draws it.
struct VXMPaletteButton {
  std::string title;   // also its accessibility label
  std::string symbol;  // the picture's name in the icon lookup
  std::string code;    // what it sends
  bool enabled = false;
  std::string help;    // the title, or why it is disabled
  bool operator==(const VXMPaletteButton&) const = default;
};

class VXMAlignPaletteModel {
 public:
  struct Port {
    // The active document's selected objects, 0 without a document.
    std::function<int64_t()> selectionCount;
    std::function<std::shared_ptr<SVGInfoPanelVMProtocol>()> delegate;
    // Aligns the selection to the page through the active document's engine
    // (its PDF engine, else its drawing engine); nothing without a document.
    std::function<void(const std::string& code)> alignToPage;
  };

  VXMAlignPaletteModel(Port port, platform::UserDefaults& defaults);

  // The To Page switch, read from the user defaults each time.
  bool alignToPage() const;
  void setAlignToPage(bool on);

  std::vector<VXMPaletteButton> alignButtons() const;
  std::vector<VXMPaletteButton> distributeButtons() const;

  // To Page: the page alignment through the engine; otherwise the selection's
  // own bounds through the panel delegate. Nothing without either.
  void performAlign(const std::string& code, bool toPage) const;
  void performDistribute(const std::string& type) const;

 private:
  Port port_;
  platform::UserDefaults& defaults_;
};

}  // namespace vxm::palettes
