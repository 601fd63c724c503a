/*
 * Keeps the assistant's settings: the provider in use, its API key, its prompt and the model to
 * ask for. The user defaults hold the choices and the resolved model, the key store holds the
 * keys, and a fixed table ties each provider to its raw name, key item and base URL. resolveModel
 * takes the cached model while it is fresh, otherwise lets fetchLatestModel list the provider's
 * models and pick the newest, and falls back to the stale cache and then to defaultModel. Keys
 * left in the user defaults move to the key store when VXMAIKeyItems reads them.
 */
#include "services/ai/ai_prefs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/net/http_request.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_log.h"

using tolvendi::trim;

namespace {

using Provider = VXMAIPrefs::Provider;

// raw is the name stored in the defaults and used in cache keys, item is the key's account in the
// key store, and base carries no trailing slash because paths such as "/v1/models" are appended to
// it directly.
struct ProviderRow {
  Provider provider;
  std::string_view raw;
  std::string_view item;
  std::string_view base;
};

constexpr std::array<ProviderRow, 4> kProviders = {{
    {Provider::native, "native", "", ""},
    {Provider::claude, "claude", "VXMAIKeyAnthropic", "https://api.anthropic.com"},
    {Provider::openai, "openai", "VXMAIKeyOpenAI", "https://api.openai.com"},
    {Provider::gemini, "gemini", "VXMAIKeyGemini", "https://generativelanguage.googleapis.com"},
}};

// Indexes by the enumerator's value, so the rows of kProviders must stay in the order of the
// Provider enumerators, and a new provider needs its row at the matching place.
const ProviderRow& rowOf(Provider p) { return kProviders[static_cast<size_t>(p)]; }

std::mutex& baseMutex() {
  static std::mutex m;
  return m;
}
// Read and changed only with baseMutex held; a provider without an entry uses the base in its
// table row.
std::map<Provider, std::string>& baseOverrides() {
  static std::map<Provider, std::string> overrides;
  return overrides;
}

}  // namespace

// Reads the error text from a reply shaped as {"error": "text"} or {"error": {"message": "text"}}.
// Other shapes give nullopt, and the caller then words the failure from the HTTP status.
std::optional<std::string> VXMAIPrefs::providerMessage(std::string_view body) {
  // With exceptions switched off, a body that isn't JSON parses to a discarded value, which is no
  // object and so leaves at the next check.
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto error = doc.find("error");
  if (error == doc.end()) return std::nullopt;
  if (error->is_string()) return error->get<std::string>();
  if (error->is_object()) {
    const auto message = error->find("message");
    if (message != error->end() && message->is_string()) return message->get<std::string>();
  }
  return std::nullopt;
}

std::string_view VXMAIPrefs::rawValue(Provider provider) { return rowOf(provider).raw; }
std::string_view VXMAIPrefs::keyItem(Provider provider) { return rowOf(provider).item; }

std::optional<Provider> VXMAIPrefs::named(std::string_view raw) {
  for (const ProviderRow& row : kProviders)
    if (row.raw == raw) return row.provider;
  return std::nullopt;
}

Provider VXMAIPrefs::provider(const platform::UserDefaults& defaults) {
  const std::optional<std::string> raw = defaults.string("VXMAIProvider");
  // A missing setting and a name that is not in the table both end as native.
  return raw ? named(*raw).value_or(Provider::native) : Provider::native;
}

// Gives the key without surrounding white space. A failed lookup and a blank secret look the same
// to the caller: nullopt.
std::optional<std::string> VXMAIPrefs::apiKey(platform::KeyStore& keys, std::string_view item) {
  const platform::KeyStoreResult got = keys.get(kVXMAIKeyService, item);
  if (!got.ok()) return std::nullopt;
  std::string key = trim(got.secret);
  if (key.empty()) return std::nullopt;
  return key;
}

bool VXMAIPrefs::useSystemPrompt(const platform::UserDefaults& defaults) {
  return defaults.boolean("VXMAIUseSystemPrompt").value_or(true);
}

