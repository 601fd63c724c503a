/*
 * Holds the process's one width function behind a mutex. Both are allocated once and never
 * deleted, so they stay usable during static destruction.
 */
#include "pdf/text/width_provider.h"

#include <mutex>

namespace pdft {

namespace {

std::mutex& slot_mutex()
{
    static auto* m = new std::mutex();
    return *m;
}

WidthProvider& slot()
{
    static auto* p = new WidthProvider();
    return *p;
}

}  // namespace

void set_width_provider(WidthProvider provider)
{
    std::lock_guard<std::mutex> lock(slot_mutex());
    slot() = std::move(provider);
}

WidthProvider width_provider()
{
    std::lock_guard<std::mutex> lock(slot_mutex());
    return slot();
}

double provided_width(const std::string& font, uint32_t scalar)
{
    // Called on a copy outside the lock, so a provider may itself replace the slot without
    // deadlock.
    const WidthProvider p = width_provider();
    return p ? p(font, scalar) : -1;
}

}  // namespace pdft
