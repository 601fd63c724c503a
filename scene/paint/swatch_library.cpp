/*
 * Stores the swatch list and the set of swatch tombs as JSON arrays in two attributes of the root
 * element. Writing encodes the JSON as base64, while reading also accepts plain JSON text. Instead
 * of building a JSON tree, the readers scan the text with a few position helpers that skip strings
 * and nested containers whole, and keep each swatch's source text. That text is written back
 * unchanged, so members this code does not know survive a read and a write.
 */
#include "scene/paint/swatch_library.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/tolvendi/code_point.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/text_scan.h"
#include "scene/paint/paint_text.h"
#include "scene/structure/clip_mask.h"
#include "scene/text/char_styles.h"

namespace svgscene {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The position just after the closing quote of the string opening at i (the
// end of the text for a string that is never closed).
size_t string_end(std::string_view t, size_t i) {
  for (size_t k = i + 1; k < t.size(); ++k) {
    // Steps over the escaped character, so that \" does not end the string. A backslash at the
    // very end runs past the text and falls through to the return below.
    if (t[k] == '\\') ++k;
    else if (t[k] == '"') return k + 1;
  }
  return t.size();
}

// The position just after the bracket that closes the object or array
// opening at i (the end of the text when it is never closed).
size_t container_end(std::string_view t, size_t i) {
  int depth = 0;
  for (size_t k = i; k < t.size();) {
    const char c = t[k];
    // Strings are skipped whole so that brackets in them do not count: {"a":"}"} ends at 9, not at
    // 7. Braces and square brackets share one depth count and are not checked against each other.
    if (c == '"') {
      k = string_end(t, k);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    else if ((c == '}' || c == ']') && --depth == 0) return k + 1;
    ++k;
  }
  return t.size();
}

// The position after the ":" of the first member named `name` at the top
// level of the object text, npos when there is none.
size_t top_member(std::string_view t, std::string_view name) {
  int depth = 0;
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (c == '"') {
      const size_t end = string_end(t, i);
      // Depth 1 is the inside of the outer object, so an "id" within a nested gradient is not
      // found. The length test allows for the two quotes, and the name is compared as written,
      // without decoding escapes.
      if (depth == 1 && end - i == name.size() + 2 && t[end - 1] == '"' && t.substr(i + 1, name.size()) == name) {
        size_t k = end;
        while (k < t.size() && is_space(t[k])) ++k;
        // A string value equal to the name is passed over because no colon follows it: in
        // {"name":"id","id":"7"} the second "id" is the one found.
        if (k < t.size() && t[k] == ':') return k + 1;
      }
      i = end;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    else if (c == '}' || c == ']') --depth;
    ++i;
  }
  return std::string_view::npos;
}

// Four hex digits at t[i], or -1.
int32_t hex4(std::string_view t, size_t i) {
  if (i + 4 > t.size()) return -1;
  int32_t v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    const int d = hex_value(t[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The decoded string whose opening quote is at i; *next receives the
// position after it.
std::string decode_string(std::string_view t, size_t i, size_t* next) {
  std::string out;
  size_t k = i + 1;
  while (k < t.size() && t[k] != '"') {
    if (t[k] != '\\') {
      out += t[k++];
      continue;
    }
    // A lone backslash at the end of the text is dropped.
    if (++k >= t.size()) break;
    const char e = t[k++];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        int32_t cp = hex4(t, k);
        if (cp < 0) {
          out += 'u';
          break;
        }
        k += 4;
        if (tolvendi::is_high_surrogate(cp) && k + 1 < t.size() && t[k] == '\\' && t[k + 1] == 'u') {
          const int32_t lo = hex4(t, k + 2);
          if (lo >= 0 && tolvendi::is_low_surrogate(lo)) {
            cp = tolvendi::joined_surrogates(cp, lo);
            k += 6;
          }
        }
        append_utf8(out, uint32_t(cp));  // a lone surrogate: U+FFFD
        break;
      }
      default: out += e;  // '"', '\\', '/' and anything else stand for themselves
    }
  }
  if (next) *next = k < t.size() ? k + 1 : t.size();
  return out;
}

// Changes ASCII letters only, independent of the locale, so the bytes of multi-byte UTF-8
// characters stay intact.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string get_store(const Scene& scene, std::string_view name) {
  std::string text = read_root_store(scene, name);
  // A missing root, attribute or value reads as an empty array.
  return text.empty() ? "[]" : text;
}

bool set_store(Scene& scene, const char* attr, const char* label, const std::string& json, bool undoable) {
  const Node* root = root_element(scene);
  if (!root) return false;
  const uint64_t nid = root->nid;
  Transaction tx = scene.begin(label);
  tx.set_attr(nid, attr, base64_encode(json));
  // Read before the commit, while the transaction still holds its changes.
  const bool changed = !tx.changes().empty();
  if (undoable) scene.commit(tx);
  else scene.commit_untracked(tx);
  return changed;
}

}  // namespace

std::string base64_decode_lenient(std::string_view text) {
  std::string out;
  // Four base64 characters make three bytes; the extra 3 covers an incomplete last group.
  out.reserve(text.size() / 4 * 3 + 3);
  base64_decode_forgiving(text, false, out);
  return out;
}

std::string read_root_store(const Scene& scene, std::string_view local_name) {
  const Node* root = root_element(scene);
  if (!root) return {};
  const std::string& value = root->attr(local_name);
  if (value.empty()) return {};
  // "[" is not in the base64 alphabet, so the first character is enough to tell plain JSON from
  // encoded text.
  if (value[0] == '[') return value;
  return base64_decode_lenient(value);
}

// An absent member, one that is not a string and an empty string all answer with the empty string,
// so callers cannot tell them apart.
std::string json_string_member(std::string_view object, std::string_view name) {
  size_t k = top_member(object, name);
  if (k == std::string_view::npos) return {};
  while (k < object.size() && is_space(object[k])) ++k;
  if (k >= object.size() || object[k] != '"') return {};
  return decode_string(object, k, nullptr);
}

std::vector<SwatchEntry> read_swatch_library(const Scene& scene) {
  std::vector<SwatchEntry> out;
  const std::string text = read_root_store(scene, "swatches");
  const size_t open = text.find('[');
  if (open == std::string::npos) return out;
  const std::string_view t = text;
  for (size_t i = open + 1; i < t.size();) {
    const char c = t[i];
    if (c == ']') break;
    if (c != '{') {
      ++i;
      continue;
    }
    // The end lies beyond i even for an object that is never closed, which then takes the rest of
    // the text, so the loop always advances.
    const size_t end = container_end(t, i);
    SwatchEntry e;
    e.raw = std::string(t.substr(i, end - i));
    e.id = json_string_member(e.raw, "id");
    e.name = json_string_member(e.raw, "name");
    e.hex = json_string_member(e.raw, "hex");
    // Only the member's presence counts; its value is not looked at.
    e.gradient = top_member(e.raw, "gradient") != std::string_view::npos;
    out.push_back(std::move(e));
    i = end;
  }
  return out;
}

// The result is already base64, ready to be an attribute value. swatch_set_library takes plain
// JSON and encodes it itself, so passing this result there would encode it twice.
std::string write_swatch_library(const std::vector<SwatchEntry>& entries) {
  std::string json = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) json += ',';
    const SwatchEntry& e = entries[i];
    // The source text wins over the fields: a change to id, name or hex of an entry that was read
    // is written only if raw is cleared, and then just those three members remain.
    if (!e.raw.empty()) {
      json += e.raw;
      continue;
    }
    json += "{\"id\":\"" + json_escape(e.id) + "\",\"name\":\"" + json_escape(e.name) + "\",\"hex\":\"" +
            json_escape(e.hex) + "\"}";
  }
  json += ']';
  return base64_encode(json);
}