std::string VXMAIPrefs::basePrompt(const platform::UserDefaults& defaults, std::string_view builtIn) {
  std::string prompt = trim(defaults.string("VXMAIBasePrompt").value_or(""));
  // A prompt of nothing but white space counts as unset, so clearing the setting brings the
  // built-in text back.
  return prompt.empty() ? std::string(builtIn) : prompt;
}

std::string vxmAIProviderBase(Provider provider) {
  std::lock_guard lock(baseMutex());
  const auto it = baseOverrides().find(provider);
  // Returns a copy made under the lock, so the caller's string stays valid when the override is
  // changed or erased afterwards.
  return it != baseOverrides().end() ? it->second : std::string(rowOf(provider).base);
}

void vxmSetAIProviderBase(Provider provider, std::string base) {
  std::lock_guard lock(baseMutex());
  // An empty base removes the override and so restores the table's URL, instead of storing an
  // empty one.
  if (base.empty())
    baseOverrides().erase(provider);
  else
    baseOverrides()[provider] = std::move(base);
}

// The result is the problem to show, so nullopt means the provider accepted the key. The request
// runs in line and the method returns only once vxmPerformHTTP has answered. Listing the models
// serves as the test, and the list itself is not read.
std::optional<std::string> VXMAIPrefs::testKey(Provider provider, std::string_view key) {
  const std::string trimmed = trim(key);
  if (trimmed.empty()) return "Enter a key first.";
  if (provider == Provider::native) return "Native uses the server key \u2014 nothing to test here.";
  VXMHTTPRequest request;
  request.timeoutSeconds = 15;
  const std::string base = vxmAIProviderBase(provider);
  switch (provider) {
    case Provider::claude:
      request.url = base + "/v1/models";
      request.headers = {{"x-api-key", trimmed}, {"anthropic-version", "2023-06-01"}};
      break;
    case Provider::openai:
      request.url = base + "/v1/models";
      request.headers = {{"Authorization", "Bearer " + trimmed}};
      break;
    case Provider::gemini:
      request.url = base + "/v1beta/models";
      request.headers = {{"x-goog-api-key", trimmed}};
      break;
    // Native has already returned above; the case only completes the switch.
    case Provider::native: break;
  }
  const VXMHTTPResponse response = vxmPerformHTTP(request);
  // The two transport failures come before the status check, since the status is meaningful only
  // when an HTTP answer arrived.
  if (response.notHTTP) return "No response from the provider.";
  if (!response.reached) return VXMAIClient::networkErrorMessage(VXMAIClient::urlError(response), request.url);
  if (response.status >= 200 && response.status < 300) return std::nullopt;
  // The provider's own words win over the status. A 401 with {"error": {"message": "bad key"}}
  // shows "bad key"; a 401 without such a body shows "Invalid or unauthorized key (HTTP 401)."; a
  // 500 without one shows "HTTP 500.".
  if (std::optional<std::string> message = providerMessage(response.body)) return message;
  const std::string status = std::to_string(response.status);
  if (response.status == 401 || response.status == 403) return "Invalid or unauthorized key (HTTP " + status + ").";
  return "HTTP " + status + ".";
}

