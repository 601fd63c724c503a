// PDF functions (sampled, exponential, stitching and PostScript calculator
// programs) built from fuzz bytes, prepared and evaluated.
//
// Layout: byte 0 chooses the type (0, 2, 3, 4 by its value modulo 4), byte 1
// the input and output counts, byte 2 whether a Range is given and the bits
// per sample; the rest is the calculator program (type 4), the sizes and
// samples (type 0) or raw doubles (types 2 and 3: C0, C1, N, bounds, encode).
// What must hold: preparing refuses with FnParseError and nothing else; an
// evaluation gives, for any input (outside the Domain, infinite, NaN), outputs
// inside the Range when one is given, and the same outputs every time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "pdf/colour/calculator.h"
#include "pdf/colour/function.h"

namespace {

// Doubles read from the bytes, eight at a time; zero once they run out.
struct DoubleReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  double next() {
    double v = 0;
    if (pos + sizeof v <= size) std::memcpy(&v, data + pos, sizeof v);
    pos += sizeof v;
    return v;
  }
  std::vector<double> next(size_t n) {
    std::vector<double> out;
    for (size_t i = 0; i < n; ++i) out.push_back(next());
    return out;
  }
};

std::vector<double> unit_pairs(int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), {0.0, 1.0});
  return out;
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static constexpr int kTypes[] = {0, 2, 3, 4};
  static constexpr int kBits[] = {1, 2, 4, 8, 12, 16, 24, 32};
  colr::FnSpec spec;
  spec.type = kTypes[data[0] % 4];
  const bool one_input = spec.type == 2 || spec.type == 3;
  const int m = one_input ? 1 : 1 + data[1] % 3;
  const int n = 1 + (data[1] >> 2) % 4;
  const bool with_range = (data[2] & 1) != 0 || spec.type == 0 || spec.type == 4;
  spec.domain = unit_pairs(m);
  if (with_range) spec.range = unit_pairs(n);
  const uint8_t* rest = data + 3;
  const size_t rest_size = size - 3;
  DoubleReader doubles{rest, rest_size};

  switch (spec.type) {
    case 0: {
      size_t at = 0;
      for (int i = 0; i < m; ++i) spec.size.push_back(at < rest_size ? 1 + rest[at++] % 6 : 2);
      spec.bits_per_sample = kBits[(data[2] >> 1) % 8];
      spec.samples.assign(reinterpret_cast<const char*>(rest) + at, rest_size - at);
      break;
    }
    case 2:
      spec.c0 = doubles.next(size_t(n));
      spec.c1 = doubles.next(size_t(n));
      spec.n = doubles.next();
      break;
    case 3: {
      const int k = 1 + (data[2] >> 1) % 3;
      for (int i = 0; i < k; ++i) {
        colr::FnSpec sub;
        sub.type = 2;
        sub.domain = unit_pairs(1);
        sub.c0 = doubles.next(size_t(n));
        sub.c1 = doubles.next(size_t(n));
        sub.n = 1;
        spec.functions.push_back(sub);
      }
      spec.bounds = doubles.next(size_t(k - 1));
      spec.encode = doubles.next(size_t(2 * k));
      break;
    }
    default:
      spec.program.assign(reinterpret_cast<const char*>(rest), rest_size);
      break;
  }

  std::unique_ptr<colr::PreparedFn> fn;
  try {
    fn = std::make_unique<colr::PreparedFn>(spec);
  } catch (const colr::FnParseError&) {
    return 0;
  }
  FUZZ_CHECK(fn->inputs() == m && fn->outputs() == n);

  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double probes[] = {0, 1, 0.5, 0.25, -1e300, 1e300, kInf, -kInf, std::nan("")};
  for (size_t p = 0; p < std::size(probes); ++p) {
    double in[3];
    for (int i = 0; i < m; ++i) in[i] = probes[(p + size_t(i)) % std::size(probes)];
    double out[4], again[4];
    const bool ok = fn->eval(in, out);
    FUZZ_CHECK(fn->eval(in, again) == ok);
    for (int j = 0; j < n; ++j) {
      FUZZ_CHECK_MSG(same(out[j], again[j]), "two evaluations of one input differ");
      if (with_range)
        FUZZ_CHECK_MSG(out[j] >= spec.range[2 * size_t(j)] && out[j] <= spec.range[2 * size_t(j) + 1],
                       "an output outside the Range: " + std::to_string(out[j]));
    }
  }
  return 0;
}
