/*
 * Holds an editable gradient in memory and fills it from loosely typed JSON. Changes go through
 * setters that store the value and then call the observers synchronously, so code that sets
 * several fields is observed between the steps. The loaders check and normalise what they read,
 * pass it through the same setters, and compare loaded stops with the current ones so that ids and
 * the selection survive an unchanged reload. The stop list need not be sorted; sampling and
 * comparing work on a sorted copy. New stops are stored before the selection that names one of
 * them.
 */
#include "palettes/gradient/gradient_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/values/colour/colour_values.h"
#include "app/values/swatches/swatch.h"

namespace vxm::palettes {

namespace {

using GradientModelJSON = nlohmann::json;

// A number as the drawing model puts it into a dictionary (booleans count as 1 and 0).
std::optional<double> gradientModelNumber(const GradientModelJSON& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  if (it->is_number()) return it->get<double>();
  return std::nullopt;
}

// A value of another type counts as absent, so the loaders treat a wrong type like a missing key.
std::optional<std::string> gradientModelText(const GradientModelJSON& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The clamp does not turn a NaN into a number in range, so makeStop() tests for finite values
// first.
double gradientModelUnit(double v) { return std::clamp(v, 0.0, 1.0); }

// Ignores case, so "#FF5252" equals "#ff5252", but "#fff" and "#ffffff" differ because the lengths
// do. The casts are needed because tolower() is undefined for negative char values.
bool gradientModelSameColour(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Coincident stops keep their list order, which decides the one sample() meets first.
void sortStopsByOffset(std::vector<VXMGradientStop>& stops) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const VXMGradientStop& a, const VXMGradientStop& b) { return a.offset < b.offset; });
}

std::vector<std::vector<std::string>> defaultMeshColors(int rows, int cols) {
  const VXMColorValue P = rgbFromHex("#ff5252"), Q = rgbFromHex("#ffd740"), R = rgbFromHex("#40c4ff"),
                      S = rgbFromHex("#69f0ae");
  auto mix = [](double a, double b, double t) { return gradientModelUnit(a + (b - a) * t); };
  std::vector<std::vector<std::string>> grid;
  // Both loops include their upper bound because the counts are of patches, not corners: 2 rows
  // give i = 0, 1, 2 and v = 0, 0.5, 1. A count of zero or less gives a single line at fraction 0,
  // without a division by zero.
  for (int i = 0; i <= std::max(rows, 0); ++i) {
    const double v = rows > 0 ? double(i) / rows : 0;
    std::vector<std::string> row;
    for (int j = 0; j <= std::max(cols, 0); ++j) {
      const double u = cols > 0 ? double(j) / cols : 0;
      const VXMColorValue top{mix(P.r, Q.r, u), mix(P.g, Q.g, u), mix(P.b, Q.b, u)};
      const VXMColorValue bottom{mix(R.r, S.r, u), mix(R.g, S.g, u), mix(R.b, S.b, u)};
      row.push_back(hexStringFromRGB(mix(top.r, bottom.r, v), mix(top.g, bottom.g, v), mix(top.b, bottom.b, v)));
    }
    grid.push_back(std::move(row));
  }
  return grid;
}

double normalizedGradientAngle(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // Rounding comes before the modulo so that values just below a full turn collapse: 359.99996
  // becomes 360 and then 0. A negative angle is lifted by a turn, -90 to 270, and the final test
  // also turns the -0.0 that fmod gives for -360 into a plain 0.
  const double r = std::round(degrees * 10000) / 10000;
  double m = std::fmod(r, 360);
  if (m < 0) m += 360;
  return m >= 360 || m == 0 ? 0 : m;
}

double gradientPercentOfFraction(double fraction) {
  if (!std::isfinite(fraction)) return 0;
  // Rounds in tenths of a percent: 0.12345 gives 123.45, then 123, then 12.3. A fraction of 2.5
  // ends at the upper limit, 200.
  return std::clamp(std::round(fraction * 1000) / 10, 0.0, 200.0);
}

// ---- the model ----------------------------------------------------------------------------------------

VXMGradientVM::VXMGradientVM() {
  // No stop is selected at first. The grid is built for 2 by 2 to agree with the initial
  // mesh_rows_ and mesh_cols_.
  stops_ = {VXMGradientStop{VXMSwatch::newId(), 0, "#000000", 1}, VXMGradientStop{VXMSwatch::newId(), 1, "#FFFFFF", 1}};
  mesh_colors_ = defaultMeshColors(2, 2);
}

int VXMGradientVM::observe(std::function<void(Field)> observer) {
  const int handle = next_observer_++;
  observers_[handle] = std::move(observer);
  return handle;
}

void VXMGradientVM::unobserve(int handle) { observers_.erase(handle); }

void VXMGradientVM::publish(Field field) {
  // Iterates over a copy because an observer may add or remove observers while it runs. One
  // removed during the round is skipped by the count() test, and one added during it first hears
  // the next change. Handles are not reused, so a removed handle cannot match a newer observer.
  const auto observers = observers_;
  for (const auto& [handle, observer] : observers)
    if (observers_.count(handle) && observer) observer(field);
}

// Assigning an equal value is silent, which lets callers set fields freely without causing an
// apply. The setters do no range checks; the loaders normalise before they call them.
#define VXM_GRADIENT_SETTER(Name, member, Type, field)  \
  void VXMGradientVM::Name(Type value) {                \
    if (member == value) return;                        \
    member = std::move(value);                          \
    publish(Field::field);                              \
  }
VXM_GRADIENT_SETTER(setKind, kind_, std::string, kind)
VXM_GRADIENT_SETTER(setStops, stops_, std::vector<VXMGradientStop>, stops)
VXM_GRADIENT_SETTER(setSelected, selected_, std::optional<std::string>, selected)
VXM_GRADIENT_SETTER(setAngle, angle_, double, angle)
VXM_GRADIENT_SETTER(setSpreadMethod, spread_, std::string, spreadMethod)
VXM_GRADIENT_SETTER(setConicalInner, inner_, double, conicalInner)
VXM_GRADIENT_SETTER(setConicalOuter, outer_, double, conicalOuter)
VXM_GRADIENT_SETTER(setConicalFocus, focus_, double, conicalFocus)
VXM_GRADIENT_SETTER(setMeshRows, mesh_rows_, int, meshRows)
VXM_GRADIENT_SETTER(setMeshCols, mesh_cols_, int, meshCols)
VXM_GRADIENT_SETTER(setMeshColors, mesh_colors_, std::vector<std::vector<std::string>>, meshColors)
#undef VXM_GRADIENT_SETTER

std::optional<size_t> VXMGradientVM::selectedIndex() const {
  if (!selected_) return std::nullopt;
  // A selected id that matches no stop gives none. Observers can meet this state when the stops
  // have been replaced and the new selection is not stored yet.
  for (size_t i = 0; i < stops_.size(); ++i)
    if (stops_[i].id == *selected_) return i;
  return std::nullopt;
}

std::pair<std::string, double> VXMGradientVM::sample(double x) const {
  std::vector<VXMGradientStop> s = stops_;
  sortStopsByOffset(s);
  if (s.empty()) return {"#000000", 1};
  // Outside the outermost stops the end colours hold. These two returns also cover a single stop,
  // so the loop needs no case for it.
  if (x <= s.front().offset) return {s.front().color, s.front().opacity};
  if (s.back().offset <= x) return {s.back().color, s.back().opacity};
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const VXMGradientStop& a = s[i];
    const VXMGradientStop& b = s[i + 1];
    // With stops at 0, 0.5, 0.5 and 1, x = 0.5 matches the pair that ends at the first 0.5 stop,
    // with t = 1, so that stop's colour wins.
    if (!(a.offset <= x && x <= b.offset)) continue;
    const double span = b.offset - a.offset;
    const double t = span > 0 ? (x - a.offset) / span : 0;
    const VXMColorValue ca = rgbFromHex(a.color), cb = rgbFromHex(b.color);
    auto mix = [t](double p, double q) { return gradientModelUnit(p + t * (q - p)); };
    return {hexStringFromRGB(mix(ca.r, cb.r), mix(ca.g, cb.g), mix(ca.b, cb.b)),
            a.opacity + t * (b.opacity - a.opacity)};
  }
  // Reached by a NaN, which fails the comparisons above.
  return {s.front().color, s.front().opacity};
}

