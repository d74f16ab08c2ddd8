#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>

// The console report, keeping each benchmark's real time per iteration (the median of its
// repetitions when it has some) so that a program can print the ratios it is after once every
// benchmark has run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            // With repetitions the median stands for them all: the times of a loaded machine
            // wander, and one slow repetition says little.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                m_medians[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !m_medians[name]) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
    }
    // The time of a benchmark by its full name; 0 when it did not run.
    double time(const std::string &name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, bool> m_medians;
};
