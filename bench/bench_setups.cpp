// Starting the program with a large SETUPS section: the real program started with a script
// that quits at once, on a calendar set up as the program does it, with 0, 4,000 and 40,000
// further entries in SETUPS. Each round starts all three one after the other; the figures are
// the fastest of the rounds (the work is the same each time; a loaded machine only adds).
// The start with 40,000 entries, per entry, must stay within 1.5 times the start with 4,000
// per entry; what the entries add to a start with none is printed beside it. The floor is one
// read of the settings file's bytes.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "store/calendar_set.h"
#include "store/calendar_settings.h"
#include "store/user_config_record.h"

using namespace varnola;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 7;

double fastest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The program's start and quit, in ms; -1 when it did not end well.
double start_once(const std::string& home, const std::string& script) {
    const Clock::time_point t = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("VARNOLA_CONFIG_DIR", (home + "/config/varnola").c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("VARNOLA_NOW", "1993-05-12T09:44:59", 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        const std::string program = VARNOLA_BUILD_DIR "/shell/varnola";
        execl(program.c_str(), program.c_str(), "--script", script.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// The settings file with n more SETUPS entries than the set-up wrote.
std::string with_setups(const std::string& base, int n) {
    std::string extra;
    for (int i = 0; i < n; ++i)
        extra += "/srv/calendars/team" + std::to_string(i) + "=Team " + std::to_string(i) + "\n";
    std::string text = base;
    const size_t at = text.find("[SETUPS]\n");
    if (at == std::string::npos) return text + "[SETUPS]\n" + extra;
    text.insert(at + 9, extra);
    return text;
}

}  // namespace

int main() {
    const std::string home =
        (fs::temp_directory_path() / ("varnola_bench_setups_" + std::to_string(getpid()))).string();
    fs::remove_all(home);
    const std::string settings = home + "/config/varnola";
    fs::create_directories(settings);
    const std::string ini_path = settings + "/VARNOLA.INI";
    {
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        RecordStore store;
        store.store_init(34, 34, 4);
        Profile ini(system_file_io(), ini_path);
        UserConfigRecord config;
        SetupContext ctx{store, ini, "", config};
        if (set_up_calendar(ctx, home + "/cal", "Ann Example", "Team") == SetupResult::Failed) {
            std::printf("the calendar could not be set up\n");
            return 1;
        }
    }
    std::string base;
    read_file(system_file_io(), ini_path, base);
    const std::string script = home + "/quit.txt";
    write_file_atomic(system_file_io(), script, "quit\n");

    const int sizes[] = {0, 4000, 40000};
    std::vector<double> times[3], floors[3];
    for (int round = 0; round < kRounds; ++round) {
        for (int s = 0; s < 3; ++s) {
            const std::string text = with_setups(base, sizes[s]);
            write_file_atomic(system_file_io(), ini_path, text);
            const Clock::time_point t = Clock::now();
            std::string bytes;
            read_file(system_file_io(), ini_path, bytes);
            floors[s].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            const double ms = start_once(home, script);
            if (ms < 0) {
                std::printf("the start with %d entries failed\n", sizes[s]);
                return 1;
            }
            times[s].push_back(ms);
            // The program kept every entry it was given.
            Profile after(system_file_io(), ini_path);
            if (read_setups(after.load()).size() != size_t(sizes[s]) + 1) {
                std::printf("the start with %d entries lost SETUPS entries\n", sizes[s]);
                return 1;
            }
        }
    }
    fs::remove_all(home);

    const double t0 = fastest(times[0]), t4 = fastest(times[1]), t40 = fastest(times[2]);
    const double per4 = t4 / 4000, per40 = t40 / 40000;
    std::printf("Start and quit with a large SETUPS section, fastest of %d rounds:\n", kRounds);
    std::printf("  no extra entries %.1f ms; 4,000 entries %.1f ms; 40,000 entries %.1f ms\n", t0,
                t4, t40);
    std::printf("  floor (one read of the settings file): %.2f ms, %.2f ms, %.2f ms\n",
                fastest(floors[0]), fastest(floors[1]), fastest(floors[2]));
    std::printf(
        "  start per entry: %.2f us at 4,000, %.2f us at 40,000: ratio %.2f (target <= 1.50)\n",
        per4 * 1000, per40 * 1000, per4 > 0 ? per40 / per4 : 0.0);
    std::printf("  what the 40,000 entries add to a start: %.1f ms, %.2f us an entry\n", t40 - t0,
                (t40 - t0) / 40000 * 1000);
    return 0;
}
