#include "models/vector/skia_model.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "platform/core/global_queue.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/id_allocator.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/brush.h"
#include "scene/paint/panel_json.h"
#include "scene/core/writer.h"
#include "scene/structure/layers.h"

using nlohmann::json;
using svgscene::Scene;

namespace {

std::string g_resource_folder;

std::optional<std::string> trimmed_value(const VXMOptString& value) { return vxm_trimmed_text(value); }

// Why a text cannot be a drawing, or "" when it can. The reader accepts any
// bytes, so a drawing is text whose document has an svg root element.
// Text in an encoding nothing here reads would draw as garbage.
std::string encoding_refusal(const std::string& text) {
  const std::string encoding = svgscene::unsupported_encoding(text);
  return encoding.empty() ? std::string() : "the encoding “" + encoding + "” is not supported";
}

std::string refusal(const VXMOptString& text, const Scene* read) {
  if (!text) return "no text";
  if (text->empty()) return "empty file";
  if (std::string why = encoding_refusal(*text); !why.empty()) return why;
  if (!read || !read->svg_root()) return "not an SVG drawing: no svg root element";
  return {};
}

// The scene a loaded text becomes: read prepared (the reader interprets
// neither style sheets nor the entities of a document type declaration: a
// drawing styled by classes would show black, one whose namespace is an
// entity would show nothing; prepared, the rules are presentation
// attributes), loose top-level content gathered into a layer and the
// elements of the layers given ids (outside the history). Null for empty text.
// Style sheets from outside it are read from `folder` (none when empty).
std::shared_ptr<Scene> read_drawing(const std::string& text, const std::string& folder) {
  if (text.empty()) return nullptr;
  std::string prepared;
  auto read = std::make_shared<Scene>(svgscene::parse_svg(
      svgscene::prepared_text(text, prepared, {svgscene::folder_sheet_reader(folder)})));
  if (!read->svg_root()) return read;
  try {
    svgscene::IdAllocator ids(*read);
    svgscene::identify_layers(*read, [&ids] { return ids.next(); });
  } catch (...) {
    // The drawing loads without the layer and id passes.
  }
  read->clear_history();
  read->mark_clean();
  return read;
}

const char* const kLayerPalette[9] = {"#4F80FF", "#E03B3B", "#3BA84F", "#E0A800", "#B83BE0",
                                      "#00B3B3", "#E06A00", "#1E40AF", "#777777"};

}  // namespace

void vxm_set_resource_folder(std::string folder) { g_resource_folder = std::move(folder); }
const std::string& vxm_resource_folder() { return g_resource_folder; }

