// What a view asks of the model whose scene it shows: the scene itself, and,
// from models that rebuild their scene, a key map of the previous one.
//
// The scene is handed out two ways. masterScene() shares ownership: a binder
// that holds it keeps a replaced or discarded scene alive until it rebinds,
// so a new scene can never take the old one's address while it is held.
// masterSceneOpaquePtr() is the same scene, borrowed: valid until the model
// loads or discards its drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace svgscene {
class ChangeSet;
class Scene;
}

// A commit that moved elements by one offset and did nothing else: the
// scene's content token before and after it (svgscene::Scene::content_state),
// the elements it moved (sorted nids) and the offset in document units. A
// redo of that commit goes between the same two tokens.
struct VXMSceneTranslation {
  uint64_t before = 0, after = 0;
  std::vector<uint64_t> moved;
  double dx = 0, dy = 0;
};

class VXMSkiaMasterProviding {
 public:
  virtual ~VXMSkiaMasterProviding() = default;

  // The scene shown, or null while the model has none.
  virtual std::shared_ptr<svgscene::Scene> masterScene() const = 0;
  virtual void* masterSceneOpaquePtr() const = 0;
  // A key map of the scene before the last rebuild, or null. Only models
  // that rebuild their scene answer one.
  virtual const void* masterPreviousSceneKeysOpaquePtr() const { return nullptr; }
  // What the model's open live preview (a colour or gradient dragged in a
  // palette) changed in the scene since it began, or null when none is open.
  // The scene tells its observers when a preview is rolled back, not while
  // one is open: a view reads this to redraw only what the preview touched.
  // Valid until the model's next edit.
  virtual const svgscene::ChangeSet* masterOpenPreviewChanges() const { return nullptr; }
  // The last commit of the model that was a pure translation (a nudge), or
  // null when it made none. A view that shows its before token and now finds
  // its after token may show the change as the moved elements' pixels
  // shifted until it has drawn the edit (the moved numbers are rounded, so
  // only about: the edit's own frame follows).
  virtual const VXMSceneTranslation* masterLastTranslation() const { return nullptr; }
};