VXMGradientStop VXMGradientVM::addStop(double offset) {
  // Sampled before the stop joins the list, so the new stop takes the colour already shown there
  // and the gradient keeps its look.
  const auto [colour, opacity] = sample(offset);
  VXMGradientStop stop{VXMSwatch::newId(), gradientModelUnit(offset), colour, gradientModelUnit(opacity)};
  std::vector<VXMGradientStop> next = stops_;
  next.push_back(stop);
  setStops(std::move(next));
  setSelected(stop.id);
  return stop;
}

void VXMGradientVM::removeStop(const std::string& id) {
  if (stops_.size() < 3) return;
  auto it = std::find_if(stops_.begin(), stops_.end(), [&](const VXMGradientStop& s) { return s.id == id; });
  if (it == stops_.end()) return;
  std::vector<VXMGradientStop> next = stops_;
  next.erase(next.begin() + (it - stops_.begin()));
  // Decided before any setter runs. The id may refer to the string inside selected_ itself, as
  // when the palette deletes the selected stop, so it must not be read after setSelected().
  const bool wasSelected = selected_ == id;
  setStops(next);
  if (wasSelected) {
    sortStopsByOffset(next);
    setSelected(next.empty() ? std::nullopt : std::optional<std::string>(next.front().id));
  }
}