std::string vxm_layers_json(const Scene& scene, const std::string& current) {
  const std::vector<svgscene::LayerInfo> layers = svgscene::list_layers(scene);
  json out = json::array();
  for (size_t i = layers.size(); i-- > 0;) {
    const svgscene::LayerInfo& l = layers[i];
    const svgscene::Node* g = scene.find(l.nid);
    if (g && vxm_is_guides_layer(*g)) continue;
    std::string name = vxm_layer_name(l.name);
    try {
      (void)json(name).dump();
    } catch (const json::exception&) {
      name.clear();  // not UTF-8
    }
    const std::string color = g ? g->attr("data-vxm-color") : std::string();
    out.push_back({{"name", name},
                   {"visible", l.visible},
                   {"locked", l.locked},
                   {"current", !current.empty() && current == name},
                   {"color", color.empty() ? std::string(kLayerPalette[i % 9]) : color}});
  }
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Keeps the model in step with every change of its scene, whoever makes it:
// the node-id book learns what entered the tree, and a commit outside the
// history means the drawing is no longer the text that was loaded.
class VXMSkiaModel::Watcher : public svgscene::UndoObserver {
 public:
  Watcher(VXMSkiaModel& model, Scene& scene) : model_(model), scene_(scene) { scene_.add_observer(this); }
  ~Watcher() override { scene_.remove_observer(this); }

  void on_change(const svgscene::ChangeSet& cs, int kind, const svgscene::TouchedNids&) override {
    model_._nids->note_change(cs, kind);
    if (kind != svgscene::kNoticeCommit) return;
    const svgscene::History& h = std::as_const(scene_).history();
    const bool tracked = h.cursor() > 0 && &h.entries()[h.cursor() - 1] == &cs;
    if (!tracked) {
      model_._pristine = false;
      model_._untrackedSinceClean = true;
    } else {
      model_._stepped = true;
    }
  }

 private:
  VXMSkiaModel& model_;
  Scene& scene_;
};

VXMSkiaModel::VXMSkiaModel() = default;

VXMSkiaModel::~VXMSkiaModel() { installMaster(nullptr, {}); }

void VXMSkiaModel::dropPreview() {
  if (!_previewTx) return;
  if (_master && _previewTx->is_open()) _master->rollback(*_previewTx);
  _previewTx.reset();
}

void VXMSkiaModel::keepPreview(svgscene::Transaction tx) {
  dropPreview();
  _previewTx = std::make_unique<svgscene::Transaction>(std::move(tx));
}

void VXMSkiaModel::installMaster(std::shared_ptr<Scene> scene, std::string text, std::unique_ptr<NidBook> book) {
  dropPreview();
  _watcher.reset();
  _nids.reset();
  _panelCache.reset();
  _master = std::move(scene);
  _loadedText = std::move(text);
  _pristine = _master != nullptr;
  _stepped = false;
  _untrackedSinceClean = false;
  if (!_master) return;
  // A book made with the scene (its read ahead) has numbered it already.
  _nids = book ? std::move(book) : std::make_unique<NidBook>(*_master);
  _watcher = std::make_unique<Watcher>(*this, *_master);
  _panelCache = std::make_unique<svgscene::PanelDescriptionCache>();
}

std::vector<uint64_t> VXMSkiaModel::resolve(const VXMStrings& nids) { return *resolveShared(nids); }

std::shared_ptr<const std::vector<uint64_t>> VXMSkiaModel::resolveShared(const VXMStrings& nids) {
  if (!_master) return std::make_shared<const std::vector<uint64_t>>();
  std::shared_ptr<const std::vector<uint64_t>> list = _nids->resolve_shared(nids);
  // The document element is the drawing, never one of its objects: a
  // command wrapping, moving or filtering it would leave no svg root.
  const svgscene::Node* root = std::as_const(*_master).svg_root();
  if (!root || std::find(list->begin(), list->end(), root->nid) == list->end()) return list;
  std::vector<uint64_t> out = *list;
  std::erase(out, root->nid);
  return std::make_shared<const std::vector<uint64_t>>(std::move(out));
}

VXMStrings VXMSkiaModel::textsFor(const std::vector<uint64_t>& nids) {
  return _master ? _nids->texts_for(nids) : VXMStrings{};
}

std::string VXMSkiaModel::textFor(uint64_t nid) { return _master ? _nids->text_for(nid) : std::string(); }

// ---- defaults ------------------------------------------------------------------

void VXMSkiaModel::setCurrentShapePaintFill(const VXMOptString& fill, const VXMOptString& stroke) {
  if (auto f = trimmed_value(fill)) _curShapeFill = *f;
  if (auto s = trimmed_value(stroke)) _curShapeStroke = *s;
}

void VXMSkiaModel::setCurrentTextPaintFill(const VXMOptString& fill, const VXMOptString& stroke) {
  if (auto f = trimmed_value(fill)) _curTextFill = *f;
  if (auto s = trimmed_value(stroke)) _curTextStroke = *s;
}

void VXMSkiaModel::setCurrentShapeStrokeWidth(double width) {
  if (std::isfinite(width) && width >= 0) _curShapeStrokeWidth = width;
}

std::optional<double> VXMSkiaModel::currentShapeStrokeWidth() const { return _curShapeStrokeWidth; }

void VXMSkiaModel::setCurrentTextFontFamily(const VXMOptString& family) {
  if (family && !family->empty()) _curTextFontFamily = *family;
}

std::string VXMSkiaModel::currentTextFontFamily() const { return _curTextFontFamily; }

void VXMSkiaModel::setCurrentTextFontSize(double size) {
  if (std::isfinite(size) && size > 0) _curTextFontSize = size;
}

std::optional<double> VXMSkiaModel::currentTextFontSize() const { return _curTextFontSize; }

json VXMSkiaModel::currentPaintForFamily(const VXMOptString& family) const {
  if (family && *family == "text") return {{"fill", _curTextFill}, {"stroke", _curTextStroke}};
  return {{"fill", _curShapeFill}, {"stroke", _curShapeStroke}};
}

void VXMSkiaModel::masterSetEyedropperOptionsFill(bool fill, bool stroke, bool strokeWeight, bool opacity) {
  _edFill = fill;
  _edStroke = stroke;
  _edStrokeWeight = strokeWeight;
  _edOpacity = opacity;
}

// ---- documents -----------------------------------------------------------------

VXMOptString VXMSkiaModel::roundTripSVG(const VXMOptString& text) const {
  if (!text) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt,
                                   [&]() -> VXMOptString { return svgscene::serialize(svgscene::parse_svg(*text).root); });
}