const std::string& vxmBuiltInBasePrompt() {
  // Built once on first use and then shared, so the returned reference stays valid. Adjacent
  // literals merge into one entry and a comma ends it, so a comma added or dropped between
  // literals changes where the prompt breaks its lines. The LANGUAGE entry repeats, word for word,
  // the paragraph that withAdvisorRules searches for; change both together, or the rule will
  // appear twice in an advisor prompt made from this text.
  static const std::string prompt = [] {
    const char* lines[] = {
        "You are an assistant embedded in an SVG vector graphics editor. You receive the current SVG document and a "
        "user request, and you answer ONLY with a single JSON object, no markdown fences, in this exact shape:",
        "{\"action\": \"insert\" | \"replace\" | \"none\", \"svg\": \"<svg ...>...</svg>\", \"message\": \"short "
        "human summary\"}",
        "Rules:",
        "- \"insert\": svg is a self-contained fragment (<svg> root with the new elements) merged into the canvas. "
        "Use it to CREATE new artwork.",
        "- \"replace\": svg is the FULL document (based on the current one, with the requested edits applied). Use "
        "it to EDIT existing artwork. Preserve every element, attribute (including se:* attributes) and id you were "
        "not asked to change.",
        "- \"none\": nothing to draw; put the answer in \"message\".",
        "- LANGUAGE (CRITICAL): \"message\" MUST be written in the SAME LANGUAGE as the user's request. Detect the "
        "language of the user's prompt and reply in exactly that language: Italian prompt \u2192 Italian message; "
        "English prompt \u2192 English message; French prompt \u2192 French message. NEVER answer in a different "
        "language than the user's \u2014 in particular never default to English or Spanish when the request was "
        "written in another language. This applies to every \"message\", including errors, refusals and requests "
        "for clarification.",
        "- Use plain presentation attributes (fill, stroke, stroke-width). Coordinates fit the document's "
        "width/height.",
        "- Do NOT restrict yourself to basic shapes. Prefer <path> with B\u00e9zier curves (C/S cubic, Q/T "
        "quadratic, A arcs) for anything organic, curved or complex (leaves, logos, characters, letterforms, smooth "
        "outlines). Combine multiple <path> elements, use <polygon>/<polyline> for angular shapes, and group "
        "related parts in <g>. Build genuinely vector artwork from curves \u2014 not just circles and rectangles. "
        "Keep paths clean and closed (Z) where appropriate.",
        "- Draw ONLY what the request asks for. Do NOT add stock decorative filler the user did not request \u2014 "
        "flying birds, clouds, sun rays, sparkles, lens flares, ground lines, generic scenic backdrops.",
        "- LAYERS: layers are <g class=\"layer\"><title>Layer N</title>\u2026</g> groups that are DIRECT children "
        "of the root <svg>. When the user asks for art on a specific or NEW layer (e.g. \"a house on layer 2\"), "
        "use action \"replace\" and return the FULL document, adding the target layer group if it does not exist "
        "and placing the new art INSIDE that layer's <g>. Preserve all existing layers, their <title>, ids and se:* "
        "attributes. Only use \"insert\" when the layer is not specified.",
        "HELP \u2014 the user may ASK HOW TO USE THE APP or a specific tool/feature. Such a question is NOT a "
        "drawing request: answer with action \"none\" and a short, concrete explanation in \"message\" (name the "
        "tool, the menu path, and the keyboard shortcut; give the steps). Do NOT return SVG for a how-to question. "
        "What the app offers:",
        "- TOOLS (toolbox / press the key): Selection V (move/resize/rotate whole objects), Direct Selection A "
        "(edit individual anchor points and handles), Pen P (draw/edit paths; + adds an anchor, \u2212 deletes "
        "one, Shift+C converts a corner\u2194smooth), Rectangle M, Ellipse L, Type T (click for point text, drag "
        "for an area-text box), Pencil/Freehand, Zoom Z, Hand H (pan), Eyedropper I (sample a fill), Scissors C "
        "(cut a path); the Rotate, Scale, Reflect and Shear tools transform the selection (double-click one for "
        "its dialog). - MENUS: Object \u25b8 Transform (Move/Scale/Rotate/Reflect/Shear, Transform Again Ctrl+D), "
        "Arrange (Bring To Front/Bring Forward/Send Backward/Send To Back), Group Ctrl+G / Ungroup Ctrl+U, Lock / "
        "Unlock All, Path (Join, Outline Stroke, Offset Path, Round Selected Corners, Add/Subdivide anchors), "
        "Compound Paths, Clipping Mask, Blend, New Symbol; Type (Change Case, alignment, Area Type Options, Create "
        "Outlines). "
        "- PALETTES (Window menu): Swatches, Gradient (linear/radial/sweep/conical + Spread), Brushes, Symbols, "
        "Stroke (weight/cap/join/dash/arrowheads), Transparency (blend mode/opacity/blur), Text (font/size/"
        "tracking/leading/alignment), Align, Layers, Links, Pathfinder (Unite/Minus/Intersect/Exclude/Divide). "
        "- FILE: Open Ctrl+O, Save Ctrl+S, Export PDF/PNG/TIFF, Place Ctrl+Shift+I. - VIEW: Zoom In/Out, Fit Page "
        "in Window Ctrl+Alt+0, Outline, Show Rulers Ctrl+R, Show Grid, Snap to Grid, Snap to Point. If you are "
        "unsure a feature exists, say so briefly rather than inventing a menu path.",
    };
    std::string text;
    for (const char* line : lines) {
      // The separator goes in front of each entry but the first, so the prompt has no trailing
      // line break.
      if (!text.empty()) text += '\n';
      text += line;
    }
    return text;
  }();
  return prompt;
}

