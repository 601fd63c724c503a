// The note and markup edit tools: a sound annotation from an audio file,
// the drawing markups of a page and their restyle, a page object moved in
// the paint order, and a page object painted. Each accepted change is one
// labelled step of the model.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "platform/core/files.h"
#include "services/mcp/args.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace markup_tools {

// The largest audio file add_sound_annotation reads.
constexpr std::uint64_t kMaxAudioBytes = std::uint64_t(1) << 30;

// An empty list gives "[]"; restyleMarkup handles empty lists before it gets here, because there
// they mean "no fill" and "solid".
std::string listText(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + formatDouble(values[i]);
  return out + "]";
}

// Every check comes before addSoundAtPageIndex, the one call here that attaches anything, so the
// earlier errors leave the document untouched.
std::string addSound(const json& args, VXMMCPServer& server, VXMPdfModel& m) {
  const auto page = intArg(args, "page");
  if (!page) throw ToolError("add_sound_annotation requires a 0-based `page`.");
  requirePage(*page, m.pageCount());
  const std::string path =
      expandTilde(nonEmptyStringArg(args, "audio_path", "add_sound_annotation requires `audio_path` (an audio file)."));
  // The resolved path is the one read and decoded, while the messages keep the path as the caller
  // wrote it, with ~ expanded.
  const std::string source = server.readablePath(path, "audio_path").string();
  const std::string cannotRead = "Cannot read " + path + ". " + kSandboxReachable;
  // Only a regular file is opened: a folder, a FIFO or a device is refused.
  std::error_code ec;
  // Only success or failure of this read is used, and the bytes are dropped: the decoder below is
  // given the path and not the data.
  if (!platform::read_regular_file(source, kMaxAudioBytes, ec)) throw ToolError(cannotRead);
  std::optional<DecodedAudio> audio;
  // The block fills a local by reference and the result is read on the next line, so
  // runOnMainQueue must not return before the block has run. With no decoder set, audio stays
  // empty and the call ends in the error below.
  if (server.decodeAudio) runOnMainQueue([&] { audio = server.decodeAudio(source); });
  if (!audio || audio->pcm.empty())
    throw ToolError(std::filesystem::path(path).filename().string() +
                    " could not be decoded as audio (AVFoundation refused it, or it is empty). Nothing was attached.");
  double x = doubleArg(args, "x").value_or(72), y = doubleArg(args, "y").value_or(72);
  // A rectangle takes precedence over x and y, and only its lower corner is used. Taking the
  // minimum handles negative sizes: x 100 with width -30 gives 70.
  if (const auto rect = rectArgument(args)) {
    x = std::min(rect->x, rect->x + rect->width);
    y = std::min(rect->y, rect->y + rect->height);
  }
  const std::int64_t objNum =
      m.addSoundAtPageIndex(*page, x, y, audio->pcm, audio->rate, audio->channels, 16, true);
  // Object numbers start at 1, so anything lower means that nothing was attached.
  if (objNum < 1)
    throw ToolError("The sound annotation was refused (bad point, or a page added this session — save and reopen). "
                    "Nothing was attached.");
  // Bytes per frame at 16 bits a sample: two channels make 32 bits, so 4 bytes. Zero channels
  // would give 0, and the fallback to 1 keeps the division below defined.
  const std::int64_t frameBits = audio->channels * 16;
  const std::int64_t frame = frameBits < 8 ? 1 : frameBits / 8;
  // For example, 176400 bytes of stereo at 44100 Hz are 44100 frames, hence 1.0 s. The lower bound
  // on the rate avoids dividing by zero.
  const double seconds = double(audio->pcm.size()) / double(frame) / std::max(audio->rate, 1.0);
  char text[400];
  std::snprintf(text, sizeof text,
                "Attached sound annotation #%lld on page %lld at [%.0f, %.0f]: %.1f s, %.0f Hz, %lld channel(s), "
                "16-bit PCM (%zu bytes) — one \"Record Sound\" step.",
                static_cast<long long>(objNum), static_cast<long long>(*page), x, y, seconds, audio->rate,
                static_cast<long long>(audio->channels), audio->pcm.size());
  return text;
}

std::string listMarkups(const json& args, VXMPdfModel& m) {
  return m.markupsJSONForPageIndex(requiredPageArg(args, m, "list_markups requires a 0-based `page`."));
}

