#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// The console report, keeping each benchmark's real time in seconds for the ratios printed
// after it.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    explicit RecordingReporter(std::map<std::string, double>& seconds) : seconds_(seconds) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            seconds_[run.benchmark_name()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double>& seconds_;
};
