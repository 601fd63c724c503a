/*
 * Supplies the default answers of VXMSkiaModelCommands, the base of VXMSkiaModel, and reports
 * which of them the model still uses. A few defaults do real work by calling other operations of
 * the interface; the rest refuse with a fixed value and change nothing. The templates near the end
 * compare, at compile time, the type of a model method with that of the interface method of the
 * same name. A changed signature stops the build, and vxm_model_commands_answering_refusal turns
 * the results into a list of names.
 */
#include "models/vector/model_commands.h"

#include <type_traits>

#include <nlohmann/json.hpp>

#include "models/vector/skia_model.h"

// Builds the parts form out of selectedPanelJSONForNids, so a model that provides only the JSON
// text gets this one as well. No text gives no parts. Only the text member is filled in; a model
// with more to say in the parts has to define its own version.
std::optional<svgscene::PanelDescriptionParts> VXMSkiaModelCommands::selectedPanelPartsForNids(const VXMStrings& nids,
                                                                                              bool pathEdit) {
  VXMOptString text = selectedPanelJSONForNids(nids, pathEdit);
  // Must stay ahead of the dereference below, since reading an empty optional is undefined.
  if (!text) return std::nullopt;
  svgscene::PanelDescriptionParts parts;
  // Moved because the description can be long and the local copy isn't read again.
  parts.text = std::move(*text);
  return parts;
}

// Each call makes a new list, so the pointer is never null and comparing two pointers says nothing
// about whether the selection changed; compare the contents for that. The holder keeps a fixed
// snapshot, which a later change of selection doesn't touch.
std::shared_ptr<const VXMStrings> VXMSkiaModelCommands::masterSelectionNidsShared() {
  return std::make_shared<const VXMStrings>(masterSelectionNids());
}

// An empty optional means "the same ids as you passed", not "no targets", and lets the caller go
// on using its own list. If nids is {a, b} and the targets are {a, b}, the result is nullopt; if
// the targets are {a, c}, that list comes back. When nids isn't empty but there are no targets,
// the result is an optional holding an empty list, so test the optional and the list separately.
std::optional<VXMStrings> VXMSkiaModelCommands::masterPaintTargetNidsIfOther(const VXMStrings& nids,
                                                                            const VXMOptString& family) {
  VXMStrings targets = masterPaintTargetNids(nids, family);
  // The comparison takes order into account: {b, a} against {a, b} counts as different and is
  // returned.
  if (targets == nids) return std::nullopt;
  return targets;
}

// ---- the refusals of the operations the model does not have yet -------------

bool VXMSkiaModelCommands::masterSetTextAttr(const VXMStrings&, const VXMOptString&, const VXMOptString&, bool) {
  // The arguments are unnamed because they aren't looked at: an empty list, a null attribute and a
  // good request all get the same false. The other bool refusals work the same way.
  return false;
}
bool VXMSkiaModelCommands::masterSetTextAttrNum(const VXMStrings&, const VXMOptString&, double, bool) {
  return false;
}
bool VXMSkiaModelCommands::masterSetTextChar(const VXMStrings&, const nlohmann::json&) { return false; }
bool VXMSkiaModelCommands::masterSetTextPara(const VXMStrings&, const nlohmann::json&) { return false; }
bool VXMSkiaModelCommands::masterSetTextParaAlign(const VXMStrings&, const VXMOptString&) { return false; }
bool VXMSkiaModelCommands::masterResetTextTracking(const VXMStrings&) { return false; }
bool VXMSkiaModelCommands::masterSetTextCase(const VXMStrings&, const VXMOptString&) { return false; }
// Zero here means there is no size to report. A caller that divides by the font size has to test
// for it first.
double VXMSkiaModelCommands::masterFirstTextFontSize(const VXMStrings&) { return 0; }
// The nullptr becomes a JSON null, not an empty object. Calling value() on a null throws in
// nlohmann::json, so callers check is_null() before they read a key.
nlohmann::json VXMSkiaModelCommands::masterTextAttrs(const VXMStrings&) { return nullptr; }
// Unlike masterTextAttrs this gives an empty object, on which find() and value() with a default
// work without a null check.
nlohmann::json VXMSkiaModelCommands::masterTextCharReport(const VXMStrings&) { return nlohmann::json::object(); }
bool VXMSkiaModelCommands::masterSelectionIsAreaText(const VXMStrings&) { return false; }
bool VXMSkiaModelCommands::masterSetTextAttrPreview(const VXMStrings&, const VXMOptString&, const VXMOptString&, bool) {
  return false;
}
// Has nothing to undo, because masterSetTextAttrPreview above refuses and so leaves no preview
// behind. A model that takes over one of the two needs the other too.
void VXMSkiaModelCommands::masterClearTextPreview() {}