// ---- loading ------------------------------------------------------------------------------------------

VXMGradientStop VXMGradientVM::makeStop(const nlohmann::json& d) {
  VXMGradientStop s;
  s.id = VXMSwatch::newId();
  // An absent offset or opacity keeps the defaults of the struct, 0 and 1, and a value that is not
  // finite falls back to the same numbers.
  if (std::optional<double> v = gradientModelNumber(d, "offset")) s.offset = std::isfinite(*v) ? gradientModelUnit(*v) : 0;
  const std::optional<std::string> colour = gradientModelText(d, "color");
  s.color = normalizeGradientColor(colour ? std::optional<std::string_view>(*colour) : std::nullopt);
  if (std::optional<double> v = gradientModelNumber(d, "opacity")) s.opacity = std::isfinite(*v) ? gradientModelUnit(*v) : 1;
  return s;
}

// Expects the loaded stops sorted by offset, since they are compared with a sorted copy of the
// current ones position by position.
void VXMGradientVM::applyLoadedStops(std::vector<VXMGradientStop> loaded) {
  std::vector<VXMGradientStop> current = stops_;
  sortStopsByOffset(current);
  bool match = current.size() == loaded.size();
  for (size_t i = 0; match && i < loaded.size(); ++i)
    match = std::fabs(current[i].offset - loaded[i].offset) <= 1e-6 &&
            gradientModelSameColour(current[i].color, loaded[i].color) &&
            std::fabs(current[i].opacity - loaded[i].opacity) <= 1e-6;
  // The same gradient came back, as after the palette's own write. Keeping the current stops keeps
  // their ids, so the selection stays valid and no change of stops is published.
  if (match) {
    if (selected_ && selectedIndex()) return;
    setSelected(current.empty() ? std::nullopt : std::optional<std::string>(current.front().id));
    return;
  }
  // Loaded stops have new ids, so the selection is carried over by sorted position: the third stop
  // stays third if the new list has three or more, otherwise the first is selected.
  std::optional<size_t> k;
  if (selected_)
    for (size_t i = 0; i < current.size(); ++i)
      if (current[i].id == *selected_) k = i;
  setStops(loaded);
  if (k && *k < loaded.size())
    setSelected(loaded[*k].id);
  else
    setSelected(loaded.empty() ? std::nullopt : std::optional<std::string>(loaded.front().id));
}

