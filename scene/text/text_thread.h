// Threaded area text: boxes chained by "data-vxm-thread-next" (the next
// box's id), the story kept on the head. Navigation and capability tests over
// a scene; the commands themselves are TextEditor operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

class Scene;

// The first element in document order whose id is ref without one leading
// "#"; 0 for an empty reference or none.
uint64_t resolve_id_ref(const Scene& scene, std::string_view ref);

bool is_area_text(const Scene& scene, uint64_t nid);
uint64_t thread_next_of(const Scene& scene, uint64_t nid);
uint64_t thread_prev_of(const Scene& scene, uint64_t nid);
uint64_t thread_head_of(const Scene& scene, uint64_t nid);
bool is_threaded(const Scene& scene, uint64_t nid);
std::string id_of(const Scene& scene, uint64_t nid);

// 0x1 create, 0x100 release, 0x10000 remove.
uint32_t thread_caps(const Scene& scene, const std::vector<uint64_t>& nids);
// An area box without character styles that does not use the paragraph
// engine.
bool can_take_text_wrap(const Scene& scene, uint64_t nid);

}  // namespace svgscene