bool VXMSkiaModelCommands::masterZOrder(const VXMStrings&, const VXMOptString&) { return false; }
bool VXMSkiaModelCommands::masterReorder(const VXMStrings&, bool, int64_t) { return false; }
bool VXMSkiaModelCommands::masterReorderElementId(const VXMOptString&, bool, int64_t) { return false; }
bool VXMSkiaModelCommands::masterDistribute(const VXMStrings&, const VXMOptString&) { return false; }
// Operations that return ids refuse with an empty list. A caller that makes the result its new
// selection should check for empty first, or a refusal will deselect everything.
VXMStrings VXMSkiaModelCommands::masterSymbolCreate(const VXMStrings&) { return {}; }
bool VXMSkiaModelCommands::masterSymbolDelete(const VXMOptString&) { return false; }
VXMOptString VXMSkiaModelCommands::masterSymbolDuplicate(const VXMOptString&, const VXMOptString&) {
  return std::nullopt;
}
bool VXMSkiaModelCommands::masterSymbolRename(const VXMOptString&, const VXMOptString&) { return false; }
VXMStrings VXMSkiaModelCommands::masterBreakLinkToSymbol(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterPlaceLibrarySymbol(const VXMOptString&, const VXMOptString&,
                                                          const VXMOptString&, double, double, double,
                                                          const VXMOptString&) {
  return {};
}
void VXMSkiaModelCommands::setActiveBrushJSON(const VXMOptString&) {}
VXMOptString VXMSkiaModelCommands::masterDefineBrushJSON(const VXMStrings&) { return std::nullopt; }
VXMOptString VXMSkiaModelCommands::masterDefineHatchJSON(const VXMStrings&) { return std::nullopt; }
// The optional allows two different answers, which the plain lists can't give: nullopt for the
// refusal, and an engaged but empty list for an operation that ran and has no ids to return. Keep
// nullopt here so the two aren't mixed up.
std::optional<VXMStrings> VXMSkiaModelCommands::masterApplyBrushToSelection(const VXMStrings&, const VXMOptString&) {
  return std::nullopt;
}
std::optional<VXMStrings> VXMSkiaModelCommands::masterUpdateBrushOnSelection(const VXMStrings&, const VXMOptString&) {
  return std::nullopt;
}
std::optional<VXMStrings> VXMSkiaModelCommands::masterRemoveBrushFromSelection(const VXMStrings&) {
  return std::nullopt;
}
std::optional<VXMStrings> VXMSkiaModelCommands::masterApplyHatchToSelection(const VXMStrings&, const VXMOptString&) {
  return std::nullopt;
}
std::optional<VXMStrings> VXMSkiaModelCommands::masterRemoveHatchFromSelection(const VXMStrings&) {
  return std::nullopt;
}
VXMOptString VXMSkiaModelCommands::masterHatchDefForSelection(const VXMStrings&) { return std::nullopt; }
// This is JSON text, not a json value: an empty array, so a caller that parses it gets something
// it can loop over zero times.
std::string VXMSkiaModelCommands::masterSwatchGetLibrary() { return "[]"; }
// The list passed in isn't stored, and masterSwatchGetLibrary goes on answering "[]" afterwards.
// The false is the only sign of that, so a caller must not take the library as saved without
// looking at it.
bool VXMSkiaModelCommands::masterSwatchSetLibrary(const VXMOptString&, bool) { return false; }
std::string VXMSkiaModelCommands::masterSwatchGetTombs() { return "[]"; }
bool VXMSkiaModelCommands::masterSwatchSetTombs(const VXMOptString&) { return false; }
bool VXMSkiaModelCommands::masterSwatchApply(const VXMStrings&, const VXMOptString&, const VXMOptString&,
                                             const VXMOptString&) {
  return false;
}
// Refuses with 0, which can't be told apart from a run that found nothing to update. Where the
// difference matters, look the name up in vxm_model_commands_answering_refusal.
int64_t VXMSkiaModelCommands::masterSwatchUpdate(const VXMOptString&, const VXMOptString&, bool) { return 0; }
bool VXMSkiaModelCommands::masterSwatchDeleteRefs(const VXMOptString&) { return false; }
nlohmann::json VXMSkiaModelCommands::masterSwatchUsage() { return nlohmann::json::object(); }
int64_t VXMSkiaModelCommands::masterSwatchAutocreate() { return 0; }
bool VXMSkiaModelCommands::masterSetBlur(const VXMStrings&, double) { return false; }

VXMStrings VXMSkiaModelCommands::masterResetBoundingBox(const VXMStrings&) { return {}; }
// Answers in step with masterResetBoundingBox, which returns no ids. The same holds for the other
// "can" queries and their actions, such as masterCanOutlineStroke with masterOutlineStroke: a
// model that overrides the action but not the query would still report it as unavailable.
bool VXMSkiaModelCommands::masterCanResetBoundingBox(const VXMStrings&) { return false; }
VXMStrings VXMSkiaModelCommands::masterExpandSelection(const VXMStrings&, bool) { return {}; }
VXMStrings VXMSkiaModelCommands::masterCreateOutlines(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterConvertToPath(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterJoinPaths(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterCompoundMake(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterCompoundRelease(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterClipMake(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterClipRelease(const VXMStrings&) { return {}; }
// The answers go out through pointers, and either may be null when the caller wants just the other
// one.
void VXMSkiaModelCommands::masterClipCaps(const VXMStrings&, bool* make, bool* release) {
  // Written even though the operation is refused, because the caller's variable may be
  // uninitialised and would otherwise be read as it stands.
  if (make) *make = false;
  if (release) *release = false;
}
VXMStrings VXMSkiaModelCommands::masterPathfinder(const VXMStrings&, const VXMOptString&) { return {}; }
nlohmann::json VXMSkiaModelCommands::masterPathfinderOperands() { return nullptr; }
bool VXMSkiaModelCommands::masterCanOutlineStroke(const VXMStrings&) { return false; }
VXMStrings VXMSkiaModelCommands::masterOutlineStroke(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterOffsetPath(const VXMStrings&, double, const VXMOptString&) { return {}; }
bool VXMSkiaModelCommands::masterSmoothPaths(const VXMStrings&) { return false; }
VXMStrings VXMSkiaModelCommands::masterPathfinderEx(const VXMStrings&, const VXMOptString&) { return {}; }
bool VXMSkiaModelCommands::masterAddAnchorPoints(const VXMStrings&) { return false; }
VXMStrings VXMSkiaModelCommands::masterSubdividePaths(const VXMStrings&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterRoughen(const VXMStrings&, double, double, uint32_t) { return {}; }
VXMStrings VXMSkiaModelCommands::masterTrimPath(const VXMStrings&, double, double, bool) { return {}; }
VXMStrings VXMSkiaModelCommands::masterHatchFill(const VXMStrings&, double, double, double) { return {}; }
VXMStrings VXMSkiaModelCommands::masterPatternAlongPath(const VXMStrings&, int32_t, double, double, double, int32_t) {
  return {};
}
VXMStrings VXMSkiaModelCommands::masterBlendMake(const VXMStrings&, int64_t) { return {}; }
VXMStrings VXMSkiaModelCommands::masterBlendSetSteps(const VXMStrings&, int64_t) { return {}; }
VXMStrings VXMSkiaModelCommands::masterBlendRelease(const VXMStrings&) { return {}; }
// Null, whereas masterBlendColorsCaps in model_colors.cpp gives an object with three false entries
// when it can't blend. The names are close but the two are separate operations, and code that
// reads one can't be reused for the other without a null check.
nlohmann::json VXMSkiaModelCommands::masterBlendCaps(const VXMStrings&) { return nullptr; }
VXMStrings VXMSkiaModelCommands::masterExpandAppearance(const VXMStrings&) { return {}; }
bool VXMSkiaModelCommands::masterCanExpandAppearance(const VXMStrings&) { return false; }
VXMStrings VXMSkiaModelCommands::masterCropMarksMake(const VXMStrings&) { return {}; }
bool VXMSkiaModelCommands::masterCropMarksRelease() { return false; }
nlohmann::json VXMSkiaModelCommands::masterCropMarksCaps(const VXMStrings&) { return nullptr; }
// Null rather than a set of default options, so a caller can't mistake the refusal for settings it
// could edit and hand back to masterSetTextOnPathOptions.
nlohmann::json VXMSkiaModelCommands::masterTextOnPathOptions(const VXMStrings&) { return nullptr; }
bool VXMSkiaModelCommands::masterSetTextOnPathOptions(const VXMStrings&, const nlohmann::json&) { return false; }
bool VXMSkiaModelCommands::masterFlattenTransparency(const VXMStrings&, const VXMOptString&) { return false; }
bool VXMSkiaModelCommands::masterCanFlattenTransparency(const VXMStrings&) { return false; }
std::string VXMSkiaModelCommands::masterMeshSeedFill(const VXMStrings&) { return ""; }
VXMStrings VXMSkiaModelCommands::masterGroup(const VXMStrings&, const VXMOptString&) { return {}; }
VXMStrings VXMSkiaModelCommands::masterUngroup(const VXMStrings&) { return {}; }

VXMOptString VXMSkiaModelCommands::masterPencilStroke(const std::vector<VXMPoint>&,
                                                      const std::optional<std::vector<double>>&, const VXMOptString&,
                                                      double) {
  // No id, since no path was made. The stroke's points aren't kept either, so a caller that wants
  // to retry has to hold on to them.
  return std::nullopt;
}
VXMOptString VXMSkiaModelCommands::masterCreatePath(const VXMOptString&, const VXMOptString&, bool) {
  return std::nullopt;
}
VXMOptString VXMSkiaModelCommands::masterTextPencilStroke(const VXMOptString&, const VXMOptString&,
                                                          const VXMStrings&, const std::vector<double>&,
                                                          const VXMStrings&, const VXMOptString&, double, double,
                                                          const VXMOptString&, const VXMOptString&) {
  return std::nullopt;
}

bool VXMSkiaModelCommands::masterSetColorPreview(const VXMStrings&, const VXMOptString&, const VXMOptString&) {
  return false;
}
// Counterpart of masterSetColorPreview, which refuses and leaves nothing to clear. Callers may
// call it without knowing whether a preview was accepted.
void VXMSkiaModelCommands::masterClearColorPreview() {}
bool VXMSkiaModelCommands::masterSetGradient(const VXMStrings&, const VXMOptString&, const VXMOptString&, double,
                                             const VXMOptString&, const nlohmann::json&, const nlohmann::json&) {
  return false;
}
bool VXMSkiaModelCommands::masterSetGradientPreview(const VXMStrings&, const VXMOptString&, const VXMOptString&,
                                                    double, const VXMOptString&, const nlohmann::json&,
                                                    const nlohmann::json&) {
  return false;
}
// masterSetGradientPreview accepts nothing, so there is nothing to commit and the result is 0.
// Preview, commit and clear form one sequence; a model should take over all three together, since
// a commit left at this default would drop a preview the model had accepted.
int64_t VXMSkiaModelCommands::masterCommitGradientPreview(const VXMOptString&) { return 0; }
void VXMSkiaModelCommands::masterClearGradientPreview() {}
// Null, not an empty object, so test is_null() before reading stops or other keys.
nlohmann::json VXMSkiaModelCommands::masterGetGradient(const VXMStrings&, const VXMOptString&) { return nullptr; }
bool VXMSkiaModelCommands::masterSetPattern(const VXMStrings&, const VXMOptString&, const VXMOptString&,
                                            const VXMOptString&, const VXMOptString&, double, const VXMOptString&,
                                            double, double) {
  return false;
}
bool VXMSkiaModelCommands::masterSetPatternChildren(const std::vector<VXMStrings>&, const VXMStrings&,
                                                    const VXMOptString&, double, double, const VXMOptString&) {
  return false;
}
bool VXMSkiaModelCommands::masterApplyMesh(const VXMStrings&, const VXMOptString&, int64_t, int64_t,
                                           const nlohmann::json&) {
  return false;
}
// Matches masterApplyMesh, which refuses: no mesh is set through this interface, and null reports
// none.
nlohmann::json VXMSkiaModelCommands::masterGetMesh(const VXMStrings&, const VXMOptString&) { return nullptr; }
bool VXMSkiaModelCommands::masterSetMeshCorner(const VXMStrings&, const VXMOptString&, int64_t, int64_t,
                                               const VXMOptString&) {
  return false;
}
bool VXMSkiaModelCommands::masterSetMarker(const VXMStrings&, const VXMOptString&, const VXMOptString&, double) {
  return false;
}
bool VXMSkiaModelCommands::masterSetMarkerScale(const VXMStrings&, double) { return false; }
bool VXMSkiaModelCommands::masterSetNonScalingStroke(const VXMStrings&, bool) { return false; }

// ---- compile-time check: the model implements or inherits, never hides -------

namespace {

// Declared without a body on purpose: only the specialization below can be used, so passing
// something that isn't a pointer to member fails to compile.
template <class T>
struct MemberOf;
// Splits a pointer to member into its class and its function type. For bool
// (VXMSkiaModel::*)(const VXMStrings&, double), Class is VXMSkiaModel and Function is bool(const
// VXMStrings&, double). A const or noexcept on the method is part of Function, so a difference
// there counts as a different signature.
template <class C, class F>
struct MemberOf<F C::*> {
  using Class = C;
  using Function = F;
};

// Rests on a language rule: the type of &VXMSkiaModel::name carries the class that declares the
// method, not the class written before the colons. If the model doesn't declare masterSetBlur, the
// pointer's class is VXMSkiaModelCommands and the result is true; once the model declares it, the
// class is VXMSkiaModel and the result is false.
template <auto ModelMember, auto InterfaceMember>
constexpr bool inherited() {
  using M = MemberOf<decltype(ModelMember)>;
  using I = MemberOf<decltype(InterfaceMember)>;
  // Without this check, a model method taking float where the interface has double would count as
  // implemented, because its class is VXMSkiaModel, while calls through the interface would still
  // reach the refusal.
  static_assert(std::is_same_v<typename M::Function, typename I::Function>,
                "a VXMSkiaModel method hides an operation of VXMSkiaModelCommands: give it the signature "
                "declared in model_commands.h");
  return std::is_same_v<typename M::Class, VXMSkiaModelCommands>;
}

}  // namespace

// A class is abstract while a pure virtual method has no definition in it or its bases. Checking
// here stops the build with a readable message even if nothing in this translation unit creates a
// model.
static_assert(!std::is_abstract_v<VXMSkiaModel>, "VXMSkiaModel must implement every operation it is required to");

// Makes one table row from one name: #name gives the text, and the same token gives both pointers,
// so the reported name can't drift from the method checked. The name must stand for a single
// function in the model. An overloaded one leaves the template argument ambiguous and needs a row
// written out by hand with a cast.
#define VXM_MODEL_OPERATION(name) {#name, inherited<&VXMSkiaModel::name, &VXMSkiaModelCommands::name>()}

// Returns the names of the operations in the table that are flagged as inherited, in table order,
// or an empty list when none is. The working defaults at the top, such as
// masterSelectionNidsShared, have no row because inheriting them isn't a refusal. A method that
// the model declares itself but that returns false isn't listed either: the flag looks at where a
// method is declared, not at what it answers.
VXMStrings vxm_model_commands_answering_refusal() {
  struct Entry {
    const char* name;
    bool refused;
  };
  // Being constexpr, the table is worked out by the compiler, signature checks included, and costs
  // nothing at run time. Nothing ties its rows to the definitions above: a new refusal needs its
  // own row here, or it gets neither the signature check nor a place in the result. Rows follow
  // the order of the definitions, which makes a gap easier to spot.
  static constexpr Entry kOperations[] = {
      VXM_MODEL_OPERATION(masterSetTextAttr),
      VXM_MODEL_OPERATION(masterSetTextAttrNum),
      VXM_MODEL_OPERATION(masterSetTextChar),
      VXM_MODEL_OPERATION(masterSetTextPara),
      VXM_MODEL_OPERATION(masterSetTextParaAlign),
      VXM_MODEL_OPERATION(masterResetTextTracking),
      VXM_MODEL_OPERATION(masterSetTextCase),
      VXM_MODEL_OPERATION(masterFirstTextFontSize),
      VXM_MODEL_OPERATION(masterTextAttrs),
      VXM_MODEL_OPERATION(masterTextCharReport),
      VXM_MODEL_OPERATION(masterSelectionIsAreaText),
      VXM_MODEL_OPERATION(masterSetTextAttrPreview),
      VXM_MODEL_OPERATION(masterClearTextPreview),
      VXM_MODEL_OPERATION(masterZOrder),
      VXM_MODEL_OPERATION(masterReorder),
      VXM_MODEL_OPERATION(masterReorderElementId),
      VXM_MODEL_OPERATION(masterDistribute),
      VXM_MODEL_OPERATION(masterSymbolCreate),
      VXM_MODEL_OPERATION(masterSymbolDelete),
      VXM_MODEL_OPERATION(masterSymbolDuplicate),
      VXM_MODEL_OPERATION(masterSymbolRename),
      VXM_MODEL_OPERATION(masterBreakLinkToSymbol),
      VXM_MODEL_OPERATION(masterPlaceLibrarySymbol),
      VXM_MODEL_OPERATION(setActiveBrushJSON),
      VXM_MODEL_OPERATION(masterDefineBrushJSON),
      VXM_MODEL_OPERATION(masterDefineHatchJSON),
      VXM_MODEL_OPERATION(masterApplyBrushToSelection),
      VXM_MODEL_OPERATION(masterUpdateBrushOnSelection),
      VXM_MODEL_OPERATION(masterRemoveBrushFromSelection),
      VXM_MODEL_OPERATION(masterApplyHatchToSelection),
      VXM_MODEL_OPERATION(masterRemoveHatchFromSelection),
      VXM_MODEL_OPERATION(masterHatchDefForSelection),
      VXM_MODEL_OPERATION(masterSwatchGetLibrary),
      // The model also has a one-argument form of this one; the cast picks the interface's.
      {"masterSwatchSetLibrary",
       inherited<static_cast<bool (VXMSkiaModel::*)(const VXMOptString&, bool)>(&VXMSkiaModel::masterSwatchSetLibrary),
                 &VXMSkiaModelCommands::masterSwatchSetLibrary>()},
      VXM_MODEL_OPERATION(masterSwatchGetTombs),
      VXM_MODEL_OPERATION(masterSwatchSetTombs),
      VXM_MODEL_OPERATION(masterSwatchApply),
      VXM_MODEL_OPERATION(masterSwatchUpdate),
      VXM_MODEL_OPERATION(masterSwatchDeleteRefs),
      VXM_MODEL_OPERATION(masterSwatchUsage),
      VXM_MODEL_OPERATION(masterSwatchAutocreate),
      VXM_MODEL_OPERATION(masterSetBlur),
      VXM_MODEL_OPERATION(masterResetBoundingBox),
      VXM_MODEL_OPERATION(masterCanResetBoundingBox),
      VXM_MODEL_OPERATION(masterExpandSelection),
      VXM_MODEL_OPERATION(masterCreateOutlines),
      VXM_MODEL_OPERATION(masterConvertToPath),
      VXM_MODEL_OPERATION(masterJoinPaths),
      VXM_MODEL_OPERATION(masterCompoundMake),
      VXM_MODEL_OPERATION(masterCompoundRelease),
      VXM_MODEL_OPERATION(masterClipMake),
      VXM_MODEL_OPERATION(masterClipRelease),
      VXM_MODEL_OPERATION(masterClipCaps),
      VXM_MODEL_OPERATION(masterPathfinder),
      VXM_MODEL_OPERATION(masterPathfinderOperands),
      VXM_MODEL_OPERATION(masterCanOutlineStroke),
      VXM_MODEL_OPERATION(masterOutlineStroke),
      VXM_MODEL_OPERATION(masterOffsetPath),
      VXM_MODEL_OPERATION(masterSmoothPaths),
      VXM_MODEL_OPERATION(masterPathfinderEx),
      VXM_MODEL_OPERATION(masterAddAnchorPoints),
      VXM_MODEL_OPERATION(masterSubdividePaths),
      VXM_MODEL_OPERATION(masterRoughen),
      VXM_MODEL_OPERATION(masterTrimPath),
      VXM_MODEL_OPERATION(masterHatchFill),
      VXM_MODEL_OPERATION(masterPatternAlongPath),
      VXM_MODEL_OPERATION(masterBlendMake),
      VXM_MODEL_OPERATION(masterBlendSetSteps),
      VXM_MODEL_OPERATION(masterBlendRelease),
      VXM_MODEL_OPERATION(masterBlendCaps),
      VXM_MODEL_OPERATION(masterExpandAppearance),
      VXM_MODEL_OPERATION(masterCanExpandAppearance),
      VXM_MODEL_OPERATION(masterCropMarksMake),
      VXM_MODEL_OPERATION(masterCropMarksRelease),
      VXM_MODEL_OPERATION(masterCropMarksCaps),
      VXM_MODEL_OPERATION(masterTextOnPathOptions),
      VXM_MODEL_OPERATION(masterSetTextOnPathOptions),
      VXM_MODEL_OPERATION(masterFlattenTransparency),
      VXM_MODEL_OPERATION(masterCanFlattenTransparency),
      VXM_MODEL_OPERATION(masterMeshSeedFill),
      VXM_MODEL_OPERATION(masterGroup),
      VXM_MODEL_OPERATION(masterUngroup),
      VXM_MODEL_OPERATION(masterPencilStroke),
      VXM_MODEL_OPERATION(masterCreatePath),
      VXM_MODEL_OPERATION(masterTextPencilStroke),
      VXM_MODEL_OPERATION(masterSetColorPreview),
      VXM_MODEL_OPERATION(masterClearColorPreview),
      VXM_MODEL_OPERATION(masterSetGradient),
      VXM_MODEL_OPERATION(masterSetGradientPreview),
      VXM_MODEL_OPERATION(masterCommitGradientPreview),
      VXM_MODEL_OPERATION(masterClearGradientPreview),
      VXM_MODEL_OPERATION(masterGetGradient),
      VXM_MODEL_OPERATION(masterSetPattern),
      VXM_MODEL_OPERATION(masterSetPatternChildren),
      VXM_MODEL_OPERATION(masterApplyMesh),
      VXM_MODEL_OPERATION(masterGetMesh),
      VXM_MODEL_OPERATION(masterSetMeshCorner),
      VXM_MODEL_OPERATION(masterSetMarker),
      VXM_MODEL_OPERATION(masterSetMarkerScale),
      VXM_MODEL_OPERATION(masterSetNonScalingStroke),
  };
  // Copies the names into strings the caller owns. The flags are fixed at compile time, so
  // repeated calls give the same list and one call is enough.
  VXMStrings out;
  for (const Entry& e : kOperations)
    if (e.refused) out.emplace_back(e.name);
  return out;
}
