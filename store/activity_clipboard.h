#pragma once
// An Activity cut or copied to the clipboard and pasted back, in this calendar or another:
// the "VELMO_TASKREC" block built from the stored copy and the paste rules. Moving the bytes
// to and from the system clipboard is system_clipboard.h's.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/activity_store.h"
#include "store/clipboard_block.h"

namespace varnola {

// The block for the stored copy with this serial (re-read, with its note and the login
// names of its group's Resources); none when the copy cannot be read.
std::optional<ClipboardBlock> make_activity_block(const ActivityContext& ctx, uint32_t serial,
                                                  bool cut);

// Copy: the block's bytes for the clipboard; empty when the copy cannot be read.
std::vector<uint8_t> copy_activity(const ActivityContext& ctx, uint32_t serial);

// Cut: only a user who is both the copy's Resource and its assigner may cut it; otherwise
// nothing happens (empty result). The copy is deleted once its block is made; a slate no
// other copy names is moved into the OBJ/CB folder, which the block then names.
std::vector<uint8_t> cut_activity(const ActivityContext& ctx, uint32_t serial);

// How a pasted Activity gets a slate of its own (given the block and its object folder on
// disk); returns the new slate's file name in OBJ, or "" for none. Unset: the slate and its
// objects are copied into this calendar's OBJ under new names (copy_slate), the source's
// files left as they are.
using CopySlate = std::function<std::string(const ClipboardBlock& block)>;

// Pastes a block taken from the clipboard on `day`: the start date becomes `day` and the
// stop date moves by as many days. When the block comes from this calendar, the Activity is
// added for the Resources of its source group (by id, the cut copy's own Resource included);
// from another calendar, for the Users whose non-empty login names match, or for the current
// user when none does. The block is outside input and is checked before use: a damaged block,
// or one naming an object folder that is not a calendar's, is refused. True when the
// Activity was added.
bool paste_activity(const ActivityContext& ctx, std::span<const uint8_t> bytes, CalDate day,
                    const CopySlate& copy_slate = {});

}  // namespace varnola