bool VXMSkiaModel::ingestSVG(const VXMOptString& text, std::string* reason) {
  return vxm_guarded(false, [&] {
    std::unique_ptr<Scene> read;
    if (text && !text->empty()) read = std::make_unique<Scene>(svgscene::parse_svg(*text));
    const std::string why = refusal(text, read.get());
    if (!why.empty()) {
      if (reason) *reason = why;
      return false;
    }
    _doc = std::move(read);
    return true;
  });
}

std::string VXMSkiaModel::drawingRefusal(const VXMOptString& text) {
  if (!text || text->empty()) return refusal(text, nullptr);
  return vxm_guarded(std::string(), [&] {
    if (const std::string why = encoding_refusal(*text); !why.empty()) return why;
    // The scene's svg root (an element child of the document node whose tag
    // is svg), looked for without reading the text into nodes: the load reads it.
    return svgscene::has_svg_root(*text) ? std::string() : std::string("not an SVG drawing: no svg root element");
  });
}

VXMOptString VXMSkiaModel::layersJSONWithCurrentLayer(const VXMOptString& current) const {
  if (!_doc) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt,
                                   [&]() -> VXMOptString { return vxm_layers_json(*_doc, current.value_or("")); });
}

std::shared_ptr<VXMDrawingReadAhead> VXMDrawingReadAhead::start(std::string text, std::string folder) {
  auto ahead = std::make_shared<VXMDrawingReadAhead>(std::move(text), std::move(folder));
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([ahead] { ahead->run(); });
  return ahead;
}

VXMDrawingReadAhead::VXMDrawingReadAhead(std::string text, std::string folder)
    : text_(std::move(text)), folder_(std::move(folder)) {}

VXMDrawingReadAhead::~VXMDrawingReadAhead() = default;

void VXMDrawingReadAhead::run() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (claimed_) return;
    claimed_ = true;
  }
  std::shared_ptr<Scene> read;
  std::unique_ptr<NidBook> book;
  std::exception_ptr error;
  bool usable = true;
  try {
    read = read_drawing(text_, folder_);
  } catch (...) {
    error = std::current_exception();
  }
  if (read && read->svg_root()) {
    // The numbering the load does next (masterSeedUnmarkedNids), on a book of
    // the new scene's own; a failure there leaves the read to the load.
    try {
      book = std::make_unique<NidBook>(*read);
      book->seed_unmarked();
    } catch (...) {
      usable = false;
      book.reset();
      read.reset();
    }
  }
  {
    std::lock_guard<std::mutex> hold(mutex_);
    scene_ = std::move(read);
    book_ = std::move(book);
    error_ = std::move(error);
    usable_ = usable;
    done_ = true;
  }
  finished_.notify_all();
}

bool VXMDrawingReadAhead::finish() {
  run();
  std::unique_lock<std::mutex> hold(mutex_);
  finished_.wait(hold, [this] { return done_; });
  return std::exchange(usable_, false);
}

void VXMDrawingReadAhead::cancel() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (claimed_) return;
  claimed_ = true;
  done_ = true;
}

bool VXMSkiaModel::loadMasterSVG(const VXMOptString& text, std::string* reason) {
  return loadMasterSVG(text, reason, nullptr);
}

bool VXMSkiaModel::loadMasterSVG(const VXMOptString& text, std::string* reason, VXMDrawingReadAhead* ahead) {
  if (ahead && (!text || ahead->text() != *text)) {
    ahead->cancel();
    ahead = nullptr;
  }
  std::string why;
  const bool loaded = vxm_guarded(false, [&] {
    // Untouched, the drawing still saves as the text that was loaded.
    std::shared_ptr<Scene> read;
    std::unique_ptr<NidBook> book;
    // A read-ahead knows the drawing's file: its folder holds the style
    // sheets this drawing brings in, and the next reads of it too.
    const std::string folder = ahead ? ahead->folder() : _sheetFolder;
    if (ahead && ahead->finish()) {
      if (std::exception_ptr error = std::exchange(ahead->error_, nullptr)) std::rethrow_exception(error);
      read = std::move(ahead->scene_);
      book = std::move(ahead->book_);
    } else if (text) {
      read = read_drawing(*text, folder);
    }
    why = refusal(text, read.get());
    if (!why.empty()) return false;
    _sheetFolder = folder;
    installMaster(std::move(read), *text, std::move(book));
    return true;
  });
  if (!loaded) {
    if (why.empty()) why = "the drawing could not be read";
    tolvendi::ALog.log_warn("[ZiveDudid] drawing not loaded: " + why);
    if (reason) *reason = why;
  }
  return loaded;
}