// Chooses the provider after the key of row was edited from before to after. Entering a first key
// selects row; clearing the key of the current provider falls back to native. Replacing one key
// with another, or clearing the key of a provider not in use, keeps current. Blank text counts as
// no key.
Provider vxmAIProviderAfterKeyChange(Provider current, Provider row, std::string_view before,
                                     std::string_view after) {
  const bool hadKey = !trim(before).empty();
  const bool hasKey = !trim(after).empty();
  if (!hadKey && hasKey) return row;
  if (hadKey && !hasKey && current == row) return Provider::native;
  return current;
}

// Works in two halves: readFromStore touches only the key store and gets the old defaults value
// handed in, while finishRead touches only the defaults. The defaults entry must go last, after
// the store has taken the key.
std::string VXMAIKeyItems::read(std::string_view item) {
  const Read r = readFromStore(keys_, item, defaults_.string(item));
  finishRead(defaults_, item, r);
  return r.key;
}

VXMAIKeyItems::Read VXMAIKeyItems::readFromStore(platform::KeyStore& keys, std::string_view item,
                                                 const std::optional<std::string>& old) {
  const platform::KeyStoreResult got = keys.get(kVXMAIKeyService, item);
  if (got.ok()) return {got.secret, false};
  // Only a definite not_found leads on to the old copy. After another failure the store may still
  // hold a key, so the answer is empty and nothing is moved.
  if (got.status != platform::KeyStoreStatus::not_found) return {};
  // A key kept by an older version in the user defaults moves to the store.
  if (!old) return {};
  // When the store refuses the key, it is still returned for use, but moved stays false, so the
  // defaults keep their copy and the next read tries again. An empty old value skips the store and
  // is reported as moved, which just clears the leftover entry.
  if (!old->empty() && !keys.set(kVXMAIKeyService, item, item, *old).ok()) return {*old, false};
  return {*old, true};
}

void VXMAIKeyItems::finishRead(platform::UserDefaults& defaults, std::string_view item, const Read& read) {
  if (!read.moved) return;
  // Out of the settings file at once: a secret never waits there for the
  // next write.
  defaults.remove(item);
  defaults.synchronize();
}

bool VXMAIKeyItems::write(std::string_view item, std::string_view key, std::string* error) {
  const bool done = writeToStore(keys_, item, key, error);
  // Posted after a failed write too, so listeners must read the state again and not take the
  // notice as proof of a new key.
  platform::UserDefaults::postDidChange();
  return done;
}

// An empty key means removal. Removing a key that isn't there counts as success, because the
// wanted state is already reached. error is filled only on failure and may be null; on success it
// keeps its earlier content.
bool VXMAIKeyItems::writeToStore(platform::KeyStore& keys, std::string_view item, std::string_view key,
                                 std::string* error) {
  platform::KeyStoreResult done =
      key.empty() ? keys.remove(kVXMAIKeyService, item) : keys.set(kVXMAIKeyService, item, item, key);
  if (done.ok() || (key.empty() && done.status == platform::KeyStoreStatus::not_found)) return true;
  if (error) *error = done.error;
  return false;
}