// The object numbers of the page's drawing markups, taken from the same JSON that list_markups
// returns. Parsing runs without exceptions, so malformed text yields an empty list, and entries
// without an integer objNum are passed over.
std::vector<std::int64_t> markupObjectNumbers(VXMPdfModel& m, std::int64_t page) {
  std::vector<std::int64_t> numbers;
  const json list = json::parse(m.markupsJSONForPageIndex(page), nullptr, false);
  if (!list.is_array()) return numbers;
  for (const json& entry : list)
    if (entry.is_object())
      if (const auto n = intArg(entry, "objNum")) numbers.push_back(*n);
  return numbers;
}

// A missing colour stays missing and does not become an empty list, since restyleMarkup reads an
// empty list as a request of its own. A colour that is present always gives exactly three
// components.
std::optional<std::vector<double>> colorList(const std::optional<Color>& c) {
  if (!c) return std::nullopt;
  return std::vector<double>{c->r, c->g, c->b};
}

// Each property is optional, and one that is not given reaches the model as nullopt, distinct from
// a given value of zero or an empty list. The object number then decides which of two model calls
// does the work.
std::string restyleMarkup(const json& args, VXMPdfModel& m) {
  const auto page = intArg(args, "page");
  auto objNum = intArg(args, "annotation");
  // `objNum`, the key used in the markup list, is accepted as a second spelling; `annotation` wins
  // when both are given.
  if (!objNum) objNum = intArg(args, "objNum");
  if (!page || !objNum)
    throw ToolError("restyle_markup requires `page` and the markup's `annotation` object number (see list_markups).");
  requirePage(*page, m.pageCount());
  const std::optional<std::vector<double>> stroke = colorList(optionalColorArgument(args, "stroke"));
  // Three states: no array leaves fill unset, an empty array becomes an empty list (reported as
  // "no fill"), and a colour becomes its three components.
  std::optional<std::vector<double>> fill;
  if (const auto it = args.find("fill"); it != args.end() && it->is_array())
    fill = it->empty() ? std::vector<double>{} : colorList(optionalColorArgument(args, "fill")).value_or(std::vector<double>{});
  std::optional<double> width = doubleArg(args, "width");
  // Out-of-range numbers are pulled to the nearest bound and not refused: width -2 becomes 0,
  // opacity 1.5 becomes 1.
  if (width) width = std::max(0.0, *width);
  std::optional<double> opacity = doubleArg(args, "opacity");
  if (opacity) opacity = std::clamp(*opacity, 0.0, 1.0);
  std::optional<std::vector<double>> dash;
  if (const auto it = args.find("dash"); it != args.end() && it->is_array()) {
    // The optional is set before any number is added, so that an empty array counts as a change,
    // to a solid line. Entries that are not numbers are skipped: [3, "a", 2] gives 3, 2.
    dash.emplace();
    for (const json& v : *it)
      if (v.is_number()) dash->push_back(v.get<double>());
  }
  // This tests whether the optionals are set, not what they hold, so an empty `fill` or `dash`
  // alone is enough to go on.
  if (!stroke && !fill && !width && !opacity && !dash)
    throw ToolError("restyle_markup needs at least one of `stroke`, `fill`, `width`, `opacity`, `dash` — nothing to "
                    "change otherwise.");
  const std::vector<std::int64_t> drawing = markupObjectNumbers(m, *page);
  std::string refusal;
  bool done = false;
  // A number in the page's drawing list takes the full restyle. Any other number is tried as a
  // text markup, but only if stroke is the sole change, because that model call takes nothing but
  // a colour.
  if (std::find(drawing.begin(), drawing.end(), *objNum) != drawing.end()) {
    done = m.restyleMarkupOnPageIndex(*page, *objNum, stroke, fill, width, opacity, dash, &refusal);
  } else if (stroke && !fill && !width && !opacity && !dash) {
    // Indexing 0 to 2 is within bounds because a stroke that is set came from colorList.
    done = m.restyleTextMarkupOnPageIndex(*page, *objNum, (*stroke)[0], (*stroke)[1], (*stroke)[2], &refusal);
  } else {
    throw ToolError("#" + std::to_string(*objNum) + " is not a drawing markup on page " + std::to_string(*page) +
                    "; a text markup takes only `stroke` (its colour). See list_markups / list_annotations.");
  }
  if (!done)
    throw ToolError("The restyle was refused: " + (refusal.empty() ? std::string("unknown markup") : refusal) +
                    ". The document is unchanged (markups read from disk keep their original appearance).");
  // The reply reports the values after clamping, which are the ones handed to the model, and not
  // the raw arguments.
  std::vector<std::string> changes;
  if (stroke) changes.push_back("stroke " + listText(*stroke));
  if (fill) changes.push_back(fill->empty() ? "no fill" : "fill " + listText(*fill));
  if (width) changes.push_back("width " + formatDouble(*width) + " pt");
  if (opacity) changes.push_back("opacity " + formatDouble(*opacity));
  if (dash) changes.push_back(dash->empty() ? "solid" : "dash " + listText(*dash));
  std::string joined;
  for (const std::string& c : changes) joined += (joined.empty() ? "" : ", ") + c;
  return "Restyled markup #" + std::to_string(*objNum) + " on page " + std::to_string(*page) + ": " + joined +
         " — one labelled step.";
}

