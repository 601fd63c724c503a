// The swatch library's bookkeeping on the drawing: removing the links to a
// deleted swatch, making swatches for the colours that have none, and
// counting each swatch's users. Unlike the other commands these never
// rebuild a lost drawing, and they work on the whole drawing, not on the
// selection.
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

// A use count as the palette reads it.
int64_t use_count(const VXMJSON& value) {
  if (value.is_number_integer())
    return value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX
                                                                                      : value.get<int64_t>();
  if (!value.is_number_float()) return 0;
  const double v = std::trunc(value.get<double>());
  if (!std::isfinite(v)) return 0;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  return int64_t(v);
}

}  // namespace

void VXMSkiaEngine::js_swatch_delete_refs_a(const std::string& swatchId, VXMDone done) {
  road(std::move(done), [this, swatchId](VXMDone done) {
    if (!model().hasMaster() || !model().masterSwatchDeleteRefs(swatchId)) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_swatch_autocreate_a(VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this](VXMCompletion<int64_t> done) {
    if (!model().hasMaster()) return vxm_complete(done, int64_t(0));
    const int64_t created = model().masterSwatchAutocreate();
    if (created < 1) return vxm_complete(done, created);
    finishNativeEdit([done, created](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, created);
    });
  });
}

void VXMSkiaEngine::js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) {
  using Usage = std::map<std::string, int64_t>;
  road<Usage>(std::move(done), Usage(), [this](VXMCompletion<Usage> done) {
    Usage usage;
    if (model().hasMaster()) {
      const VXMJSON answer = model().masterSwatchUsage();
      if (answer.is_object())
        for (const auto& [id, count] : answer.items()) usage[id] = use_count(count);
    }
    vxm_complete(done, std::move(usage));
  });
}