std::set<std::string> read_swatch_tombs(const Scene& scene) {
  std::set<std::string> out;
  const std::string text = read_root_store(scene, "swatch-tombs");
  const size_t open = text.find('[');
  if (open == std::string::npos) return out;
  const std::string_view t = text;
  for (size_t i = open + 1; i < t.size();) {
    const char c = t[i];
    if (c == ']') break;
    if (c != '"') {
      ++i;
      continue;
    }
    // Moves i past the closing quote, so a "]" inside a string does not end the list.
    std::string s = decode_string(t, i, &i);
    // Kept in upper case, so "ab" and "AB" are one entry; look ids up in upper case too.
    if (!s.empty()) out.insert(upper(std::move(s)));
  }
  return out;
}

// Makes a random (version 4) UUID in upper case.
std::string new_swatch_id() {
  static std::mutex lock;
  static std::mt19937_64 gen{std::random_device{}()};
  unsigned char b[16];
  {
    // The generator is shared by all threads and each draw changes its state, so both draws happen
    // under the lock.
    std::lock_guard<std::mutex> hold(lock);
    for (int half = 0; half < 2; ++half) {
      uint64_t v = gen();
      for (int k = 0; k < 8; ++k, v >>= 8) b[half * 8 + k] = static_cast<unsigned char>(v & 0xFF);
    }
  }
  // Sets the UUID's version and variant bits: a byte 6 of AB becomes 4B, and a byte 8 of FF
  // becomes BF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    // Dashes after bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters in
    // all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(buf, sizeof buf, "%02X", unsigned(b[i]));
    out += buf;
  }
  return out;
}

std::string swatch_get_library(const Scene& scene) { return get_store(scene, "swatches"); }

bool swatch_set_library(Scene& scene, const std::string& json, bool undoable) {
  return set_store(scene, "se:swatches", "Set Swatches", json, undoable);
}

std::string swatch_get_tombs(const Scene& scene) { return get_store(scene, "swatch-tombs"); }

bool swatch_set_tombs(Scene& scene, const std::string& json) {
  return set_store(scene, "se:swatch-tombs", "Set Swatch Tombs", json, true);
}

}  // namespace svgscene
