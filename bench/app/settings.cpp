// Saving the settings value: through the holder (encode, store, sync), the
// user-defaults wrapper alone, and raw QSettings storing the same bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>

#include "app/settings/pref_ui_obj.h"
#include "platform/qt/user_defaults.h"

namespace {

namespace fs = std::filesystem;

// Three timed loops save one settings sample at different layers, each to its own ini file in a
// folder named after the process id, so runs side by side don't share files. The folder sits under
// VXM_BENCH_DIR, or the system's temporary folder when that is unset or empty, and a leftover file
// is deleted before each benchmark function starts. Every pass alters the value slightly, so no
// save repeats the one before it.
fs::path bench_store(const char* name) {
  const char* env = std::getenv("VXM_BENCH_DIR");
  fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
  fs::path dir = base / ("vxm-settings-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::remove(dir / name);
  return dir / name;
}

vxm::KDSettings sample() {
  vxm::KDSettings s;
  s.units = "mm";
  s.paint_fill_shape = "ff8800";
  s.font_family_text = "Liberation Sans";
  s.font_size_text = 12;
  s.recent_font_families = std::vector<std::string>{"Liberation Sans", "DejaVu Serif", "URW Bookman"};
  return s;
}

void BM_SettingsSaveHolder(benchmark::State& state) {
  platform::UserDefaults defaults(bench_store("holder.ini").string());
  vxm::KDPrefUIObj pref(defaults);
  vxm::KDSettings s = sample();
  int i = 0;
  for (auto _ : state) {
    // Counts up from 1, so each call passes settings that differ from the last ones.
    s.round_corners_radius = ++i;
    pref.setSettings(s);
  }
}
BENCHMARK(BM_SettingsSaveHolder)->Unit(benchmark::kMicrosecond);

void BM_SettingsSaveWrapper(benchmark::State& state) {
  platform::UserDefaults defaults(bench_store("wrapper.ini").string());
  std::string bytes = vxm::encode_settings(sample());
  int i = 0;
  for (auto _ : state) {
    // Overwrites one byte in place: '1' on the first pass, '0' on the tenth, so the length stays
    // constant. The encoded text must not be empty.
    bytes.back() = static_cast<char>('0' + (++i % 10));
    defaults.set_data("settings", bytes);
  }
}
BENCHMARK(BM_SettingsSaveWrapper)->Unit(benchmark::kMicrosecond);

void BM_SettingsSaveRawQSettings(benchmark::State& state) {
  QSettings settings(QString::fromStdString(bench_store("raw.ini").string()), QSettings::IniFormat);
  std::string bytes = vxm::encode_settings(sample());
  int i = 0;
  for (auto _ : state) {
    bytes.back() = static_cast<char>('0' + (++i % 10));
    settings.setValue(QStringLiteral("settings"), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // setValue alone may leave the value in memory; sync puts the file write inside the timed
    // pass.
    settings.sync();
  }
}
BENCHMARK(BM_SettingsSaveRawQSettings)->Unit(benchmark::kMicrosecond);

}  // namespace
