#pragma once
// The console report, and beside it every benchmark's time per iteration by name for the
// figures a benchmark program prints after its runs. Failed runs and aggregates are not kept.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
  public:
    enum class Clock { Real, Cpu };
    explicit TimesReporter(Clock clock = Clock::Real) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const double t =
                clock_ == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            times[r.benchmark_name()] = t;
            // A unit's multiplier is how many of it make a second.
            ms[r.benchmark_name()] = t * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                     benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;  // in each benchmark's own unit
    std::map<std::string, double> ms;     // in milliseconds

  private:
    Clock clock_;
};