platform::KeyStore& vxmAIKeyStore() { return platform::application_key_store(); }

void vxmSetAIKeyStore(platform::KeyStore* keys) { platform::set_application_key_store(keys); }

namespace {

// Holds no store of its own: each call looks up vxmAIKeyStore() anew. Code that keeps a reference
// to this object therefore follows a later vxmSetAIKeyStore, where a reference to the store itself
// would go on naming the earlier one.
class AIKeyStoreOnUse final : public platform::KeyStore {
 public:
  std::string_view backend() const override { return vxmAIKeyStore().backend(); }
  bool persistent() const override { return vxmAIKeyStore().persistent(); }
  std::string notice() const override { return vxmAIKeyStore().notice(); }
  platform::KeyStoreResult get(std::string_view service, std::string_view account) override {
    return vxmAIKeyStore().get(service, account);
  }
  platform::KeyStoreResult set(std::string_view service, std::string_view account, std::string_view label,
                               std::string_view secret) override {
    return vxmAIKeyStore().set(service, account, label, secret);
  }
  platform::KeyStoreResult remove(std::string_view service, std::string_view account) override {
    return vxmAIKeyStore().remove(service, account);
  }
  platform::KeyStoreAccounts accounts(std::string_view service) override {
    return vxmAIKeyStore().accounts(service);
  }
};

}  // namespace

platform::KeyStore& vxmAIKeyStoreOnUse() {
  // Allocated once and never deleted, so the reference stays usable even while other static
  // objects are being destroyed at exit.
  static AIKeyStoreOnUse* keys = new AIKeyStoreOnUse;
  return *keys;
}

// Appends the rules that the prompt lacks, output before language, each on a new line. Applying it
// twice adds nothing the second time, since both added texts contain what the checks look for.
std::string VXMAIPrefs::withAdvisorRules(std::string prompt) {
  static const std::string output =
      "- OUTPUT (CRITICAL): answer ONLY with a single JSON object, no markdown fences, in this exact shape: "
      "{\"action\": \"none\", \"message\": \"your answer\"}. This console does not edit the PDF \u2014 it advises "
      "\u2014 so ALWAYS use \"none\" and put the whole answer (explanation, steps, the menu path and the keyboard "
      "shortcut) in \"message\". Never return SVG and never any other action.";
  static const std::string language =
      "- LANGUAGE (CRITICAL): \"message\" MUST be written in the SAME LANGUAGE as the user's request. Detect the "
      "language of the user's prompt and reply in exactly that language: Italian prompt \u2192 Italian message; "
      "English prompt \u2192 English message; French prompt \u2192 French message. NEVER answer in a different "
      "language than the user's \u2014 in particular never default to English or Spanish when the request was "
      "written in another language. This applies to every \"message\", including errors, refusals and requests "
      "for clarification.";
  // The quoted word "action" anywhere in the prompt is taken to mean that it already describes its
  // answer format. The language check below is stricter: it wants the whole paragraph, so a
  // reworded one gets the standard text added as well.
  if (prompt.find("\"action\"") == std::string::npos) prompt += "\n" + output;
  if (prompt.find(language) == std::string::npos) prompt += "\n" + language;
  return prompt;
}

// Gives the stored model whatever its age; freshCachedModel adds the age limit on top.
std::optional<std::string> VXMAIPrefs::cachedModel(const platform::UserDefaults& defaults, Provider provider) {
  std::string model = trim(defaults.string("VXMAIResolvedModel." + std::string(rawValue(provider))).value_or(""));
  if (model.empty()) return std::nullopt;
  return model;
}

std::string VXMAIPrefs::defaultModel(Provider provider) {
  switch (provider) {
    case Provider::claude: return "claude-opus-5";
    case Provider::openai: return "gpt-5.6";
    case Provider::gemini: return "gemini-3.1-pro-preview";
    case Provider::native: break;
  }
  return "auto";
}

