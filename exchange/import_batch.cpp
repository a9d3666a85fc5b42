/*
 * Stores imported activities one at a time, continuing past failures, then empties the batch and
 * counts what failed.
 */
#include "exchange/import_batch.h"

namespace varnola {

bool store_import_batch(const ActivityContext& ctx, std::vector<ImportedActivity>& batch,
                        size_t* failed) {
    size_t bad = 0;
    for (ImportedActivity& a : batch)
        if (!add_activity(ctx, a.draft, a.resources)) ++bad;
    batch.clear();
    if (failed) *failed = bad;
    return bad == 0;
}

}  // namespace varnola
