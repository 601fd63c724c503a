// Content-stream tokeniser: the operator spans and the trailing bytes join
// back to the input byte for byte, each span follows the one before it,
// every operand read from text lies inside its operator's span (an array's
// or dictionary's elements inside it), the throwing form agrees with the
// error flag, and numbers and names written by the engine read back as the
// same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "pdf/content/pdfc.h"

namespace {

// The operand's source text lies within [lo, hi); so do its elements', within it.
void check_inside(const pdfc::Operand& operand, const char* lo, const char* hi, int depth = 0) {
  const char* inner_lo = lo;
  const char* inner_hi = hi;
  if (operand.src) {
    FUZZ_CHECK_MSG(operand.src >= lo && operand.src + operand.src_len <= hi,
                   "an operand's source lies outside its span");
    inner_lo = operand.src;
    inner_hi = operand.src + operand.src_len;
  }
  if (depth < 64)
    for (const pdfc::Operand& e : operand.elements) check_inside(e, inner_lo, inner_hi, depth + 1);
}

// Written numbers and names read back as themselves through the tokeniser.
int round_trips = 0;
void check_written(const pdfc::Operand& operand) {
  if (++round_trips > 64) return;
  if (operand.kind == pdfc::Operand::Number && std::isfinite(operand.number)) {
    const std::string text = pdfc::format_number(operand.number) + " w";
    pdfc::ContentList back = pdfc::parse_bytes(text.data(), text.size());
    FUZZ_CHECK_MSG(back.ops.size() == 1 && back.ops[0].operands.size() == 1 &&
                       back.ops[0].operands[0].number == operand.number,
                   "number written as " + text);
  } else if (operand.kind == pdfc::Operand::Name && operand.text.find('\0') == std::string::npos) {
    // A null byte stands for a damaged name's stray "#" and is written back as
    // that "#", so only other names read back unchanged.
    const std::string text = pdfc::format_name(operand.text) + " gs";
    pdfc::ContentList back = pdfc::parse_bytes(text.data(), text.size());
    FUZZ_CHECK_MSG(back.ops.size() == 1 && back.ops[0].operands.size() == 1, "name written as " + text);
    FUZZ_CHECK_SAME(operand.text, back.ops[0].operands[0].text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  pdfc::ContentList list = pdfc::parse_bytes(text, size);
  FUZZ_CHECK_SAME(std::string_view(text, size), pdfc::join_spans(list));

  size_t next = 0;
  round_trips = 0;
  for (const pdfc::Op& op : list.ops) {
    FUZZ_CHECK_MSG(op.offset == next, "spans are not contiguous");
    FUZZ_CHECK(op.buffer && op.offset + op.length <= op.buffer->size());
    next = op.offset + op.length;
    const std::string_view span = op.span();
    FUZZ_CHECK(pdfc::op_code(op.keyword) == op.code || op.code == pdfc::op::BI);
    for (const pdfc::Operand& operand : op.operands) {
      check_inside(operand, span.data(), span.data() + span.size());
      check_written(operand);
    }
  }
  FUZZ_CHECK(next + list.trailing.size() == size);

  bool threw = false;
  try {
    pdfc::parse(std::string_view(text, size));
  } catch (const std::runtime_error&) {
    threw = true;
  }
  FUZZ_CHECK_MSG(threw == list.error, "the throwing form disagrees with the error flag");
  return 0;
}
