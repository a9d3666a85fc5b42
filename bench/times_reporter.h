#pragma once
// The console report, and beside it every benchmark's time per iteration by name for the
// figures a benchmark program prints after its runs (the median of repeated rounds). Failed
// runs and aggregates are not kept.

#include <benchmark/benchmark.h>

#include <algorithm>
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
            // Repeated rounds of one benchmark: its figure is the median of its rounds.
            std::vector<double>& all = rounds_[r.benchmark_name()];
            all.push_back(t);
            std::vector<double> sorted = all;
            std::sort(sorted.begin(), sorted.end());
            const double median =
                sorted.size() % 2 ? sorted[sorted.size() / 2]
                                  : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
            times[r.benchmark_name()] = median;
            // A unit's multiplier is how many of it make a second.
            ms[r.benchmark_name()] = median *
                                     benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                     benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;  // in each benchmark's own unit
    std::map<std::string, double> ms;     // in milliseconds

  private:
    Clock clock_;
    std::map<std::string, std::vector<double>> rounds_;
};
