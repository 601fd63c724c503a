/*
 * Fits simultaneous pages into the memory budget: 200 MiB pages allow 2, 600 MiB pages still 1.
 */
#include "export/commands/ordered_pages.h"

namespace vxm_export {

int orderedPageThreads(uint64_t largestPageBytes) {
  if (largestPageBytes == 0) return kOrderedPageThreads;
  return int(std::clamp<uint64_t>(kOrderedPageMemory / largestPageBytes, 1, kOrderedPageThreads));
}

}  // namespace vxm_export