// The object the Object tool picks at a page-local point; none without a
// layout or a hit with an id.
std::optional<VXMPdfObjectInfo> pickAt(VXMPdfModel& m, std::int64_t page, double x, double y, bool* noLayout) {
  // The model picks in world coordinates, so the page's origin is added to the local point: (10,
  // 20) on a page with origin (0, 800) is looked up at (10, 820).
  const auto origin = pageOrigin(m, page);
  if (!origin) {
    *noLayout = true;
    // The flag lets a caller tell a page without layout from a point with nothing under it, as
    // both return nullopt. It is only ever set, so the caller must start it at false.
    return std::nullopt;
  }
  auto hit = m.objectAtWorldX(x + origin->first, y + origin->second);
  // Callers address the object by its oid, so a hit without one is of no use to them.
  if (!hit || hit->oid.empty()) return std::nullopt;
  return hit;
}

std::string kindOf(const VXMPdfObjectInfo& hit) { return hit.kind.empty() ? "object" : hit.kind; }

std::string arrange(const json& args, VXMPdfModel& m) {
  const auto object = args.find("object");
  // A reference to either the nested object or the arguments themselves, so comparing addresses on
  // the next lines tells which form was used. In the nested form the page may still stand outside:
  // {"page": 2, "object": {"x": 5, "y": 9}} works.
  const json& where = object != args.end() && object->is_object() ? *object : args;
  std::optional<std::int64_t> page = intArg(where, "page");
  if (!page && &where != &args) page = intArg(args, "page");
  const auto x = doubleArg(where, "x"), y = doubleArg(where, "y");
  if (!page || !x || !y)
    throw ToolError("arrange requires the object as `page` + page-local `x`,`y` of a point on it (or `object`: "
                    "{page,x,y}).");
  requirePage(*page, m.pageCount());
  // Lower-cased once, so "Front" is accepted and the model is given the same spelling that the
  // table is matched against.
  const std::string to = asciiLowered(stringArg(args, "to").value_or(""));
  static const std::pair<const char*, const char*> kLabels[] = {
      {"front", "Bring to Front"}, {"forward", "Bring Forward"}, {"backward", "Send Backward"}, {"back", "Send to Back"}};
  const char* label = nullptr;
  for (const auto& [direction, text] : kLabels)
    if (to == direction) label = text;
  if (!label) throw ToolError("arrange `to` is front | back | forward | backward.");
  const std::string at = "[" + formatDouble(*x) + ", " + formatDouble(*y) + "]";
  const std::string pageText = std::to_string(*page);
  bool noLayout = false;
  const auto hit = pickAt(m, *page, *x, *y, &noLayout);
  if (noLayout) throw ToolError("page " + pageText + " has no layout.");
  // The pick works in world space, where a point outside this page's bounds can land on another
  // page's object; such a hit is refused, since the reorder below names this page.
  if (!hit || hit->page != *page)
    throw ToolError("There is no page object under " + at + " on page " + pageText + " for the Object tool to pick.");
  // The reorder can give the object a new oid. The reply shows both so that the caller can go on
  // with the new one, or "?" when the model reports none.
  std::optional<VXMPdfObjectInfo> moved;
  std::string refusal;
  if (!m.reorderObjectWithOid(hit->oid, *page, to, &moved, &refusal))
    throw ToolError("Arrange (" + to + ") was refused for the " + kindOf(*hit) + " under " + at + ": " +
                    (refusal.empty() ? std::string("no reason given") : refusal) + ". The document is unchanged.");
  return std::string(label) + ": the " + kindOf(*hit) + " under " + at + " on page " + pageText + " moved (oid " +
         hit->oid + " → " + (moved && !moved->oid.empty() ? moved->oid : std::string("?")) + ") — one labelled step.";
}

