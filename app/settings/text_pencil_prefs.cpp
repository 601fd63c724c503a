/*
 * Reads and writes the text pencil's options, and repairs values on both sides. load starts from a
 * default-constructed value and replaces a field only when its key holds something usable. write
 * forces numbers into their ranges before storing them, and both directions pass colours through
 * normalizedHex.
 */
#include "app/settings/text_pencil_prefs.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "platform/qt/user_defaults.h"

namespace {

constexpr const char* kText = "VXMTextPencilText";
constexpr const char* kFamily = "VXMTextPencilFamily";
constexpr const char* kSize = "VXMTextPencilSize";
constexpr const char* kPerWord = "VXMTextPencilPerWord";
constexpr const char* kNatural = "VXMTextPencilNatural";
constexpr const char* kStart = "VXMTextPencilStart";
constexpr const char* kAutoAdvance = "VXMTextPencilAutoAdvance";
constexpr const char* kSizeBySpeed = "VXMTextPencilSizeBySpeed";
constexpr const char* kSpeedMin = "VXMTextPencilSpeedMin";
constexpr const char* kSpeedMax = "VXMTextPencilSpeedMax";
constexpr const char* kSpeedRef = "VXMTextPencilSpeedRef";
constexpr const char* kColorBySpeed = "VXMTextPencilColorBySpeed";
constexpr const char* kSlowColor = "VXMTextPencilSlowColor";
constexpr const char* kFastColor = "VXMTextPencilFastColor";

// A positive finite stored number, else the default.
double positive(const platform::UserDefaults& d, const char* key, double fallback) {
  const std::optional<double> v = d.real(key);
  return v && std::isfinite(*v) && *v > 0 ? *v : fallback;
}

// The cast matters: isxdigit is undefined for a negative char, which a byte of non-ASCII text can
// be.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// x into [lo, hi]; not a number gives the fallback.
double clamped(double x, double lo, double hi, double fallback) {
  // NaN needs its own test because comparisons with it are false and min and max would not bound
  // it. Infinities do not need one: they end at lo or hi.
  if (std::isnan(x)) return fallback;
  return std::min(std::max(x, lo), hi);
}

}  // namespace

std::string VXMTextPencilPrefs::normalizedHex(const std::optional<std::string>& text, const std::string& fallback) {
  std::string s = text.value_or("");
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t b = 0;
  while (b < s.size() && blank(s[b])) ++b;
  s.erase(0, b);
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  // For example, " #3aF " is trimmed, loses its # and comes back as "#3aF". "##fff" loses only one
  // #, leaving four characters, and gives the fallback.
  if ((s.size() == 3 || s.size() == 6) && std::all_of(s.begin(), s.end(), is_hex)) return "#" + s;
  return fallback;
}

int64_t VXMTextPencilPrefs::characterCount(const std::string& text) {
  const QString q = QString::fromStdString(text);
  // The finder starts at position 0 and reports the end of each cluster, then -1. "abc" gives 3,
  // and an e followed by a combining accent gives 1.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, q);
  int64_t n = 0;
  while (finder.toNextBoundary() != -1) ++n;
  return n;
}

VXMTextPencilPrefs VXMTextPencilPrefs::load(const platform::UserDefaults& d) {
  VXMTextPencilPrefs p;
  if (auto v = d.string(kText)) p.text = *v;
  if (auto v = d.string(kFamily)) p.family = *v;
  p.size = positive(d, kSize, p.size);
  if (auto v = d.boolean(kPerWord)) p.per_word = *v;
  if (auto v = d.boolean(kNatural)) p.natural_spacing = *v;
  // A start stored as a real number is accepted too, with its fraction dropped: 2.9 gives 2. The
  // limit of 9.2e18 lies just below the largest 64-bit integer, so the cast cannot overflow; a
  // number beyond it leaves the default.
  if (auto v = d.integer(kStart)) {
    p.start = std::max<int64_t>(*v, 0);
  } else if (auto r = d.real(kStart); r && std::isfinite(*r) && std::fabs(*r) < 9.2e18) {
    p.start = std::max<int64_t>(static_cast<int64_t>(*r), 0);
  }
  if (auto v = d.boolean(kAutoAdvance)) p.auto_advance = *v;
  if (auto v = d.boolean(kSizeBySpeed)) p.size_by_speed = *v;
  p.speed_min = positive(d, kSpeedMin, p.speed_min);
  p.speed_max = positive(d, kSpeedMax, p.speed_max);
  p.speed_ref = positive(d, kSpeedRef, p.speed_ref);
  if (auto v = d.boolean(kColorBySpeed)) p.color_by_speed = *v;
  p.slow_color = normalizedHex(d.string(kSlowColor), p.slow_color);
  p.fast_color = normalizedHex(d.string(kFastColor), p.fast_color);
  return p;
}

VXMTextPencilPrefs VXMTextPencilPrefs::load() { return load(platform::UserDefaults::standard()); }

void VXMTextPencilPrefs::write(const VXMTextPencilPrefs& v, double start, platform::UserDefaults& d) {
  const VXMTextPencilPrefs def;
  d.set_string(kText, v.text);
  d.set_string(kFamily, v.family);
  // Rounding comes before the clamp: 12.5 is stored as 13, and 0.3 rounds to 0 and is raised to 1.
  d.set_real(kSize, clamped(std::round(v.size), 1, 720, def.size));
  d.set_boolean(kPerWord, v.per_word);
  d.set_boolean(kNatural, v.natural_spacing);
  // The last character's index; a start beyond what 64 bits hold, or not a
  // number at all, still lands within the phrase.
  const int64_t last = std::max<int64_t>(0, characterCount(v.text) - 1);
  const double r = std::round(start);
  int64_t s = 0;
  // The comparison is made in double, so only a value below last is cast. For "abc" last is 2: a
  // start of 1.4 gives 1, 7 gives 2, and NaN fails r > 0 and gives 0.
  if (r > 0) s = r >= double(last) ? last : static_cast<int64_t>(r);
  d.set_integer(kStart, s);
  d.set_boolean(kAutoAdvance, v.auto_advance);
  d.set_boolean(kSizeBySpeed, v.size_by_speed);
  // The minimum is settled first because it is the lower bound of the maximum. With a minimum of
  // 3, a maximum of 1 is raised to 3, and one that is NaN takes the larger of 2.5 and 3. As lo is
  // at most 4, the range up to 10 is never inverted.
  const double lo = clamped(v.speed_min, 0.05, 4, def.speed_min);
  d.set_real(kSpeedMin, lo);
  d.set_real(kSpeedMax, clamped(v.speed_max, lo, 10, std::max(def.speed_max, lo)));
  d.set_real(kSpeedRef, clamped(std::round(v.speed_ref), 10, 20000, def.speed_ref));
  d.set_boolean(kColorBySpeed, v.color_by_speed);
  d.set_string(kSlowColor, normalizedHex(v.slow_color, def.slow_color));
  d.set_string(kFastColor, normalizedHex(v.fast_color, def.fast_color));
}
