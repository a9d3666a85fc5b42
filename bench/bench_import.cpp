// Importing 100,000 delimited lines: the program's import (parse, store in batches, fsync at
// every commit) against a plain parse of the same file by the same parser, building the same
// records and storing nothing, and against the sqlite3 shell's .import of the same file into
// a table keyed as the tasks file is (serial as the primary key; resource, group, assigner and
// start date indexed). The three run interleaved in the same rounds; the best round of each
// is compared, and every round checks that all three hold 100,000 records.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "exchange/text_fields.h"
#include "exchange/text_import.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/resources.h"

extern char** environ;

using namespace varnola;
namespace fs = std::filesystem;

namespace {

constexpr int kLines = 100000;

struct Best {
    double parse = 1e30, import = 1e30, sqlite = 1e30;
};
Best best;

std::string base_dir() {
    return (fs::temp_directory_path() / ("varnola_bench_import_" + std::to_string(getpid())))
        .string();
}

std::string make_file(const std::string& dir) {
    const std::string path = dir + "/lines.txt";
    std::ofstream out(path, std::ios::binary);
    char line[160];
    for (int i = 0; i < kLines; ++i) {
        const int month = 1 + i % 12, day = 1 + i % 28, year = 1993 + i % 10, hour = 8 + i % 9;
        std::snprintf(line, sizeof line,
                      "Schedule,Meeting number %d about item %d,%s, ,%02d,%02d,%04d,%02d,00,"
                      "%02d,%02d,%04d,%02d,30\r\n",
                      i, i * 7, i % 2 ? "Room1" : "Room2", month, day, year, hour, month, day, year,
                      hour);
        out << line;
    }
    return path;
}

ImportSettings settings(const std::string& path) {
    ImportSettings s;
    s.path = path;
    s.fields = kCurrentFields;
    return s;
}

ImportEnv env_for(const CalendarDb* db) {
    ImportEnv env;
    env.base.kind = TaskRecord::kKindSchedule;
    env.base.assigner = kSetupUserId;
    env.base.repeat_kind = 1;
    env.base.set_tune("Bond");
    // As the program does: each name is looked up once per import.
    auto cache = std::make_shared<std::map<std::string, uint32_t>>();
    env.find_resource = [db, cache](const std::string& name) -> uint32_t {
        auto it = cache->find(name);
        if (it != cache->end()) return it->second;
        const uint32_t id =
            db ? find_by_name(*db, name) : (name == "Room1" ? 0x81000002 : 0x81000003);
        (*cache)[name] = id;
        return id;
    };
    return env;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int run_sqlite_import(const std::string& db, const std::string& csv) {
    const std::string import = ".import " + csv + " tasks";
    std::vector<std::string> args = {"sqlite3", "-csv", "-batch", db, import};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid, "sqlite3", &fa, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int64_t sqlite_rows(const std::string& db) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT count(*) FROM tasks", -1, &st, nullptr);
    int64_t n = -1;
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return n;
}

void make_sqlite(const std::string& db) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    // The CSV's fourteen values, then the group and assigner the file does not carry; the
    // serial is the row id.
    sqlite3_exec(
        h,
        "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
        "CREATE TABLE tasks(serial INTEGER PRIMARY KEY, type, description, resource,"
        " priority, m1, d1, y1, h1, i1, m2, d2, y2, h2, i2, grp, assigner);"
        "CREATE INDEX t_res ON tasks(resource); CREATE INDEX t_grp ON tasks(grp);"
        "CREATE INDEX t_asg ON tasks(assigner); CREATE INDEX t_start ON tasks(y1, m1, d1);",
        nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

void BM_Import100k(benchmark::State& state) {
    const std::string dir = base_dir();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = make_file(dir);
    // SQLite's .import fills the leading serial from the file: give it a copy with a serial
    // column, so that it, too, has a primary key that is not its row counter alone.
    const std::string csv = dir + "/lines.csv";
    {
        std::ifstream in(file, std::ios::binary);
        std::ofstream out(csv, std::ios::binary);
        std::string line;
        int serial = 2;
        while (std::getline(in, line)) out << serial++ << "," << line << "\n";
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        // 1. The plain parse.
        {
            const int fd = open_import_file(file, nullptr);
            std::vector<ParsedLine> parsed;
            parsed.reserve(kLines);
            const auto t0 = std::chrono::steady_clock::now();
            const int n = parse_import_file(settings(file), fd, env_for(nullptr), &parsed);
            const double t = seconds_since(t0);
            ::close(fd);
            if (n != kLines) state.SkipWithError("parse lost lines");
            best.parse = std::min(best.parse, t);
        }
        // 2. The import into an empty calendar, fsync on.
        {
            const std::string cal = dir + "/cal" + std::to_string(round);
            fs::create_directories(cal);
            RecordingPrompter boxes;
            ScopedPrompter scoped(&boxes);
            RecordStore store;  // fsync at every commit
            store.store_init(34, 34, 4);
            for (int f : kCalendarSetOrder) store.set_create(calendar_file_def(f, cal));
            RecordStore* previous = select_instance(&store);
            const CalendarDb db{store, cal};
            UserConfigRecord config;
            create_setup_user(db, "Ann", config);
            add_resource(db, "Room1", kSetupUserId);
            add_resource(db, "Room2", kSetupUserId);
            ActivityContext ctx;
            ctx.store = &store;
            ctx.calendar_dir = cal;
            const int fd = open_import_file(file, nullptr);
            int64_t size = fs::file_size(file);
            const auto t0 = std::chrono::steady_clock::now();
            const ImportResult r =
                read_import_file(ctx, settings(file), fd, size, env_for(&db), ImportHooks{});
            const double t = seconds_since(t0);
            ::close(fd);
            store.set_open(calendar_file_def(kTasksFile, cal));
            const int64_t count = store.record_count(kTasksFile);
            store.set_close(calendar_file_def(kTasksFile, cal));
            select_instance(previous);
            if (r.stored != kLines || count != kLines) state.SkipWithError("import lost lines");
            best.import = std::min(best.import, t);
            fs::remove_all(cal);
        }
        // 3. SQLite's .import.
        {
            const std::string db = dir + "/peer" + std::to_string(round) + ".db";
            make_sqlite(db);
            const auto t0 = std::chrono::steady_clock::now();
            const int rc = run_sqlite_import(db, csv);
            const double t = seconds_since(t0);
            if (rc != 0 || sqlite_rows(db) != kLines) state.SkipWithError("sqlite3 .import failed");
            best.sqlite = std::min(best.sqlite, t);
            fs::remove(db);
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_Import100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nImport of %d lines, best of the interleaved rounds:\n", kLines);
    std::printf("  plain parse (floor)        %9.1f ms\n", best.parse * 1000);
    std::printf("  import, fsync on           %9.1f ms = %5.2fx the parse (target <= 3x) %s\n",
                best.import * 1000, best.import / best.parse,
                best.import / best.parse <= 3 ? "met" : "NOT MET");
    std::printf("  sqlite3 .import, 5 keys    %9.1f ms; import / sqlite3 = %5.2fx\n",
                best.sqlite * 1000, best.import / best.sqlite);
    return 0;
}