// The paint call acts on the Object tool's selection and takes its settings as JSON. So the
// request is built first, the picked object is selected for the length of the call, and the
// earlier selection is put back.
std::string paintObject(const json& args, VXMPdfModel& m) {
  const auto page = intArg(args, "page");
  const auto x = doubleArg(args, "x"), y = doubleArg(args, "y");
  if (!page || !x || !y) throw ToolError("paint_object requires `page` and page-local `x`,`y` of a point on the object.");
  requirePage(*page, m.pageCount());
  const std::string at = "[" + formatDouble(*x) + ", " + formatDouble(*y) + "]";
  const std::string pageText = std::to_string(*page);
  bool noLayout = false;
  const auto hit = pickAt(m, *page, *x, *y, &noLayout);
  if (!hit) throw ToolError("There is no page object under " + at + " on page " + pageText + ".");
  // Anything but the exact word "stroke", a missing target included, paints the fill.
  const std::string target = stringArg(args, "target").value_or("") == "stroke" ? "stroke" : "fill";
  json request{{"target", target}};
  const auto cmyk = args.find("cmyk");
  // The first usable colour form wins, in the order cmyk, gray, rgb; the others are then ignored
  // without an error.
  if (cmyk != args.end() && cmyk->is_array() && cmyk->size() == 4) {
    json comps = json::array();
    for (const json& v : *cmyk)
      if (v.is_number()) comps.push_back(v);
    request["space"] = "DeviceCMYK";
    request["comps"] = comps;
  } else if (const auto gray = doubleArg(args, "gray")) {
    request["space"] = "DeviceGray";
    request["comps"] = json::array({std::clamp(*gray, 0.0, 1.0)});
  } else if (const auto rgb = optionalColorArgument(args, "rgb")) {
    request["space"] = "DeviceRGB";
    request["comps"] = json::array({rgb->r, rgb->g, rgb->b});
  }
  if (const auto alpha = doubleArg(args, "alpha")) request["alpha"] = std::clamp(*alpha, 0.0, 1.0);
  // The request began with `target` alone, so a size of 1 means that neither a colour nor an alpha
  // was added. Alpha by itself makes it 2 and is accepted.
  if (request.size() == 1) throw ToolError("paint_object needs `rgb`, `cmyk`, `gray` and/or `alpha`.");
  const std::string text = compactJson(request).value_or("{}");
  // The paint reaches the object through its projected page, which the
  // server's model keeps only while a call needs it.
  if (const auto origin = pageOrigin(m, *page))
    m.ensurePagesProjectedInWorldX(*x + origin->first, *y + origin->second, 1, 1, false);
  // Read after the projection and just before the paint, so that the comparison below reflects the
  // paint and not the preparation.
  const std::int64_t revision = m.contentRevision();
  const std::string held = m.objectToolOid;
  m.setObjectToolOid(hit->oid);
  std::string reason;
  const bool accepted = m.applyPaintToSelectionJSON(text, &reason);
  const bool changed = m.contentRevision() != revision;
  // Restored before the outcome is examined, so that the errors thrown below also leave the
  // earlier selection in place.
  m.setObjectToolOid(held);
  if (accepted && changed) {
    if (!reason.empty()) throw ToolError("The paint was refused: " + reason + ". The document is unchanged.");
    const std::string label = m.undoLabel();
    return "Painted the " + kindOf(*hit) + "'s " + target + " under " + at + " on page " + pageText + " — " +
           (label.empty() ? std::string("one step") : "one \"" + label + "\" step") + ".";
  }
  // Reached on a refusal and also when the model accepted the paint but its content revision did
  // not move.
  throw ToolError("The paint was refused" + (reason.empty() ? std::string(" (nothing addressable)") : ": " + reason) +
                  ". The document is unchanged.");
}

}  // namespace markup_tools

// Returns nullopt for a name that is not one of these tools, which tells the caller to look
// elsewhere. The model is required only after a name has matched, so an unknown name never fails
// for want of an open document.
std::optional<std::string> handleMarkupTools(const std::string& name, const json& args, VXMMCPServer& server) {
  using namespace markup_tools;
  if (name == "add_sound_annotation") return addSound(args, server, server.requireModel());
  if (name == "list_markups") return listMarkups(args, server.requireModel());
  if (name == "restyle_markup") return restyleMarkup(args, server.requireModel());
  if (name == "arrange") return arrange(args, server.requireModel());
  if (name == "paint_object") return paintObject(args, server.requireModel());
  return std::nullopt;
}

}  // namespace mcp
