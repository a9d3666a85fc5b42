/*
 * Replaces a private Activity's description with a fixed text for a viewer who is neither its
 * Resource nor its assigner.
 */
#include "store/visible_description.h"

namespace varnola {

bool description_hidden(const TaskRecord& rec, uint32_t viewer) {
    return rec.is_private() && rec.resource != viewer && rec.assigner != viewer;
}

std::string visible_description(const TaskRecord& rec, uint32_t viewer) {
    return description_hidden(rec, viewer) ? std::string(kPrivateHiddenText) : rec.description;
}

}  // namespace varnola
