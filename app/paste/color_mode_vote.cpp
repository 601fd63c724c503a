/*
 * Decides between CMYK and RGB for a PDF page or for an SVG text. For a page,
 * detectPDFPageColorMode starts voteColorsInPageObject, which sends content streams to
 * scanContentStreamColors, colour-space resources to voteColorSpace and XObjects to
 * voteFormXObject; a form leads back into voteColorsInPageObject one level deeper. They share one
 * VXMPDFColorVote, whose counts only grow and whose set of visited forms must last for the whole
 * vote. The SVG side is separate: svgDocumentColorMode trusts the drawing's attribute first and
 * falls back to usedCMYKSwatches.
 */
#include "app/paste/color_mode_vote.h"

#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "pdf/core/qpdf.h"
#include "platform/tolvendi/text.h"

namespace {

// The most of one decoded stream the vote reads.
constexpr size_t kMaxVoteStreamBytes = size_t(256) << 20;

// The last stage of a qpdf pipeline: the next stage is null, so write and finish pass nothing on
// and the bytes simply gather in `out`.
class VoteSink final : public Pipeline {
 public:
  VoteSink() : Pipeline("color vote", nullptr) {}
  void write(unsigned char const* data, size_t len) override {
    // Tested before the append, so `out` never grows past the cap; reaching it exactly is allowed.
    if (out.size() + len > kMaxVoteStreamBytes) throw std::length_error("stream too large");
    out.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  std::string out;
};

// A stream's decoded data; none when it cannot be had in decoded form.
std::optional<std::string> voteStreamData(QPDFObjectHandle stream) {
  try {
    VoteSink sink;
    // The generalized level undoes general-purpose filters such as Flate but not image codecs such
    // as DCT. When the filters cannot be undone the call answers false, which keeps still-encoded
    // bytes away from the operator scan.
    if (!stream.pipeStreamData(&sink, 0, qpdf_dl_generalized, false, false)) return std::nullopt;
    return std::move(sink.out);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool voteWhitespace(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// strchr also finds the terminating zero of its string, so a zero byte has to be excluded here;
// voteWhitespace claims it.
bool voteDelimiter(unsigned char c) { return std::strchr("%()/<>[]{}", c) != nullptr && c != 0; }

// Judges by the characters alone. The value is not needed, because the scan only counts operands.
bool voteIsNumber(std::string_view token) {
  if (token.empty()) return false;
  for (unsigned char c : token)
    if (!(std::isdigit(c) || c == '.' || c == '-' || c == '+')) return false;
  return true;
}

}  // namespace

// Walks the bytes once, token by token. `numbers` holds how many numeric operands stand directly
// before the current token, and a name, string, bracket or operator sets it back to 0. In "0 0 0 1
// k" it is 4 when "k" arrives, which adds one CMYK vote; "1 0 0 rg" reaches 3 and adds one RGB
// vote.
void scanContentStreamColors(std::string_view b, VXMPDFColorVote& vote) {
  size_t numbers = 0;
  std::string lastName;
  size_t i = 0;
  const size_t n = b.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (voteWhitespace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && b[i] != '\n' && b[i] != '\r') ++i;
    } else if (c == '(') {
      // Parentheses nest inside a string: "(a(b)c)" runs through depths 1, 2, 1, 0 and ends at the
      // last one. Skipping the whole string keeps shown text such as "1 0 0 rg" from voting.
      int depth = 0;
      for (; i < n; ++i) {
        if (b[i] == '\\') {
          // Together with the loop's own step this passes over the escaped byte, so "\)" does not
          // close the string.
          ++i;
          continue;
        }
        if (b[i] == '(') ++depth;
        if (b[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
      numbers = 0;
    } else if (c == '<' && i + 1 < n && b[i + 1] == '<') {
      // Tested before the single "<", which would otherwise take a dictionary for a hex string and
      // skip to its first ">". Only the brackets are passed, so the entries are scanned as
      // ordinary tokens.
      i += 2;
    } else if (c == '<') {
      // A hex string without its ">" ends the scan.
      const size_t end = b.find('>', i);
      i = end == std::string_view::npos ? n : end + 1;
      numbers = 0;
    } else if (std::strchr(")>[]{}", c)) {
      ++i;
      numbers = 0;
    } else if (c == '/') {
      size_t j = i + 1;
      while (j < n && !voteWhitespace(static_cast<unsigned char>(b[j])) && !voteDelimiter(static_cast<unsigned char>(b[j])))
        ++j;
      // Kept without the slash, and kept until the next name, because "cs" comes after its
      // operand, as in "/DeviceCMYK cs".
      lastName.assign(b.substr(i + 1, j - i - 1));
      i = j;
      numbers = 0;
    } else {
      size_t j = i;
      while (j < n && !voteWhitespace(static_cast<unsigned char>(b[j])) && !voteDelimiter(static_cast<unsigned char>(b[j])))
        ++j;
      const std::string_view token = b.substr(i, j - i);
      i = j;
      if (voteIsNumber(token)) {
        ++numbers;
        continue;
      }
      // An operator with too few operands before it is no evidence: "k" and "K" need four, "rg"
      // and "RG" three.
      if ((token == "k" || token == "K") && numbers >= 4) ++vote.cmyk;
      else if ((token == "rg" || token == "RG") && numbers >= 3) ++vote.rgb;
      else if (token == "cs" || token == "CS") {
        // Only the device and CalRGB names are recognised here. A resource name such as "/CS0"
        // adds nothing, since voteColorsInPageObject votes the page's colour-space resources
        // themselves.
        if (lastName == "DeviceCMYK") ++vote.cmyk;
        else if (lastName == "DeviceRGB" || lastName == "CalRGB") ++vote.rgb;
      } else if (token == "BI") {
        // The inline image's data up to "EI" between whitespace (or the end).
        size_t at = i;
        bool found = false;
        while ((at = b.find("EI", at)) != std::string_view::npos) {
          const bool before = at > 0 && voteWhitespace(static_cast<unsigned char>(b[at - 1]));
          const bool after = at + 2 == n || voteWhitespace(static_cast<unsigned char>(b[at + 2]));
          if (before && after) {
            found = true;
            break;
          }
          // This "EI" was part of the image's bytes, as in "xEIy"; the search resumes one byte
          // further on.
          at += 1;
        }
        // Without a terminator the rest of the stream is taken as image data, so raw bytes are not
        // read as operators.
        i = found ? at + 2 : n;
      }
      numbers = 0;
    }
  }
}

// A space built on another one is judged by that inner space: the alternate (item 2) for
// Separation and DeviceN, the base (item 1) for Indexed and Pattern. An Indexed space over an
// ICCBased one with /N 4 recurses once, from depth 0 to 1, and adds one CMYK vote. The depth limit
// also ends arrays that contain themselves. Names from qpdf carry their slash, unlike those in the
// content scan.
void voteColorSpace(QPDFObjectHandle space, VXMPDFColorVote& vote, int depth) {
  if (depth > 3) return;
  if (space.isName()) {
    const std::string name = space.getName();
    if (name == "/DeviceCMYK") ++vote.cmyk;
    else if (name == "/DeviceRGB" || name == "/CalRGB") ++vote.rgb;
    return;
  }
  if (!space.isArray() || space.getArrayNItems() < 1 || !space.getArrayItem(0).isName()) return;
  const std::string first = space.getArrayItem(0).getName();
  if (first == "/ICCBased") {
    QPDFObjectHandle stream = space.getArrayNItems() > 1 ? space.getArrayItem(1) : QPDFObjectHandle::newNull();
    if (!stream.isStream()) return;
    QPDFObjectHandle count = stream.getDict().getKey("/N");
    if (!count.isInteger()) return;
    // The profile itself is not read; its component count decides. One component, a grey profile,
    // votes for neither side.
    if (count.getIntValue() == 3) ++vote.rgb;
    else if (count.getIntValue() == 4) ++vote.cmyk;
  } else if (first == "/Separation" || first == "/DeviceN") {
    if (space.getArrayNItems() > 2) voteColorSpace(space.getArrayItem(2), vote, depth + 1);
  } else if (first == "/Indexed" || first == "/Pattern") {
    if (space.getArrayNItems() > 1) voteColorSpace(space.getArrayItem(1), vote, depth + 1);
  } else if (first == "/DeviceCMYK") {
    ++vote.cmyk;
  } else if (first == "/DeviceRGB" || first == "/CalRGB") {
    ++vote.rgb;
  }
}

void voteFormXObject(QPDFObjectHandle xobject, VXMPDFColorVote& vote, int depth) {
  if (!xobject.isStream()) return;
  QPDFObjectHandle dict = xobject.getDict();
  QPDFObjectHandle subtype = dict.getKey("/Subtype");
  if (!subtype.isName() || subtype.getName() != "/Form") return;
  if (xobject.isIndirect()) {
    const QPDFObjGen og = xobject.getObjGen();
    // Entered before the form is scanned, so a form whose resources lead back to itself stops at
    // the second arrival.
    if (!vote.visitedForms.insert({og.getObj(), og.getGen()}).second) return;
  }
  if (const std::optional<std::string> data = voteStreamData(xobject)) scanContentStreamColors(*data, vote);
  // A form's content is its own stream, voted just above; this call adds what its resources hold.
  // The caller has already raised `depth`.
  voteColorsInPageObject(dict, vote, depth);
}

void voteColorsInPageObject(QPDFObjectHandle object, VXMPDFColorVote& vote, int depth) {
  // The page is depth 0 and its forms are depth 1. A form at depth 4 still has its stream scanned
  // by voteFormXObject, but returns here before its resources are read.
  if (depth > 3 || !object.isDictionary()) return;
  QPDFObjectHandle contents = object.getKey("/Contents");
  if (contents.isStream()) {
    if (const std::optional<std::string> data = voteStreamData(contents)) scanContentStreamColors(*data, vote);
  } else if (contents.isArray()) {
    for (int i = 0; i < contents.getArrayNItems(); ++i) {
      QPDFObjectHandle piece = contents.getArrayItem(i);
      if (!piece.isStream()) continue;
      if (const std::optional<std::string> data = voteStreamData(piece)) scanContentStreamColors(*data, vote);
    }
  }
  QPDFObjectHandle resources = object.getKey("/Resources");
  if (!resources.isDictionary()) return;
  QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
  if (spaces.isDictionary())
    for (const std::string& key : spaces.getKeys()) voteColorSpace(spaces.getKey(key), vote, 0);
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (xobjects.isDictionary())
    for (const std::string& key : xobjects.getKeys()) voteFormXObject(xobjects.getKey(key), vote, depth + 1);
}

std::optional<VXMColorMode> detectPDFPageColorMode(const std::string& pdf, int64_t page) {
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    // qpdf reads the caller's bytes in place, so `pdf` must outlive `qpdf`. The name is only a
    // label for messages.
    qpdf.processMemoryFile("vote.pdf", pdf.data(), pdf.size());
    const std::vector<QPDFObjectHandle>& pages = qpdf.getAllPages();
    if (pages.empty()) return std::nullopt;
    if (page <= 0 || page > int64_t(pages.size())) page = 1;
    QPDFObjectHandle dict = pages[size_t(page - 1)];
    if (!dict.isDictionary()) return std::nullopt;
    VXMPDFColorVote vote;
    voteColorsInPageObject(dict, vote, 0);
    // Tested first, so a single CMYK vote outweighs 500 RGB votes.
    if (vote.cmyk > 0) return VXMColorMode::cmyk;
    if (vote.rgb > 0) return VXMColorMode::rgb;
  } catch (const std::exception&) {
  }
  // Reached when both counts are 0 and also after an exception; the caller chooses its own
  // default.
  return std::nullopt;
}

namespace {

// The value of the first name="…" in the text; none without one or its closing quote.
std::optional<std::string> voteAttributeValue(std::string_view text, std::string_view name, size_t* from = nullptr) {
  const std::string key = std::string(name) + "=\"";
  const size_t at = text.find(key, from ? *from : 0);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t start = at + key.size();
  const size_t end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  // Moving past the closing quote lets a caller loop over all occurrences, as usedCMYKSwatches
  // does for the swatch ids. On failure `from` stays unchanged.
  if (from) *from = end + 1;
  return std::string(text.substr(start, end - start));
}

std::string voteReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // Each search resumes after the inserted text, so a replacement is not replaced again:
  // "&amp;amp;" becomes "&amp;" and stays so.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

std::string voteLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool voteHexColor(const std::string& lowerHex) {
  // Seven characters in all, so "#ff8000" passes and the short form "#f80" does not. A sign is
  // accepted in the place of the first digit.
  if (lowerHex.size() != 7 || lowerHex[0] != '#') return false;
  size_t i = 1;
  if (lowerHex[i] == '+' || lowerHex[i] == '-') ++i;
  if (i == lowerHex.size()) return false;
  for (; i < lowerHex.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(lowerHex[i]))) return false;
  return true;
}

}  // namespace

bool usedCMYKSwatches(std::string_view svg) {
  std::optional<std::string> value = voteAttributeValue(svg, "se:swatches");
  if (!value) return false;
  // "&amp;" is undone last; done first, it would turn "&amp;quot;" into "&quot;" and then into a
  // bare quote.
  if (value->find('&') != std::string::npos) {
    *value = voteReplaceAll(*value, "&quot;", "\"");
    *value = voteReplaceAll(*value, "&lt;", "<");
    *value = voteReplaceAll(*value, "&gt;", ">");
    *value = voteReplaceAll(*value, "&amp;", "&");
  }
  std::string jsonText;
  // "[" is not in the base64 alphabet, so the first character tells plain JSON from encoded JSON.
  if (!value->empty() && (*value)[0] == '[') {
    jsonText = *value;
  } else {
    const std::optional<std::string> decoded = tolvendi::from_base64(*value);
    if (!decoded) return false;
    jsonText = *decoded;
  }
  // With exceptions turned off, text that does not parse gives a discarded value, which is not an
  // array and so answers false below.
  const nlohmann::json swatches = nlohmann::json::parse(jsonText, nullptr, false);
  if (!swatches.is_array() || swatches.empty()) return false;
  std::set<std::string> referenced;
  for (const char* attr : {"se:fill-swatch", "se:stroke-swatch"}) {
    size_t from = 0;
    while (const std::optional<std::string> id = voteAttributeValue(svg, attr, &from)) referenced.insert(*id);
  }
  // Every seven characters from a "#" of the lower-cased text: a swatch's
  // hex is used when it is one of them (one look-up a swatch, not a search
  // of the whole text).
  const std::string lowered = voteLower(svg);
  // The views point into `lowered`, which must stay alive and unchanged while the set is used. A
  // "#" near the end gives a shorter piece, which cannot equal a seven-character hex.
  std::set<std::string_view> hexes;
  for (size_t at = lowered.find('#'); at != std::string::npos; at = lowered.find('#', at + 1))
    hexes.insert(std::string_view(lowered).substr(at, 7));
  for (const nlohmann::json& s : swatches) {
    if (!s.is_object()) continue;
    bool all = true;
    for (const char* k : {"c", "m", "y", "k"})
      if (!s.contains(k) || !s[k].is_number()) all = false;
    if (!all || !s.contains("hex") || !s["hex"].is_string()) continue;
    const std::string hex = voteLower(s["hex"].get<std::string>());
    if (hex == "none" || !voteHexColor(hex)) continue;
    // A swatch without a string id gets an empty one and can then match by its hex alone.
    const std::string id = s.contains("id") && s["id"].is_string() ? s["id"].get<std::string>() : std::string();
    if ((!id.empty() && referenced.count(id)) || hexes.count(hex)) return true;
  }
  return false;
}

VXMColorMode svgDocumentColorMode(std::string_view svg) {
  // A value other than the two modes is not an error; the swatches then decide, as if the
  // attribute were absent.
  if (const std::optional<std::string> value = voteAttributeValue(svg, "data-vxm-color-mode")) {
    const std::string mode = voteLower(*value);
    if (mode == "cmyk") return VXMColorMode::cmyk;
    if (mode == "rgb") return VXMColorMode::rgb;
  }
  return usedCMYKSwatches(svg) ? VXMColorMode::cmyk : VXMColorMode::rgb;
}
