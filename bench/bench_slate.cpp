// A work slate of 20 embedded objects of 2 MiB each, saved and opened again as the slate
// window does it (Exit saves every object file and the slate, opening reads and decodes them
// all), against writing the same bytes to 20 files with fsync and reading them back. Both
// sides run alternately in the same rounds; the objects read back are checked equal to what
// was written. The floor is one pass over the bytes in memory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "ole/ole_client.h"
#include "ole/slate_window.h"
#include "store/slate_file.h"

namespace {

using namespace varnola;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kObjects = 20;
constexpr size_t kObjectBytes = size_t(2) << 20;

struct Fixture {
    std::string dir;
    std::string slate;
    std::vector<std::vector<uint8_t>> contents;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        char pattern[] = "/tmp/varnola-bench-slate-XXXXXX";
        x.dir = mkdtemp(pattern);
        fs::create_directories(x.dir + "/OBJ/CB");
        std::mt19937 gen(7);
        for (int i = 0; i < kObjects; ++i) {
            std::vector<uint8_t> b(kObjectBytes);
            for (auto& c : b) c = uint8_t(gen());
            x.contents.push_back(std::move(b));
        }
        x.slate = create_empty_slate(x.dir);
        SlateWindow* w = SlateWindow::open(x.dir, x.slate, "");
        for (int i = 0; i < kObjects; ++i)
            w->add_object(embed_bytes("object" + std::to_string(i) + ".bin", x.contents[i]));
        w->command(slate_cmd::kExit);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return x;
    }();
    return f;
}

std::vector<double> ours_ms, peer_ms, floor_ms;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The program's path: open the slate (every object read and decoded), Exit (every object
// file and the slate written, synced and renamed into place).
double run_ours(const Fixture& f) {
    const auto t = Clock::now();
    SlateWindow* w = SlateWindow::open(f.dir, f.slate, "");
    if (!w || w->objects().size() != size_t(kObjects)) std::abort();
    for (int i = 0; i < kObjects; ++i)
        if (w->objects()[i]->data().content != f.contents[i]) std::abort();
    if (!w->command(slate_cmd::kExit)) std::abort();
    const double ms = ms_since(t);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed window goes
    return ms;
}

// The peer: each object's bytes written to a file with fsync, then read back.
double run_peer(const Fixture& f) {
    const auto t = Clock::now();
    for (int i = 0; i < kObjects; ++i) {
        const std::string p = f.dir + "/peer" + std::to_string(i);
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, f.contents[i].data(), kObjectBytes) != ssize_t(kObjectBytes)) std::abort();
        ::fsync(fd);
        ::close(fd);
    }
    std::vector<uint8_t> back(kObjectBytes);
    for (int i = 0; i < kObjects; ++i) {
        const std::string p = f.dir + "/peer" + std::to_string(i);
        int fd = ::open(p.c_str(), O_RDONLY);
        if (::read(fd, back.data(), kObjectBytes) != ssize_t(kObjectBytes)) std::abort();
        ::close(fd);
        if (back != f.contents[i]) std::abort();
    }
    return ms_since(t);
}

double run_floor(const Fixture& f) {
    std::vector<uint8_t> copy(kObjectBytes);
    const auto t = Clock::now();
    for (int i = 0; i < kObjects; ++i) std::memcpy(copy.data(), f.contents[i].data(), kObjectBytes);
    benchmark::DoNotOptimize(copy.data());
    return ms_since(t);
}

void BM_SlateSaveAndReopen_VsFsyncCopy(benchmark::State& state) {
    const Fixture& f = fixture();
    int round = 0;
    for (auto _ : state) {
        // Alternate which side goes first, so neither always finds a warm cache.
        double ours, peer;
        if (round++ % 2 == 0) {
            ours = run_ours(f);
            peer = run_peer(f);
        } else {
            peer = run_peer(f);
            ours = run_ours(f);
        }
        ours_ms.push_back(ours);
        peer_ms.push_back(peer);
        floor_ms.push_back(run_floor(f));
        state.SetIterationTime((ours + peer) / 1000.0);
    }
}
BENCHMARK(BM_SlateSaveAndReopen_VsFsyncCopy)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = median(ours_ms), peer = median(peer_ms), floor = median(floor_ms);
    std::printf(
        "slate of %d x 2 MiB embedded objects, save + reopen: ours %.1f ms, fsync copy "
        "%.1f ms, ratio %.2f (target <= 1.5), floor (one pass in memory) %.1f ms\n",
        kObjects, ours, peer, peer > 0 ? ours / peer : 0, floor);
    fs::remove_all(fixture().dir);
    benchmark::Shutdown();
    return 0;
}
