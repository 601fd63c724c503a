#include "palettes/styles/style_palette_model.h"

#include <algorithm>

#include "engines/core/editor_engine.h"

namespace vxm::palettes {
namespace {

constexpr const char* kStylePaletteNotWritten = "The style could not be written.";

template <class Row>
constexpr bool kStylePaletteIsChar = std::is_same_v<Row, VXMCharacterStyleRow>;

VXMCharStyleParams& stylePaletteChars(VXMCharStyleParams& p) { return p; }
VXMCharStyleParams& stylePaletteChars(VXMParaStyleParams& p) { return p.chars; }

}  // namespace

VXMStyleWriteReply VXMStyleWriteReply::from(const nlohmann::json& reply) {
  VXMStyleWriteReply r;
  if (!reply.is_object()) return r;
  r.ok = jsonFlag(reply, "ok").value_or(false);
  r.self = jsonText(reply, "self");
  r.noop = jsonFlag(reply, "noop").value_or(false);
  r.error = jsonText(reply, "error");
  return r;
}

std::string VXMStyleWriteReply::refusalText() const {
  return error ? styleRefusalDetail(*error) : std::string(kStylePaletteNotWritten);
}

template <class Row>
void VXMStyleListModel<Row>::reload(const std::shared_ptr<VXMEditorEngine>& engine, std::function<void()> done) {
  loaded = false;
  notify();
  if (!engine) {
    styles.clear();
    swatches.clear();
    languages.clear();
    loaded = true;
    notify();
    if (done) done();
    return;
  }
  std::weak_ptr<VXMStyleListModel> weak = this->shared_from_this();
  std::weak_ptr<VXMEditorEngine> weakEngine = engine;
  const std::string key = loadKey_;
  auto current = [weak, key]() -> std::shared_ptr<VXMStyleListModel> {
    auto self = weak.lock();
    return self && self->loadKey_ == key ? self : nullptr;
  };
  auto finish = [current, done](VXMResult<std::string> answer) {
    auto self = current();
    if (!self) return;
    self->languages = parseStyleLanguagesJSON(answer.ok() ? answer.value() : std::string("[]"));
    self->loaded = true;
    if (self->selectedID && std::none_of(self->styles.begin(), self->styles.end(),
                                         [&](const Row& r) { return r.id == *self->selectedID; }))
      self->selectedID.reset();
    self->notify();
    if (done) done();
  };
  auto swatchesRead = [current, weakEngine, finish](VXMResult<std::string> answer) {
    auto self = current();
    if (!self) return;
    self->swatches = parseStyleSwatchesJSON(answer.ok() ? answer.value() : std::string("[]"));
    self->notify();
    if (auto e = weakEngine.lock())
      e->js_document_languages_a(finish);
    else
      finish(VXMResult<std::string>(std::string("[]")));
  };
  auto stylesRead = [current, weakEngine, swatchesRead](VXMResult<std::string> answer) {
    auto self = current();
    if (!self) return;
    const std::string text = answer.ok() ? answer.value() : std::string("[]");
    if constexpr (kStylePaletteIsChar<Row>)
      self->styles = parseCharacterStyleRowsJSON(text);
    else
      self->styles = parseParagraphStyleRowsJSON(text);
    self->notify();
    if (auto e = weakEngine.lock())
      e->js_swatch_get_library_a(swatchesRead);
    else
      swatchesRead(VXMResult<std::string>(std::string("[]")));
  };
  if constexpr (kStylePaletteIsChar<Row>)
    engine->js_char_styles_a(stylesRead);
  else
    engine->js_para_styles_a(stylesRead);
}

template <class Row>
std::string VXMStyleListModel<Row>::appliedStyleRef(const VXMStyleCaretFacts& facts) const {
  if (!facts.isTextEditing) return "";
  return kStylePaletteIsChar<Row> ? facts.appliedCharRef : facts.appliedParaRef;
}

template <class Row>
VXMStyleRowLook VXMStyleListModel<Row>::look(const Row& row, const VXMStyleCaretFacts& facts) const {
  VXMStyleRowLook l;
  l.summary = row.summary();
  if (row.fillHex) l.chip = styleSwatchColor(*row.fillHex);
  l.warning = !row.unwritable.empty();
  l.selected = selectedID && *selectedID == row.id;
  l.applied = row.id == appliedStyleRef(facts);
  l.editable = !row.isNone;
  if constexpr (kStylePaletteIsChar<Row>) {
    l.label = row.isNone ? "[None]" : row.name;
    l.plainWeight = row.isNone;
    l.overrideMark = l.applied && facts.charHasOverride;
    l.applicable = facts.textHasSelection && !row.cssTwin().empty();
    l.dimmed = facts.textHasSelection && !l.applicable;
    l.tooltip = characterStyleRowHelp(row, facts);
  } else {
    l.label = row.isNone ? "[None]" : row.isBasic ? "[Basic Paragraph]" : row.name;
    l.plainWeight = row.isNone || row.isBasic;
    l.overrideMark = l.applied && facts.paraHasOverride;
    l.applicable = facts.isTextEditing && (!row.paragraphTwin().empty() || !row.cssTwin().empty());
    l.dimmed = facts.isTextEditing && !l.applicable;
    l.tooltip = paragraphStyleRowHelp(row, facts);
  }
  return l;
}

template <class Row>
void VXMStyleListModel<Row>::select(const Row& row, bool applicable, VXMStyleCanvas* canvas) {
  selectedID = row.id;
  notify();
  if (applicable) apply(row, canvas);
}

template <class Row>
bool VXMStyleListModel<Row>::apply(const Row& row, VXMStyleCanvas* canvas) {
  if (!canvas) return false;
  if constexpr (kStylePaletteIsChar<Row>) {
    if (!canvas->hasCharRange()) return false;
    const VXMStyleTwin twin = row.cssTwin();
    if (twin.empty()) return false;
    return canvas->applyCharStyle(twin);
  } else {
    if (!canvas->hasParagraph()) return false;
    const VXMStyleTwin para = row.paragraphTwin(), chars = row.cssTwin();
    if (para.empty() && chars.empty()) return false;
    return canvas->applyParagraphStyle(para, chars);
  }
}

template <class Row>
std::string VXMStyleListModel<Row>::firstNoneId() const {
  for (const Row& r : styles)
    if (r.isNone) return r.id;
  return "";
}

template <class Row>
typename VXMStyleListModel<Row>::Params VXMStyleListModel<Row>::startingParams(const Row* row) const {
  Params p = Params::fromRow(row);
  if (row) return p;
  if constexpr (kStylePaletteIsChar<Row>) {
    p.name = defaultCharacterStyleName(styles);
    p.basedOn = firstNoneId();
  } else {
    p.name = defaultParagraphStyleName(styles);
    auto basic = std::find_if(styles.begin(), styles.end(), [](const Row& r) { return r.isBasic; });
    p.basedOn = basic != styles.end() ? basic->id : firstNoneId();
  }
  return p;
}

template <class Row>
void VXMStyleListModel<Row>::submit(const std::shared_ptr<VXMEditorEngine>& engine, Submission submission,
                                    std::optional<std::string> editingId, std::function<VXMStyleCanvas*()> canvas,
                                    std::function<void(std::string, Params)> refused, std::function<void()> finished) {
  if (!engine) {
    if (finished) finished();
    return;
  }
  std::weak_ptr<VXMStyleListModel> weak = this->shared_from_this();
  std::weak_ptr<VXMEditorEngine> weakEngine = engine;
  auto state = std::make_shared<Submission>(std::move(submission));

  // Step three: the reply.
  auto replied = [weak, weakEngine, state, editingId, canvas, refused, finished](VXMResult<VXMJSON> answer) {
    const VXMStyleWriteReply reply = VXMStyleWriteReply::from(
        answer.ok() ? answer.value() : VXMJSON{{"ok", false}, {"error", kStylePaletteNotWritten}});
    auto self = weak.lock();
    if (!self) return;
    if (reply.ok) {
      std::optional<std::string> written = reply.self ? reply.self : editingId;
      const bool applyAfter = state->applyToSelection;
      self->reload(weakEngine.lock(), [weak, written, applyAfter, canvas, finished] {
        auto me = weak.lock();
        if (me && written) {
          me->selectedID = *written;
          me->notify();
          if (applyAfter) {
            auto it = std::find_if(me->styles.begin(), me->styles.end(), [&](const Row& r) { return r.id == *written; });
            if (it != me->styles.end()) apply(*it, canvas ? canvas() : nullptr);
          }
        }
        if (finished) finished();
      });
      return;
    }
    if (reply.noop) {
      if (finished) finished();
      return;
    }
    if (refused) refused(reply.refusalText(), state->params);
  };

  // Step two: create or edit.
  auto write = [weakEngine, state, editingId, replied] {
    auto e = weakEngine.lock();
    if (!e) return replied(VXMResult<VXMJSON>(VXMJSON{{"ok", false}, {"error", kStylePaletteNotWritten}}));
    const VXMJSON object = state->params.jsonObject();
    if constexpr (kStylePaletteIsChar<Row>) {
      if (editingId)
        e->js_char_style_edit_a(*editingId, object, replied);
      else
        e->js_char_style_create_a(object, replied);
    } else {
      if (editingId)
        e->js_para_style_edit_a(*editingId, object, replied);
      else
        e->js_para_style_create_a(object, replied);
    }
  };

  // Step one: a new colour becomes a swatch, or the fill is dropped. The
  // placeholder never reaches the engine.
  VXMCharStyleParams& chars = stylePaletteChars(state->params);
  const bool placeholder = chars.fillRef && *chars.fillRef == kStyleNewColourRef;
  if (placeholder && state->pendingFillMint) {
    const VXMPendingSwatchMint mint = *state->pendingFillMint;
    engine->js_swatch_create_a(mint.name, mint.hex, mint.cmyk, [state, write](VXMResult<std::string> made) {
      VXMCharStyleParams& c = stylePaletteChars(state->params);
      if (made.ok() && !made.value().empty())
        c.fillRef = made.value();
      else
        c.fillRef.reset();
      write();
    });
    return;
  }
  if (placeholder) chars.fillRef.reset();
  write();
}

template class VXMStyleListModel<VXMCharacterStyleRow>;
template class VXMStyleListModel<VXMParagraphStyleRow>;

}  // namespace vxm::palettes