bool VXMSkiaModel::hasMaster() const { return _master != nullptr; }

void VXMSkiaModel::discardMaster() { installMaster(nullptr, {}); }

VXMOptString VXMSkiaModel::serializeMaster() const {
  if (!_master) return std::nullopt;
  const Scene& scene = *_master;  // a read: the revision stays
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString { return svgscene::serialize(scene.root()); });
}

VXMOptString VXMSkiaModel::serializeMasterForSave() const {
  if (!_master) return std::nullopt;
  const Scene& scene = *_master;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const bool start = _pristine && scene.history().cursor() == 0 && !_previewTx;
    // No step was ever taken: the scene is the loaded text's reading.
    if (start && !_stepped) return _loadedText;
    std::string out;
    svgscene::write_document(scene.root(), out, kDataNidAttr);
    // Undone to the start, the scene is the loaded text's reading only
    // where the undo gave back every byte, and a history that dropped its
    // oldest steps starts after them: the loaded text answers only when the
    // scene writes as that text reads.
    if (start) {
      std::string loaded;
      if (std::shared_ptr<Scene> again = read_drawing(_loadedText, _sheetFolder))
        svgscene::write_document(again->root(), loaded, kDataNidAttr);
      if (loaded == out) return _loadedText;
    }
    return out;
  });
}

std::shared_ptr<Scene> VXMSkiaModel::masterScene() const { return _master; }

void* VXMSkiaModel::masterSceneOpaquePtr() const { return _master.get(); }

const svgscene::ChangeSet* VXMSkiaModel::masterOpenPreviewChanges() const {
  return _previewTx && _previewTx->is_open() ? &_previewTx->changes() : nullptr;
}

const VXMSceneTranslation* VXMSkiaModel::masterLastTranslation() const {
  return _lastTranslation.before != 0 && _lastTranslation.after != 0 ? &_lastTranslation : nullptr;
}

// ---- undo and dirty state ------------------------------------------------------

bool VXMSkiaModel::undo() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    if (!_master->can_undo()) return false;
    _master->undo();
    return true;
  });
}

bool VXMSkiaModel::redo() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    if (!_master->can_redo()) return false;
    _master->redo();
    return true;
  });
}

bool VXMSkiaModel::canUndo() const { return _master && _master->can_undo(); }
bool VXMSkiaModel::canRedo() const { return _master && _master->can_redo(); }
std::string VXMSkiaModel::undoLabel() const { return _master ? _master->undo_label() : std::string(); }
std::string VXMSkiaModel::redoLabel() const { return _master ? _master->redo_label() : std::string(); }
int64_t VXMSkiaModel::undoCursor() const {
  return _master ? int64_t(std::as_const(*_master).history().cursor()) : 0;
}
// The scene's revision (read through a const scene, as every query of the
// sync step reads it, so that reading never renews it).
uint64_t VXMSkiaModel::masterRevision() const { return _master ? std::as_const(*_master).revision() : 0; }

uint64_t VXMSkiaModel::masterContentRevision() const { return _master ? std::as_const(*_master).content_state() : 0; }
bool VXMSkiaModel::isDirty() const { return _master && (!_master->is_clean() || _untrackedSinceClean); }

void VXMSkiaModel::markClean() {
  if (!_master) return;
  _master->mark_clean();
  _untrackedSinceClean = false;
}

void VXMSkiaModel::forgetCleanState() {
  if (_master) _master->forget_clean();
}

void VXMSkiaModel::resetUndo() {
  if (!_master) return;
  dropPreview();
  // Cleared after edits, the history can no longer lead back to the text
  // that was loaded.
  if (std::as_const(*_master).history().cursor() > 0) _pristine = false;
  _master->clear_history();
  _untrackedSinceClean = false;
}

void VXMSkiaModel::masterSeedUnmarkedNids() {
  if (_master) vxm_guarded_void([&] { _nids->seed_unmarked(); });
}
