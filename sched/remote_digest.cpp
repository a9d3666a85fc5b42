/*
 * Reduces a group of task records and their note texts to one 32-bit hash per field class, reports
 * which classes differ between two such results, and copies chosen classes from one record to
 * another. Hashing and copying both cut the plain encoding of a record with the same byte ranges,
 * so a class found to differ is carried over by exactly the bytes that were hashed. Notes and
 * Resources lie outside those ranges: they are hashed separately, and copying them is left to the
 * caller.
 */
#include "sched/remote_digest.h"

#include <algorithm>
#include <set>
#include <span>

namespace varnola {
namespace {

struct Range {
    size_t from, to;
};

// The byte ranges of each record field class in the stored layout (text in plain form).
constexpr Range kRanges[] = {
    {TaskRecord::kOffsetKind, TaskRecord::kOffsetDescription},
    {TaskRecord::kOffsetDescription, TaskRecord::kOffsetStartTime},
    {TaskRecord::kOffsetStartTime, TaskRecord::kOffsetPriority},
    {TaskRecord::kOffsetPriority, TaskRecord::kOffsetAlarmSetting},
    {TaskRecord::kOffsetAlarmSetting, TaskRecord::kOffsetObjectFile},
    {TaskRecord::kOffsetFlags, TaskRecord::kOffsetFlags + 1},
    {TaskRecord::kOffsetRepeatKind, TaskRecord::kOffsetCreatedOn},
};
// A class's enum value is its index in kRanges, so the entries must follow the order of
// GroupField. This checks their number, not their order.
static_assert(std::size(kRanges) == kFieldNote);

// FNV-1a over 64 bits, folded to 32: a change detector, not a defence against someone who
// crafts collisions (whoever can write the transaction calendar can change it anyway).
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    void add_u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        add(b, 4);
    }
    uint32_t value() const { return static_cast<uint32_t>(h ^ (h >> 32)); }
};

}  // namespace

const char* group_field_name(int field) {
    static constexpr const char* kNames[] = {"kind",  "description", "times", "priority", "alarm",
                                             "flags", "repeat",      "note",  "Resources"};
    return field >= 0 && field < int(kGroupFieldCount) ? kNames[field] : "";
}

GroupHashes group_hashes(const std::vector<const TaskRecord*>& copies,
                         const std::vector<std::string>& notes) {
    std::vector<std::set<std::string>> values(kGroupFieldCount);
    for (size_t c = 0; c < copies.size(); ++c) {
        const TaskRecord::Bytes bytes = encode_task(*copies[c], TextForm::Plain);
        for (int f = 0; f < kFieldNote; ++f)
            values[f].insert(
                std::string(bytes.begin() + kRanges[f].from, bytes.begin() + kRanges[f].to));
        values[kFieldNote].insert(c < notes.size() ? notes[c] : std::string());
    }
    GroupHashes out{};
    for (int f = 0; f < kFieldResources; ++f) {
        Fnv h;
        for (const std::string& v : values[f]) {
            // The length in front keeps the boundaries apart: without it the values "ab", "c" and
            // "a", "bc" would feed the same bytes. The set already gives the values sorted and
            // once each, so the order of the copies has no effect.
            h.add_u32(static_cast<uint32_t>(v.size()));
            h.add(reinterpret_cast<const uint8_t*>(v.data()), v.size());
        }
        out[f] = h.value();
    }
    std::vector<uint32_t> resources;
    for (const TaskRecord* c : copies) resources.push_back(c->resource);
    std::sort(resources.begin(), resources.end());
    resources.erase(std::unique(resources.begin(), resources.end()), resources.end());
    Fnv r;
    for (uint32_t id : resources) r.add_u32(id);
    out[kFieldResources] = r.value();
    return out;
}

// Priority is class 3 and note is class 7, so a change in just these two gives 8 + 128 = 136.
uint32_t changed_fields(const GroupHashes& a, const GroupHashes& b) {
    uint32_t bits = 0;
    for (size_t f = 0; f < kGroupFieldCount; ++f)
        if (a[f] != b[f]) bits |= 1u << f;
    return bits;
}

void copy_fields(TaskRecord& to, const TaskRecord& from, uint32_t fields) {
    TaskRecord::Bytes dst = encode_task(to, TextForm::Plain);
    const TaskRecord::Bytes src = encode_task(from, TextForm::Plain);
    for (int f = 0; f < kFieldNote; ++f) {
        if (!(fields & (1u << f))) continue;
        std::copy(src.begin() + kRanges[f].from, src.begin() + kRanges[f].to,
                  dst.begin() + kRanges[f].from);
    }
    TaskRecord out;
    // When the mixed bytes do not decode, `to` keeps its old values.
    if (decode_task(dst, out, TextForm::Plain)) to = std::move(out);
}

}  // namespace varnola
