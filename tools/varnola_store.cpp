// varnola-store: inspection and repair of a calendar's record files.
//
//   varnola-store create DIR              a new, empty calendar: its folders and seven sets
//   varnola-store check DIR               every set; exit 0 only when all are clean
//   varnola-store repair DIR              back up, quarantine unreadable records, rebuild
//   varnola-store dump DIR SET            records of one set (res, tasks, ...) as hex
//   varnola-store hold-lock DIR SET SECS  hold the set's exclusive lock (for tests)

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/calendar_set.h"

using namespace varnola;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: varnola-store create DIR\n"
                 "       varnola-store check DIR\n"
                 "       varnola-store repair DIR\n"
                 "       varnola-store dump DIR SET\n"
                 "       varnola-store hold-lock DIR SET SECONDS\n"
                 "SET is one of res, tasks, donetask, status, config, mail, note\n");
    return 2;
}

int set_number(const std::string& name) {
    for (int n : kCalendarSetOrder)
        if (name == file_base_name(n)) return n;
    return -1;
}

bool present(const FileDef& def) {
    return access((def.path + ".DAT").c_str(), F_OK) == 0 ||
           access((def.path + ".IDX").c_str(), F_OK) == 0;
}

// Messages of the store go to stderr (the default prompter); a directory that holds a
// calendar's files already is refused, never overwritten.
int create(std::string dir) {
    if (dir.empty()) return usage();
    if (dir.front() != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 1;
        dir = std::string(cwd) + "/" + dir;
    }
    RecordStore store;
    if (store.store_init(34, 34, 4) != 0) return 1;
    if (!create_calendar(store, dir, nullptr, false)) return 1;
    std::printf("%s: calendar created\n", dir.c_str());
    return 0;
}

int check(const std::string& dir) {
    bool clean = true;
    for (int n : kCalendarSetOrder) {
        FileDef def = calendar_file_def(n, dir);
        if (!present(def)) {
            std::printf("%s: missing\n", file_base_name(n));
            clean = false;
            continue;
        }
        CheckResult r = check_set(system_file_io(), def);
        if (r.clean) {
            std::printf("%s: clean, %lld records\n", file_base_name(n),
                        static_cast<long long>(r.records));
        } else {
            clean = false;
            for (const auto& f : r.faults) std::printf("%s\n", f.c_str());
        }
    }
    return clean ? 0 : 1;
}

int repair(const std::string& dir) {
    int status = 0;
    for (int n : kCalendarSetOrder) {
        FileDef def = calendar_file_def(n, dir);
        if (!present(def)) continue;
        if (check_set(system_file_io(), def).clean) continue;
        std::vector<std::string> log;
        int rc = repair_set(system_file_io(), def, log);
        for (const auto& l : log) std::printf("%s: %s\n", file_base_name(n), l.c_str());
        if (rc) {
            std::printf("%s: repair failed, error %d\n", file_base_name(n), rc);
            status = 1;
        } else if (!check_set(system_file_io(), def).clean) {
            std::printf("%s: still not clean after repair\n", file_base_name(n));
            status = 1;
        }
    }
    return status;
}

int dump(const std::string& dir, int n) {
    FileDef def = calendar_file_def(n, dir);
    std::vector<std::string> recs;
    int damaged = 0;
    int rc = dump_set(system_file_io(), def, recs, &damaged);
    if (rc) {
        std::fprintf(stderr, "%s: error %d\n", file_base_name(n), rc);
        return 1;
    }
    for (const auto& r : recs) {
        std::printf("%zu bytes:", r.size());
        for (size_t i = 0; i < r.size(); ++i)
            std::printf("%s%02x", i % 32 == 0 ? "\n  " : " ", static_cast<unsigned char>(r[i]));
        std::printf("\n");
    }
    if (damaged) std::printf("%d damaged record(s) not shown\n", damaged);
    return damaged ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1], dir = argv[2];
    if (cmd == "create" && argc == 3) return create(dir);
    if (cmd == "check" && argc == 3) return check(dir);
    if (cmd == "repair" && argc == 3) return repair(dir);
    if ((cmd == "dump" && argc == 4) || (cmd == "hold-lock" && argc == 5)) {
        int n = set_number(argv[3]);
        if (n < 0) return usage();
        if (cmd == "dump") return dump(dir, n);
        int secs = std::atoi(argv[4]);
        int rc = hold_set_lock(system_file_io(), calendar_file_def(n, dir), secs);
        if (rc) std::fprintf(stderr, "%s: error %d\n", argv[3], rc);
        return rc ? 1 : 0;
    }
    return usage();
}
