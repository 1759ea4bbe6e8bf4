#include "support/click_marks.h"

#include <algorithm>
#include <cmath>

namespace qvtest {

namespace {
constexpr double kRate = 44100.0;
constexpr uint64_t kClickFrames = 88;     // 2 ms
constexpr float kOnsetThreshold = 0.2f;
constexpr size_t kQuietBefore = 2205;     // 50 ms below the threshold before an onset

std::vector<size_t> onsets(const std::vector<float>& samples)
{
    std::vector<size_t> found;
    size_t quiet = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < kOnsetThreshold) {
            ++quiet;
            continue;
        }
        if (quiet >= kQuietBefore)
            found.push_back(i);
        quiet = 0;
    }
    return found;
}

// The heard frame at `seconds`, between the two readings around it; negative outside them.
double heardAt(const std::vector<HeardReading>& readings, double seconds)
{
    auto after = std::lower_bound(readings.begin(), readings.end(), seconds,
                                  [](const HeardReading& r, double s) { return r.seconds < s; });
    if (after == readings.begin() || after == readings.end())
        return -1;
    const auto before = after - 1;
    const double span = after->seconds - before->seconds;
    if (span <= 0 || span > 0.02)
        return -1; // the readings were not taken closely enough here
    return before->frame + (after->frame - before->frame) * (seconds - before->seconds) / span;
}
} // namespace

float clickTrack(uint64_t frame, uint64_t first, uint64_t period)
{
    if (frame < first || (frame - first) % period >= kClickFrames)
        return 0.0f;
    return 0.8f * float(std::sin(2 * M_PI * 2000.0 * double((frame - first) % period) / kRate));
}

std::vector<double> markErrorsMs(const TimedSinkRecorder& recorder, const std::vector<HeardReading>& readings,
                                 uint64_t first, uint64_t period)
{
    std::vector<double> errors;
    // The 2 kHz burst crosses the threshold within its first quarter period; the click's own
    // frame is its start.
    for (size_t onset : onsets(recorder.samples())) {
        const double heard = heardAt(readings, recorder.secondsOf(onset));
        if (heard < double(first))
            continue;
        const double clicks = std::round((heard - double(first)) / double(period));
        const double clickFrame = double(first) + clicks * double(period);
        errors.push_back(1000.0 * (heard - clickFrame) / kRate);
    }
    return errors;
}

double medianAbs(std::vector<double> values)
{
    if (values.empty())
        return 0;
    for (double& v : values)
        v = std::abs(v);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace qvtest
