// VXMGradientVM: the gradient the Gradient palette shows and edits: its kind,
// colour stops and the selected stop, the angle, the conical radii and focus
// (in percent), the spread method, and the corner colours of a mesh. It reads
// the selection's gradient and mesh from the dictionaries the engine answers
// and offers the stop operations of the stop bar and the stop rows (sample,
// add, remove). It never talks to the engine itself.
//
// Each field tells its observers when an assignment changes it (after the new
// value is stored). Loading never leaves fewer than two stops; after every
// load the selection names an existing stop. Plain C++, main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vxm::palettes {

struct VXMGradientStop {
  std::string id;  // a new UUID whenever a stop is made
  double offset = 0;
  std::string color = "#000000";
  double opacity = 1;
  bool operator==(const VXMGradientStop&) const = default;
};

// Stable, ascending by offset.
void sortStopsByOffset(std::vector<VXMGradientStop>& stops);
// (rows + 1) rows of (cols + 1) colours blended from the four corners
// #ff5252, #ffd740 (top) and #40c4ff, #69f0ae (bottom), as "#RRGGBB".
std::vector<std::vector<std::string>> defaultMeshColors(int rows, int cols);
// The palette's angle rule: 0 when not finite; rounded to 1e-4 (halves away
// from zero), taken modulo 360 into [0, 360); 360 itself and 0 give 0.
double normalizedGradientAngle(double degrees);
// A fraction of the engine (1.0 = 100 %) as the palette's percent: one
// decimal (halves away from zero), clamped to 0...200; 0 when not finite.
double gradientPercentOfFraction(double fraction);

class VXMGradientVM {
 public:
  enum class Field {
    kind, stops, selected, angle, spreadMethod, conicalInner, conicalOuter, conicalFocus, meshRows, meshCols,
    meshColors
  };

  VXMGradientVM();

  const std::string& kind() const { return kind_; }
  const std::vector<VXMGradientStop>& stops() const { return stops_; }
  const std::optional<std::string>& selected() const { return selected_; }
  double angle() const { return angle_; }
  const std::string& spreadMethod() const { return spread_; }
  double conicalInner() const { return inner_; }
  double conicalOuter() const { return outer_; }
  double conicalFocus() const { return focus_; }
  int meshRows() const { return mesh_rows_; }
  int meshCols() const { return mesh_cols_; }
  const std::vector<std::vector<std::string>>& meshColors() const { return mesh_colors_; }
  // The stop bar is dragging a stop (the palette then keeps the selection's
  // gradient out); not published.
  bool stopDragActive = false;

  void setKind(std::string kind);
  void setStops(std::vector<VXMGradientStop> stops);
  void setSelected(std::optional<std::string> id);
  void setAngle(double degrees);
  void setSpreadMethod(std::string spread);
  void setConicalInner(double percent);
  void setConicalOuter(double percent);
  void setConicalFocus(double percent);
  void setMeshRows(int rows);
  void setMeshCols(int cols);
  void setMeshColors(std::vector<std::vector<std::string>> colors);

  // The index in stops (list order) of the selected stop, or none.
  std::optional<size_t> selectedIndex() const;
  // The colour ("#RRGGBB") and opacity at an offset, interpolated between
  // the stops around it; a stop's stored colour text exactly at its offset.
  std::pair<std::string, double> sample(double offset) const;
  // Appends a stop with the sampled colour at the offset (clamped), selects
  // it and answers it; the list is not re-sorted.
  VXMGradientStop addStop(double offset);
  // Removes the stop unless fewer than three remain; a removed selected stop
  // passes the selection to the first stop by offset.
  void removeStop(const std::string& id);

  // The selection's gradient: "type", "startRadius", "endRadius",
  // "focusOffset", "spreadMethod", "angle", "stops" as far as present and of
  // the right kind (absent keys leave their fields as they were).
  void load(const nlohmann::json& gradient);
  // The selection's mesh: "rows", "cols" (each at least 1, at most 20) and
  // "colors" (used when it has rows + 1 rows, else the default blend).
  void loadMesh(const nlohmann::json& mesh);
  // Makes meshColors fit meshRows and meshCols, keeping the corners it has.
  void resizeMeshColors();

  static VXMGradientStop makeStop(const nlohmann::json& stop);
  void applyLoadedStops(std::vector<VXMGradientStop> loaded);

  // Told of every change, with the field; returns a handle for removal.
  int observe(std::function<void(Field)> observer);
  void unobserve(int handle);

 private:
  void publish(Field field);

  std::string kind_ = "linear";
  std::vector<VXMGradientStop> stops_;
  std::optional<std::string> selected_;
  double angle_ = 0;
  std::string spread_ = "pad";
  double inner_ = 0, outer_ = 50, focus_ = 0;
  int mesh_rows_ = 2, mesh_cols_ = 2;
  std::vector<std::vector<std::string>> mesh_colors_;
  std::map<int, std::function<void(Field)>> observers_;
  int next_observer_ = 1;
};

}  // namespace vxm::palettes