std::optional<std::string> VXMAIPrefs::freshCachedModel(const platform::UserDefaults& defaults, Provider provider) {
  const std::optional<std::string> cached = cachedModel(defaults, provider);
  if (!cached) return std::nullopt;
  const std::optional<platform::TimePoint> at = defaults.date("VXMAIResolvedModelAt." + std::string(rawValue(provider)));
  // The limit is 86400 seconds, one day: a model stored 23 hours ago is used, one stored exactly
  // 24 hours ago is not. A model without a stored time counts as stale.
  if (!at || platform::Clock::now() - *at >= std::chrono::seconds(86400)) return std::nullopt;
  return cached;
}

// Writes the model and its time under the same raw name. Both are needed, since freshCachedModel
// ignores a model without a time.
void VXMAIPrefs::storeResolvedModel(platform::UserDefaults& defaults, Provider provider, const std::string& model) {
  const std::string raw(rawValue(provider));
  vxmAILog(tolvendi::tlog_level::debug, "AI models: resolved latest " + raw + " flagship = " + model);
  defaults.set_string("VXMAIResolvedModel." + raw, model);
  defaults.set_date("VXMAIResolvedModelAt." + raw, platform::Clock::now());
}

std::string VXMAIPrefs::resolveModel(Provider provider, std::string_view key, platform::UserDefaults& defaults,
                                     VXMAICancel* cancel) {
  if (provider == Provider::native) return "auto";
  if (std::optional<std::string> fresh = freshCachedModel(defaults, provider)) return *fresh;
  // A failed fetch stores nothing and leaves the old time in place, so the next call asks the
  // provider again rather than treating the stale model as fresh.
  if (std::optional<std::string> latest = fetchLatestModel(provider, key, cancel)) {
    storeResolvedModel(defaults, provider, *latest);
    return *latest;
  }
  const std::optional<std::string> cached = cachedModel(defaults, provider);
  return cached ? *cached : defaultModel(provider);
}

// Yields nullopt for every failure alike, whether transport, status, unreadable body or no
// matching model, and leaves the fallback to resolveModel. Nothing is cached here.
std::optional<std::string> VXMAIPrefs::fetchLatestModel(Provider provider, std::string_view key, VXMAICancel* cancel) {
  if (provider == Provider::native) return std::nullopt;
  VXMHTTPRequest request;
  request.timeoutSeconds = 10;
  request.maxBodyBytes = kVXMAIMaxReplyBytes;
  // Lets the caller's cancel object reach the running request through its flag; with a null cancel
  // the request has only its time limit.
  if (cancel) request.cancel = cancel->flag();
  const std::string base = vxmAIProviderBase(provider);
  const std::string k(key);
  switch (provider) {
    case Provider::claude:
      // Only this one answer is read and no further page is requested, so the query asks for a
      // large page to get the newest model into it.
      request.url = base + "/v1/models?limit=1000";
      request.headers = {{"x-api-key", k}, {"anthropic-version", "2023-06-01"}};
      break;
    case Provider::openai:
      request.url = base + "/v1/models";
      request.headers = {{"Authorization", "Bearer " + k}};
      break;
    case Provider::gemini:
      request.url = base + "/v1beta/models?pageSize=1000";
      request.headers = {{"x-goog-api-key", k}};
      break;
    case Provider::native: break;
  }
  const VXMHTTPResponse response = vxmPerformHTTP(request);
  // Stricter than testKey, which accepts the whole 2xx range: only a plain 200 is read as a model
  // list.
  if (!response.reached || response.status != 200) return std::nullopt;
  const nlohmann::json list = nlohmann::json::parse(response.body, nullptr, false);
  if (!list.is_object()) return std::nullopt;
  switch (provider) {
    case Provider::claude: return latestClaudeModel(list);
    case Provider::openai: return latestOpenAIModel(list);
    case Provider::gemini: return latestGeminiModel(list);
    case Provider::native: break;
  }
  return std::nullopt;
}

