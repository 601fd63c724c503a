// A measure of the bound scene kept while the scene (by identity), its change
// count and a key of the caller's (such as the selection) stay: the measure
// tool's and the pivot's snapping vertices (skia_view_xform.cpp) and the
// scissor's candidates (skia_view_scissor.cpp). Main thread only.
#pragma once

#include <cstdint>
#include <utility>

namespace svgscene {
class Scene;
}

struct VXMNoMemoKey {
  bool operator==(const VXMNoMemoKey&) const = default;
};

template <class T, class Key = VXMNoMemoKey>
class VXMSceneMemo {
 public:
  // The value for the scene at changes and key; make() answers it anew when
  // one of them differs from what the kept value was made for.
  template <class Make>
  const T& get(const svgscene::Scene* scene, uint64_t changes, const Key& key, Make&& make) {
    if (scene_ != scene || changes_ != changes || !(key_ == key)) {
      value_ = std::forward<Make>(make)();
      scene_ = scene;
      changes_ = changes;
      key_ = key;
    }
    return value_;
  }
  template <class Make>
  const T& get(const svgscene::Scene* scene, uint64_t changes, Make&& make) {
    return get(scene, changes, Key{}, std::forward<Make>(make));
  }

 private:
  T value_{};
  const svgscene::Scene* scene_ = nullptr;
  uint64_t changes_ = ~uint64_t(0);
  Key key_{};
};
