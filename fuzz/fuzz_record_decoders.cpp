// Feeds arbitrary bytes to every record decoder, as a damaged shared file or a hostile
// clipboard block would. Whatever decodes must re-encode to bytes that decode to the same
// record: nothing read may exceed what its field can hold.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "store/calendar_record.h"
#include "store/clipboard_block.h"
#include "store/done_record.h"
#include "store/id_list.h"
#include "store/note_record.h"
#include "store/resource_record.h"
#include "store/task_record.h"
#include "store/user_config_record.h"

namespace {

using namespace varnola;

// Checks one decoder against its encoder. Input that decode refuses is a normal outcome and ends
// the check; once it accepts, encode must give bytes that decode again to an equal Rec. Records
// are compared, not bytes, so the encoder may write another form of the same values. An abort is
// how a failed check reaches the fuzzer.
template <typename Rec, typename Decode, typename Encode>
void round_trip(std::span<const uint8_t> bytes, Decode decode, Encode encode) {
    Rec first;
    if (!decode(bytes, first).ok) return;
    const auto again = encode(first);
    Rec second;
    if (!decode(std::span<const uint8_t>(again.data(), again.size()), second).ok) std::abort();
    if (!(first == second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    // Cuts the input to a record's size but never pads it: with n of 200 and 50 input bytes the
    // decoder gets 50, so short records are tried too.
    auto fixed = [&](size_t n) { return bytes.subspan(0, std::min(n, size)); };

    round_trip<TaskRecord>(
        fixed(TaskRecord::kSize), [](auto b, TaskRecord& r) { return decode_task(b, r); },
        [](const TaskRecord& r) { return encode_task(r); });
    round_trip<DoneRecord>(fixed(DoneRecord::kSize), decode_done, encode_done);
    round_trip<ResourceRecord>(fixed(ResourceRecord::kSize), decode_resource, encode_resource);
    round_trip<UserConfigRecord>(fixed(UserConfigRecord::kSize), decode_user_config,
                                 encode_user_config);
    round_trip<CalendarRecord>(fixed(CalendarRecord::kSize), decode_calendar_record,
                               encode_calendar_record);
    // The note is written in the Added layout whatever the input used, so both must decode to the
    // same note.
    round_trip<NoteRecord>(bytes, decode_note,
                           [](const NoteRecord& r) { return encode_note(r, NoteLayout::Added); });
    round_trip<IdList>(bytes, decode_id_list, encode_id_list);
    round_trip<ClipboardBlock>(
        bytes,
        [](auto b, ClipboardBlock& c) {
            // The predicate accepts any string, so it never causes a refusal here.
            return decode_clipboard_block(b, c, [](const std::string&) { return true; });
        },
        encode_clipboard_block);
    return 0;
}