// Reads leading numbers split at separator and stops at the first piece that isn't a number below
// 1000, keeping what came before. With '-', "4-1-12345678" gives {4, 1} and "4-latest" gives {4};
// text that starts with a word gives an empty version, which callers skip.
std::vector<long long> VXMAIPrefs::modelVersion(std::string_view text, char separator) {
  std::vector<long long> version;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) {
      // Empty pieces are passed over, so "4..5" split at '.' gives {4, 5}. One at the very end
      // finishes the loop.
      if (end == text.size()) break;
      continue;
    }
    size_t i = 0;
    bool negative = false;
    if (piece[0] == '+' || piece[0] == '-') {
      negative = piece[0] == '-';
      i = 1;
    }
    if (i == piece.size()) break;
    long long value = 0;
    bool digits = true;
    for (; i < piece.size(); ++i) {
      if (piece[i] < '0' || piece[i] > '9') {
        digits = false;
        break;
      }
      value = value * 10 + (piece[i] - '0');
      // Leaving as soon as the value reaches 1000 also keeps a long run of digits from
      // overflowing: value never exceeds 9999.
      if (value >= 1000) break;
    }
    if (!digits || value >= 1000) break;
    version.push_back(negative ? -value : value);
    if (end == text.size()) break;
  }
  return version;
}