void VXMGradientVM::load(const nlohmann::json& g) {
  if (!g.is_object() || g.empty()) return;
  // An unknown type, "mesh" included, becomes "linear", while an unknown spread method below
  // leaves the field as it was.
  if (std::optional<std::string> type = gradientModelText(g, "type"))
    setKind(*type == "radial" || *type == "sweep" || *type == "conical" ? *type : std::string("linear"));
  if (std::optional<double> v = gradientModelNumber(g, "startRadius")) setConicalInner(gradientPercentOfFraction(*v));
  if (std::optional<double> v = gradientModelNumber(g, "endRadius")) setConicalOuter(gradientPercentOfFraction(*v));
  if (std::optional<double> v = gradientModelNumber(g, "focusOffset")) setConicalFocus(gradientPercentOfFraction(*v));
  if (std::optional<std::string> spread = gradientModelText(g, "spreadMethod"))
    if (*spread == "pad" || *spread == "reflect" || *spread == "repeat") setSpreadMethod(*spread);
  if (std::optional<double> v = gradientModelNumber(g, "angle")) setAngle(normalizedGradientAngle(*v));
  auto list = g.find("stops");
  // A missing, empty or malformed list ends the load here, with the current stops untouched and
  // the fields above already applied.
  if (list == g.end() || !list->is_array() || list->empty()) return;
  for (const nlohmann::json& e : *list)
    if (!e.is_object()) return;
  std::vector<VXMGradientStop> loaded;
  for (const nlohmann::json& e : *list) loaded.push_back(makeStop(e));
  // A lone stop gets a twin at offset 1 with the same colour and opacity, which keeps the fill
  // flat and the list at two stops.
  if (loaded.size() == 1)
    loaded.push_back(VXMGradientStop{VXMSwatch::newId(), 1, loaded[0].color, gradientModelUnit(loaded[0].opacity)});
  sortStopsByOffset(loaded);
  applyLoadedStops(std::move(loaded));
}

void VXMGradientVM::loadMesh(const nlohmann::json& m) {
  if (!m.is_object() || m.empty()) return;
  const std::optional<double> r = gradientModelNumber(m, "rows"), c = gradientModelNumber(m, "cols");
  if (!r || !c || !std::isfinite(*r) || !std::isfinite(*c)) return;
  const double rows = std::trunc(*r), cols = std::trunc(*c);
  if (rows < 1 || cols < 1) return;
  // The limit is applied while the value is still a double, because converting a huge double to
  // int is undefined. The earlier truncation means 2.9 counts as 2 and 0.5 is refused.
  setMeshRows(int(std::min(rows, 20.0)));
  setMeshCols(int(std::min(cols, 20.0)));
  std::optional<std::vector<std::vector<std::string>>> read;
  if (auto colors = m.find("colors"); colors != m.end() && colors->is_array()) {
    std::vector<std::vector<std::string>> grid;
    bool ok = true;
    for (const nlohmann::json& row : *colors) {
      if (!row.is_array()) {
        ok = false;
        break;
      }
      std::vector<std::string> line;
      for (const nlohmann::json& corner : row) {
        if (!corner.is_object()) {
          ok = false;
          break;
        }
        const std::optional<std::string> colour = gradientModelText(corner, "color");
        line.push_back(normalizeGradientColor(colour ? std::optional<std::string_view>(*colour) : std::nullopt));
      }
      grid.push_back(std::move(line));
    }
    if (ok) read = std::move(grid);
  }
  // Compared with the limited count: a mesh of 30 rows is cut to 20, so its 31 colour rows do not
  // match 21 and the default blend is used.
  if (read && read->size() == size_t(mesh_rows_) + 1)
    setMeshColors(std::move(*read));
  else
    setMeshColors(defaultMeshColors(mesh_rows_, mesh_cols_));
}

// Starts from the default blend at the new size and copies the old corners over it by index. Going
// from 2 to 3 rows keeps the three old lines and takes the fourth from the blend.
void VXMGradientVM::resizeMeshColors() {
  const std::vector<std::vector<std::string>> d = defaultMeshColors(mesh_rows_, mesh_cols_);
  std::vector<std::vector<std::string>> grid = d;
  for (size_t j = 0; j < grid.size(); ++j)
    for (size_t i = 0; i < grid[j].size(); ++i)
      if (j < mesh_colors_.size() && i < mesh_colors_[j].size()) grid[j][i] = mesh_colors_[j][i];
  setMeshColors(std::move(grid));
}

}  // namespace vxm::palettes
