// The Gradient palette's kind row: five tiles in two lines of three equal
// slots (Linear, Radial, Sweep; Conical, Mesh), the current kind drawn in
// the selection colour. A click released on a tile chooses its kind; a press
// dragged off and released outside chooses nothing; choosing the kind that
// is already chosen writes nothing. The tiles never take keyboard focus.
// Main thread.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace vxm::palettes {

struct VXMGradientKindEntry {
  const char* label;
  const char* kind;
  const char* help;
};

class VXMGradientKindRow : public QWidget {
  Q_OBJECT
 public:
  static const std::vector<VXMGradientKindEntry>& kindTable();

  VXMGradientKindRow(std::function<std::string()> kind, std::function<void(const std::string&)> setKind,
                     QWidget* parent = nullptr);
  // Shows the current kind.
  void refresh();
  QAbstractButton* tile(const std::string& kind) const;
  void select(const std::string& kind);

 private:
  std::function<std::string()> kind_;
  std::function<void(const std::string&)> set_kind_;
  std::vector<QAbstractButton*> tiles_;
};

}  // namespace vxm::palettes