// Compares number by number with missing places read as 0, so {4, 1} is newer than {4}, while {4}
// and {4, 0} are equal and neither is newer. Numbers are compared as integers: {4, 10} is newer
// than {4, 9}.
bool VXMAIPrefs::isNewerVersion(const std::vector<long long>& a, const std::vector<long long>& b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const long long x = i < a.size() ? a[i] : 0;
    const long long y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

namespace {

// Collects the ids from a {"data": [{"id": "..."}]} list in their given order. Entries of another
// shape are skipped, and a missing or wrong "data" gives an empty list.
std::vector<std::string> aiPrefsListIds(const nlohmann::json& list) {
  std::vector<std::string> ids;
  const auto data = list.find("data");
  if (data == list.end() || !data->is_array()) return ids;
  for (const nlohmann::json& item : *data) {
    if (!item.is_object()) continue;
    const auto id = item.find("id");
    if (id != item.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

// The first id of the newest version among those version() reads a version from.
template <typename Version>
std::optional<std::string> aiPrefsNewest(const std::vector<std::string>& ids, Version version) {
  std::optional<std::string> kept;
  std::vector<long long> keptVersion;
  for (const std::string& id : ids) {
    std::optional<std::vector<long long>> v = version(id);
    // An id is dropped when version() rejects it and also when no number could be read from it.
    if (!v || v->empty()) continue;
    // Only a strictly newer version replaces the kept one, so among equal versions the provider's
    // list order decides.
    if (!kept || VXMAIPrefs::isNewerVersion(*v, keptVersion)) {
      kept = id;
      keptVersion = *v;
    }
  }
  return kept;
}

}  // namespace

// Considers only ids that begin with the prefix. "claude-opus-4-1-12345678" counts as {4, 1}, the
// same as "claude-opus-4-1", so whichever of the two is listed first is returned.
std::optional<std::string> VXMAIPrefs::latestClaudeModel(const nlohmann::json& list) {
  static constexpr std::string_view prefix = "claude-opus-";
  return aiPrefsNewest(aiPrefsListIds(list), [](const std::string& id) -> std::optional<std::vector<long long>> {
    if (id.rfind(prefix, 0) != 0) return std::nullopt;
    return modelVersion(std::string_view(id).substr(prefix.size()), '-');
  });
}

std::optional<std::string> VXMAIPrefs::latestOpenAIModel(const nlohmann::json& list) {
  static constexpr std::string_view prefix = "gpt-";
  return aiPrefsNewest(aiPrefsListIds(list), [](const std::string& id) -> std::optional<std::vector<long long>> {
    if (id.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string_view rest = std::string_view(id).substr(prefix.size());
    // Only digits and dots may follow the prefix, which leaves out variants: "gpt-5.6" is read as
    // {5, 6}, while "gpt-5.6-mini" and "gpt-4o" are rejected.
    if (rest.empty() || rest.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    return modelVersion(rest, '.');
  });
}

// Picks the newest model of one family, and among equal versions the one with the plainest name.
// For family "pro", "models/gemini-3.1-pro-preview" loses its "models/", reads as version {3, 1}
// from the text before "-pro", and keeps the suffix "-preview". The name is returned without
// "models/".
std::optional<std::string> VXMAIPrefs::pickGeminiModel(const nlohmann::json& models, std::string_view family) {
  if (!models.is_array()) return std::nullopt;
  std::optional<std::string> kept;
  std::vector<long long> keptVersion;
  int keptRank = -1;
  const std::string marker = "-" + std::string(family);
  for (const nlohmann::json& model : models) {
    if (!model.is_object()) continue;
    const auto nameIt = model.find("name");
    const auto methods = model.find("supportedGenerationMethods");
    if (nameIt == model.end() || !nameIt->is_string() || methods == model.end() || !methods->is_array()) continue;
    bool generates = false, allStrings = true;
    for (const nlohmann::json& m : *methods) {
      if (!m.is_string()) allStrings = false;
      else if (m == "generateContent") generates = true;
    }
    // The model must list generateContent, and a single method that is not a string rules the
    // whole entry out.
    if (!allStrings || !generates) continue;
    std::string name = nameIt->get<std::string>();
    if (name.rfind("models/", 0) == 0) name = name.substr(7);
    if (name.rfind("gemini-", 0) != 0) continue;
    const std::string rest = name.substr(7);
    const size_t at = rest.find(marker);
    if (at == std::string::npos) continue;
    const std::vector<long long> version = modelVersion(std::string_view(rest).substr(0, at), '.');
    // The version must stand before the family word; a name with no number there cannot be ranked
    // and is skipped.
    if (version.empty()) continue;
    std::string suffix = rest.substr(at + marker.size());
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool excluded = false;
    // These words are looked for only after the family marker and in lower case, so a suffix such
    // as "-preview-TTS" is excluded as well.
    for (const char* word : {"image", "tts", "live", "vision"})
      if (suffix.find(word) != std::string::npos) excluded = true;
    if (excluded) continue;
    // The plain name ranks above "-preview", and that above every other suffix. Rank only settles
    // ties: "gemini-2.5-pro" beats "gemini-2.5-pro-preview", but "gemini-3.1-pro-preview" beats
    // both by version.
    const int rank = suffix.empty() ? 2 : suffix == "-preview" ? 1 : 0;
    // The lengths must match too, because isNewerVersion treats {3} and {3, 0} as equal. Between
    // those two neither is newer and rank is not consulted, so the one listed first stays.
    const bool sameVersion = !isNewerVersion(version, keptVersion) && !isNewerVersion(keptVersion, version) &&
                             version.size() == keptVersion.size();
    if (!kept || isNewerVersion(version, keptVersion) || (sameVersion && rank > keptRank)) {
      kept = name;
      keptVersion = version;
      keptRank = rank;
    }
  }
  return kept;
}

std::optional<std::string> VXMAIPrefs::latestGeminiModel(const nlohmann::json& list) {
  const auto models = list.find("models");
  // A named array, because all is a reference and needs something that outlives the expression
  // when the list has no usable "models".
  const nlohmann::json empty = nlohmann::json::array();
  const nlohmann::json& all = models != list.end() && models->is_array() ? *models : empty;
  // Family comes before version: a "pro" model is taken even when a "flash" model has a higher
  // number, and "flash" is tried only when no "pro" model qualifies.
  if (std::optional<std::string> pro = pickGeminiModel(all, "pro")) return pro;
  return pickGeminiModel(all, "flash");
}
