// Shared helpers of the drawing model's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace vxmtest {

// Sets the application's resource folder for the scope of a test.
class ResourceFolderGuard {
 public:
  explicit ResourceFolderGuard(std::string folder) : saved_(vxm_resource_folder()) {
    vxm_set_resource_folder(std::move(folder));
  }
  ~ResourceFolderGuard() { vxm_set_resource_folder(saved_); }

 private:
  std::string saved_;
};

// A drawing with one layer holding a rect and an ellipse.
inline constexpr const char* kLayered =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">\n"
    "<g id=\"layer1\"><title>Layer 1</title>\n"
    "  <rect id=\"r\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"red\"/>\n"
    "  <ellipse id=\"e\" cx=\"100\" cy=\"50\" rx=\"10\" ry=\"5\" fill=\"blue\"/>\n"
    "</g>\n</svg>\n";

// The same content loose under the root: the load gathers it into a layer.
inline constexpr const char* kLoose =
    "<?xml version=\"1.0\"?>\n<!-- loose -->\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width='200' height=\"100\">\n"
    "  <rect x=\"10\"  y=\"10\" width=\"20\" height=\"20\" fill=\"red\"/>\n"
    "  <path d=\"M 10 10 L 20.000001 20 Z\"/>\n"
    "</svg>";

// The first element (pre-order) whose attribute has that value, or null.
inline const svgscene::Node* find_by_attr(const svgscene::Node& top, std::string_view name,
                                          std::string_view value) {
  std::vector<const svgscene::Node*> stack{&top};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      const svgscene::Attr* a = n->find_attr(name);
      if (a && a->value == value) return n;
    }
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return nullptr;
}

inline const svgscene::Node* by_nid(const VXMSkiaModel& m, std::string_view text) {
  auto scene = m.masterScene();
  return scene ? find_by_attr(scene->root(), "data-vxm-nid", text) : nullptr;
}

inline const svgscene::Node* by_id(const VXMSkiaModel& m, std::string_view id) {
  auto scene = m.masterScene();
  return scene ? find_by_attr(scene->root(), "id", id) : nullptr;
}

// The nid text of the element with that id ("" when none).
inline std::string nid_of(VXMSkiaModel& m, std::string_view id) {
  const VXMStrings texts = m.masterNidsForElementIds({std::string(id)});
  return texts.empty() ? std::string() : texts.front();
}

inline std::unique_ptr<VXMSkiaModel> loaded(const std::string& text) {
  auto m = std::make_unique<VXMSkiaModel>();
  EXPECT_TRUE(m->loadMasterSVG(text));
  return m;
}

// Undoes every step; the saved text must then be the loaded text again.
inline void expect_undo_all_restores(VXMSkiaModel& m, const std::string& loaded_text) {
  while (m.canUndo()) ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.serializeMasterForSave().value_or("<null>"), loaded_text);
  EXPECT_FALSE(m.isDirty());
}

}  // namespace vxmtest
