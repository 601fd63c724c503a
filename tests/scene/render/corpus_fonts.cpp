// Every test of this program draws text with the corpus fonts, configured as
// the scoring tool configures them, so that goldens and corpus counts do not
// depend on the fonts installed.
#include "scene/render_corpus/corpus_render.h"

namespace {
const bool kCorpusFonts = [] {
  corpus::use_corpus_fonts();
  return true;
}();
}  // namespace
