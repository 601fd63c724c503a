// What the drawing editor's page answers the engine's calls: the value of
// an evaluated call (the input read as JSON, else as a JSON text holding the
// input), read by every decoder the web editor engine has.
// - No decoder throws: a missing or mistyped answer gives its default.
// - What a decoder gives holds what it promises: a positive number above 0,
//   a whole number from an integral value, an object from an object text, a
//   script result that says "no webview" when there was no answer and
//   succeeds silently for an answer that is not a text.
// - An answer decoded twice gives the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engines/core/engine_values.h"
#include "engines/core/text_edit_state.h"
#include "engines/core/web_engine.h"
#include "engines/web/editor_calls.h"
#include "fuzz/check.h"

namespace {

using nlohmann::json;

void web_answers_decode(const json& answer) {
  using namespace vxmcalls;
  (void)decodeBoolean(answer);
  (void)decodeCount(answer);
  FUZZ_CHECK(decodeOptionalText(answer).has_value() == answer.is_string());
  FUZZ_CHECK(decodeText(answer, "fallback") == (answer.is_string() ? answer.get<std::string>() : "fallback"));
  FUZZ_CHECK(decodeLayers(answer) == decodeLayers(answer));
  (void)decodeLayerBboxes(answer);
  FUZZ_CHECK(decodeStringList(answer) == decodeStringList(answer));
  FUZZ_CHECK(decodeUndoNames(answer) == decodeUndoNames(answer));
  const VXMTextEditResult edit = decodeTextEditReply(answer);
  if (!answer.is_string()) FUZZ_CHECK(edit == VXMTextEditResult());
  (void)decodeClipCaps(answer);
  (void)decodePathfinderOperands(answer);
  (void)decodeOutlineStroke(answer);
  if (const auto object = decodeObjectWith(answer, "type", true)) FUZZ_CHECK(object->is_object() && (*object)["type"].is_string());
  (void)decodeObjectWith(answer, "rows", false);
  if (const auto positive = decodePositiveNumber(answer)) FUZZ_CHECK(*positive > 0);
  FUZZ_CHECK(decodeObjectText(answer).is_object());
  const int64_t whole = decodeWholeNumber(answer);
  if (answer.is_number_float()) FUZZ_CHECK(whole == 0 || double(whole) == answer.get<double>());
  (void)decodeSwatchUsage(answer);
  (void)vxmWebSymbolList(answer);
  const VXMScriptResult run = vxmWebScriptResult(answer);
  if (answer.is_null()) FUZZ_CHECK(!run.ok && run.error == std::optional<std::string>("no webview"));
  else if (!answer.is_string()) FUZZ_CHECK(run.ok && !run.error && run.output.empty());
  (void)scriptValueText(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = vxmfuzz::bytes(data, size);
  const json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) web_answers_decode(parsed);
  // The same text as the page's string answer (a JSON text the decoders read again).
  web_answers_decode(json(text));
  web_answers_decode(json());
  return 0;
}
