#pragma once
// Storing imported Activities a batch at a time.

#include <cstdint>
#include <vector>

#include "store/activity_store.h"

namespace varnola {

struct ImportedActivity {
    ActivityDraft draft;
    std::vector<uint32_t> resources;
};

// Stores every Activity of the batch, each for its Resources, and empties the batch. True
// when all were stored; *failed counts those that were not.
bool store_import_batch(const ActivityContext& ctx, std::vector<ImportedActivity>& batch,
                        size_t* failed);

}  // namespace varnola
