// Mutated record files: open, check, scan and one write must end in results, never in a
// crash or a sanitizer report.
//
// Input: a first byte < 0x80 patches a small valid set (pairs of 3-byte offset and xor byte
// spread over the DAT, IDX and JNL, then an optional cut); otherwise the rest is split into
// three raw files by two length bytes.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fault_file_io.h"
#include "platform/record_store.h"
#include "platform/store_files.h"

using namespace varnola;

namespace {

struct Base {
    std::string dat, idx, jnl;
};

const FileDef& def() {
    static FileDef d = calendar_file_def(kTasksFile, "/c");
    return d;
}

// A set of 60 records, and a journal left by a transaction that was cut short.
const Base& base() {
    static Base b = [] {
        MemFileIO mem;
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        st.set_create(def());
        st.set_open(def());
        std::vector<uint8_t> r(215, 0);
        for (uint32_t s = 2; s < 62; ++s) {
            std::memcpy(&r[2], &s, 4);
            uint32_t res = s % 4;
            std::memcpy(&r[10], &res, 4);
            st.rec_add(kTasksFile, r.data());
        }
        st.set_close(def());
        Base out;
        out.dat = mem.contents("/c/tasks.DAT");
        out.idx = mem.contents("/c/tasks.IDX");
        FaultFileIO dying(mem);
        {
            RecordStore w(dying);
            w.store_init(34, 34, 4);
            w.set_open(def());
            dying.fail_nth(5, 5, FaultFileIO::kWrite, true);
            uint32_t s = 100;
            std::memcpy(&r[2], &s, 4);
            w.rec_add(kTasksFile, r.data());
        }
        out.jnl = mem.contents("/c/tasks.JNL");
        return out;
    }();
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string files[3];
    if (data[0] < 0x80) {
        const Base& b = base();
        files[0] = b.dat;
        files[1] = b.idx;
        files[2] = (data[0] & 1) ? b.jnl : "";
        size_t i = 1;
        for (; i + 4 <= size; i += 4) {
            uint32_t off = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
            std::string& f = files[off % 3];
            if (!f.empty()) f[(off / 3) % f.size()] ^= static_cast<char>(data[i + 3]);
        }
        if (data[0] & 2) {
            std::string& f = files[(data[0] >> 2) % 3];
            f.resize(f.size() / 2 + (size % 4096));
        }
    } else {
        if (size < 3) return 0;
        size_t a = data[1] * 64u, b = data[2] * 64u, at = 3;
        size_t lens[3] = {a, b, size};
        for (int k = 0; k < 3; ++k) {
            size_t n = std::min(lens[k], size - at);
            files[k].assign(reinterpret_cast<const char*>(data + at), n);
            at += n;
        }
    }
    MemFileIO mem;
    mem.put("/c/tasks.DAT", files[0]);
    mem.put("/c/tasks.IDX", files[1]);
    if (!files[2].empty()) mem.put("/c/tasks.JNL", files[2]);

    check_set(mem, def(), 10);
    RecordStore st(mem, StoreOptions{10, true});
    st.store_init(34, 34, 4);
    if (st.set_open(def()) == 0) {
        std::vector<uint8_t> buf(215);
        int rc = st.read_first(kTaskSerialIndex, buf.data());
        for (int n = 0; rc == 0 && n < 500; ++n) rc = st.read_next(kTaskSerialIndex, buf.data());
        uint32_t key = 1;
        st.key_to_order(kTaskResourceIndex, &key);
        rc = st.read_set_first(kTaskResourceIndex, &key, buf.data(), 4);
        for (int n = 0; rc == 0 && n < 500; ++n) rc = st.read_set_next(kTaskResourceIndex, buf.data());
        uint32_t hi = 0;
        st.highest_key(kTaskSerialIndex, &hi);
        std::vector<uint8_t> r(215, 0);
        uint32_t s = hi + 1;
        std::memcpy(&r[2], &s, 4);
        st.rec_add(kTasksFile, r.data());
        if (st.read_first(kTaskStartIndex, buf.data()) == 0) st.rec_delete(kTasksFile);
        st.set_close(def());
    }
    std::vector<std::string> log;
    if (repair_set(mem, def(), log, 10) == 0) {
        CheckResult cr = check_set(mem, def(), 10);
        if (!cr.clean) __builtin_trap();  // a repair that reports success must leave a clean set
    }
    return 0;
}
