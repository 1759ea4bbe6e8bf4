#include "practice/analysis/QV_TempoTracking.h"

#include "practice/analysis/QV_AubioSetup.h"

#include <aubio/aubio.h>
// The beat tracker on its own (aubio keeps it out of its main header).
#include <aubio/tempo/beattracking.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {
constexpr double kSlowestBpm = 40, kFastestBpm = 250;
constexpr double kShortestSongSeconds = 6;
constexpr size_t kFewestOnsets = 8;
// Below this share of its energy at the beat period the detection function has no steady pulse.
constexpr double kWeakestPeriodicity = 0.1;
// A faster level is the beat when its pulses carry this share of the onsets of the best slower
// level: its off-beats then hold at least half as much as its on-beats.
constexpr double kLevelShare = 0.75;
// Beats that wander off a straight line by more than this share of a period are no steady beat.
constexpr double kMostScatter = 0.12;

// aubio's beat tracker over the detection function, for its estimate of the tempo (0 when it
// has none). It reads the function in windows of about six seconds, one after the other (aubio's
// own tempo object moves on by a quarter window; for one estimate of the whole song that only
// costs four times as much).
double aubioTempoEstimate(const std::vector<float>& strength, double hopSeconds, double sampleRate)
{
    uint_t window = 1;
    while (window < uint_t(5.8 / hopSeconds))
        window *= 2;
    const uint_t step = window;
    aubio_beattracking_t* tracker = nullptr;
    fvec_t *frame = nullptr, *out = nullptr;
    {
        std::lock_guard<std::mutex> lock(QVAubioSetup::planLock());
        tracker = new_aubio_beattracking(window, uint_t(std::lround(hopSeconds * sampleRate)), uint_t(sampleRate));
        frame = new_fvec(window);
        out = new_fvec(step);
    }
    double bpm = 0;
    if (tracker) {
        for (size_t end = window; end <= strength.size(); end += step) {
            std::copy(strength.begin() + long(end - window), strength.begin() + long(end), frame->data);
            aubio_beattracking_do(tracker, frame, out);
        }
        bpm = aubio_beattracking_get_bpm(tracker);
    }
    std::lock_guard<std::mutex> lock(QVAubioSetup::planLock());
    if (tracker)
        del_aubio_beattracking(tracker);
    del_fvec(frame);
    del_fvec(out);
    return bpm;
}

std::vector<double> autocorrelation(const std::vector<double>& e, size_t maxLag)
{
    std::vector<double> acf(maxLag + 1, 0.0);
    for (size_t lag = 0; lag <= maxLag && lag < e.size(); ++lag) {
        double sum = 0;
        for (size_t i = lag; i < e.size(); ++i)
            sum += e[i] * e[i - lag];
        acf[lag] = sum / double(e.size() - lag);
    }
    return acf;
}

// The fractional lag of the autocorrelation's highest peak within [lo, hi].
double peakLag(const std::vector<double>& acf, double lo, double hi)
{
    const size_t a = size_t(std::max(1.0, std::floor(lo))), b = std::min(acf.size() - 2, size_t(std::ceil(hi)));
    size_t best = a;
    for (size_t lag = a; lag <= b; ++lag)
        if (acf[lag] > acf[best])
            best = lag;
    const double l = acf[best - 1], c = acf[best], r = acf[best + 1];
    const double denom = l - 2 * c + r;
    return double(best) + (denom < 0 ? 0.5 * (l - r) / denom : 0.0);
}

// How much of the onsets falls on a pulse of this period: over 8-second stretches, the mean of
// the function on the pulse at its best phase, averaged over the stretches.
double pulseSalience(const std::vector<double>& e, double period, double hopSeconds)
{
    const size_t stretch = size_t(8.0 / hopSeconds);
    // The strongest value within a hop of a point, so a fractional period does not fall between
    // the one or two hops an onset's peak is wide.
    const auto near = [&e](double x) {
        const long i = std::lround(x);
        double best = 0;
        for (long j = i - 1; j <= i + 1; ++j)
            if (j >= 0 && j < long(e.size()))
                best = std::max(best, e[size_t(j)]);
        return best;
    };
    double total = 0;
    int stretches = 0;
    for (size_t start = 0; start < e.size(); start += stretch) {
        const size_t end = std::min(e.size(), start + stretch);
        double best = 0;
        for (double phase = 0; phase < period; phase += 1) {
            double sum = 0;
            int count = 0;
            for (double x = double(start) + phase; x < double(end); x += period, ++count)
                sum += near(x);
            if (count)
                best = std::max(best, sum / count);
        }
        total += best;
        ++stretches;
    }
    return stretches ? total / stretches : 0;
}

// Beats by dynamic programming: each hop's best score is its own onset strength plus the best
// score of a beat between half and twice a period earlier, less a penalty for straying from the
// period; the beats are read back from the best score near the end.
std::vector<size_t> placeBeats(const std::vector<double>& e, double period)
{
    constexpr double tightness = 400;
    const size_t n = e.size();
    std::vector<double> score(n, 0.0);
    std::vector<long> previous(n, -1);
    const long nearest = std::max(1L, long(std::lround(period / 2))), farthest = long(std::lround(2 * period));
    std::vector<double> penalty(size_t(farthest + 1), 0.0);
    for (long gap = nearest; gap <= farthest; ++gap) {
        const double stray = std::log(double(gap) / period);
        penalty[size_t(gap)] = tightness * stray * stray;
    }
    for (size_t t = 0; t < n; ++t) {
        double best = 0;
        long from = -1;
        for (long gap = nearest; gap <= farthest && gap <= long(t); ++gap) {
            const double s = score[t - size_t(gap)] - penalty[size_t(gap)];
            if (from < 0 || s > best) {
                best = s;
                from = long(t) - gap;
            }
        }
        // A chain that would only lose by going on starts afresh here.
        const bool goesOn = from >= 0 && best > 0;
        score[t] = e[t] + (goesOn ? best : 0);
        previous[t] = goesOn ? from : -1;
    }
    size_t last = n ? n - 1 : 0;
    for (size_t t = n > size_t(period) ? n - size_t(period) : 0; t < n; ++t)
        if (score[t] > score[last])
            last = t;
    std::vector<size_t> beats;
    for (long t = n ? long(last) : -1; t >= 0; t = previous[size_t(t)])
        beats.push_back(size_t(t));
    std::reverse(beats.begin(), beats.end());
    return beats;
}

// Beats before the music starts and after it stops carry no onset: they are dropped.
void trimSilentEnds(std::vector<size_t>& beats, const std::vector<double>& e)
{
    double mean = 0;
    for (size_t b : beats)
        mean += e[b];
    mean = beats.empty() ? 0 : mean / double(beats.size());
    const auto weak = [&](size_t b) { return e[b] < 0.1 * mean; };
    while (!beats.empty() && weak(beats.back()))
        beats.pop_back();
    const auto first = std::find_if_not(beats.begin(), beats.end(), weak);
    beats.erase(beats.begin(), first);
}

// The beat at hop b moved to the top of its onset's peak, to a fraction of a hop.
double refineBeat(const std::vector<double>& e, size_t b, double period)
{
    const long reach = std::max(1L, long(period / 8));
    size_t top = b;
    for (long d = -reach; d <= reach; ++d) {
        const long i = long(b) + d;
        if (i > 0 && i + 1 < long(e.size()) && e[size_t(i)] > e[top])
            top = size_t(i);
    }
    if (top == 0 || top + 1 >= e.size())
        return double(top);
    const double l = e[top - 1], c = e[top], r = e[top + 1];
    const double denom = l - 2 * c + r;
    return double(top) + (denom < 0 ? 0.5 * (l - r) / denom : 0.0);
}

// Fits time = a + period * index, the index of each beat counted in periods from the first, and
// gives the period and the scatter about the line as a share of the period.
std::pair<double, double> fitBeatLine(const std::vector<double>& seconds, double roughPeriod)
{
    std::vector<double> index(seconds.size(), 0.0);
    for (size_t i = 1; i < seconds.size(); ++i)
        index[i] = index[i - 1] + std::max(1.0, std::round((seconds[i] - seconds[i - 1]) / roughPeriod));
    const double n = double(seconds.size());
    const double mx = std::accumulate(index.begin(), index.end(), 0.0) / n;
    const double my = std::accumulate(seconds.begin(), seconds.end(), 0.0) / n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
        sxy += (index[i] - mx) * (seconds[i] - my);
        sxx += (index[i] - mx) * (index[i] - mx);
    }
    const double period = sxx > 0 ? sxy / sxx : roughPeriod;
    double residual = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
        const double d = seconds[i] - (my + period * (index[i] - mx));
        residual += d * d;
    }
    return {period, std::sqrt(residual / n) / period};
}
} // namespace

QV_TempoResult trackTempo(const QV_OnsetDetection& detection, size_t frames, double sampleRate)
{
    QV_TempoResult result;
    const double hopSeconds = detection.hopSeconds;
    if (double(frames) / sampleRate < kShortestSongSeconds || detection.onsetSeconds.size() < kFewestOnsets
        || hopSeconds <= 0)
        return result;
    const std::vector<double>& e = detection.normalised;
    const double slowestLag = 60.0 / kSlowestBpm / hopSeconds, fastestLag = 60.0 / kFastestBpm / hopSeconds;
    const std::vector<double> acf = autocorrelation(e, size_t(2 * slowestLag) + 2);
    if (acf.empty() || acf[0] <= 0)
        return result;

    const double aubioBpm = aubioTempoEstimate(detection.strength, hopSeconds, sampleRate);
    double period = aubioBpm >= kSlowestBpm / 2 && aubioBpm <= kFastestBpm * 2
                        ? peakLag(acf, 0.94 * 60.0 / aubioBpm / hopSeconds, 1.06 * 60.0 / aubioBpm / hopSeconds)
                        : peakLag(acf, fastestLag, slowestLag);
    if (acf[size_t(std::lround(period))] / acf[0] < kWeakestPeriodicity)
        return result;

    // The metrical level.
    std::vector<double> levels;
    for (double factor : {0.5, 1.0, 2.0}) {
        const double lag = factor * period;
        if (lag >= fastestLag * 0.97 && lag <= slowestLag * 1.03)
            levels.push_back(peakLag(acf, 0.97 * lag, 1.03 * lag));
    }
    if (levels.empty())
        return result;
    std::vector<double> salience;
    for (double lag : levels)
        salience.push_back(pulseSalience(e, lag, hopSeconds));
    period = levels.back();
    for (size_t i = 0; i + 1 < levels.size(); ++i)
        if (salience[i] >= kLevelShare * *std::max_element(salience.begin() + long(i) + 1, salience.end())) {
            period = levels[i];
            break;
        }

    std::vector<size_t> beats = placeBeats(e, period);
    trimSilentEnds(beats, e);
    if (beats.size() < 4)
        return result;
    for (size_t b : beats)
        result.beatSeconds.push_back(detection.secondsOfValue(refineBeat(e, b, period)));
    const auto [beatPeriod, scatter] = fitBeatLine(result.beatSeconds, period * hopSeconds);
    if (scatter > kMostScatter || beatPeriod <= 0) {
        result.beatSeconds.clear();
        return result;
    }
    result.found = true;
    result.beatsPerMinute = 60.0 / beatPeriod;
    return result;
}
