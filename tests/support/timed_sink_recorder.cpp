/*
 * A thread of the recorder's own reads the sink's monitor in small blocks, appends the left
 * channel to the samples and adds one mark per block with the time its last sample left the sink.
 * start() launches that thread and stop() joins it. secondsOf() reads the marks without a lock, so
 * it belongs after stop().
 */
#include "support/timed_sink_recorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace qvtest {

namespace {
constexpr int kRate = 44100;
constexpr size_t kBlockFrames = 128; // about 3 ms: the time of each block is known closely
} // namespace

double steadySeconds()
{
    return std::chrono::duration<double>(TimedSinkRecorder::Clock::now().time_since_epoch()).count();
}

TimedSinkRecorder::TimedSinkRecorder(const QString& sink, const QByteArray& server) : _sink(sink), _server(server) {}

TimedSinkRecorder::~TimedSinkRecorder()
{
    stop();
}

bool TimedSinkRecorder::start()
{
    // Room for a minute of sound, so that growing the vectors does not hold up the reading thread
    // during that time.
    _samples.reserve(size_t(kRate) * 60);
    _marks.reserve(size_t(kRate) * 60 / kBlockFrames);
    _thread = std::thread([this] { record(); });
    // The thread connects first; a recorder that cannot connect reports it at once.
    for (int waited = 0; waited < 3000 && !_failed.load() && _samples.empty(); waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // True means that no failure was seen during the wait, which ends after about 3 s even if no
    // sample has come.
    return !_failed.load();
}

void TimedSinkRecorder::record()
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // 128 frames of two 4-byte floats are 1024 bytes; asking for fragments this small keeps the
    // server from delivering sound in large, late lumps.
    attr.fragsize = uint32_t(kBlockFrames * 2 * sizeof(float));
    const QByteArray device = (_sink + QStringLiteral(".monitor")).toUtf8();
    int error = 0;
    pa_simple* stream = pa_simple_new(_server.isEmpty() ? nullptr : _server.constData(), "timed recorder", PA_STREAM_RECORD, device.constData(), "monitor",
                                      &spec, nullptr, &attr, &error);
    if (!stream) {
        _failed.store(true);
        return;
    }
    std::vector<float> block(kBlockFrames * 2);
    while (!_quit.load()) {
        if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &error) < 0) {
            _failed.store(true);
            break;
        }
        // Taken straight after the read, before the latency query can add its own delay.
        const double now = steadySeconds();
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        for (size_t i = 0; i < kBlockFrames; ++i)
            _samples.push_back(block[2 * i]);
        _marks.push_back({_samples.size() - 1, now - double(latency) * 1e-6});
    }
    pa_simple_free(stream);
}

void TimedSinkRecorder::stop()
{
    if (!_thread.joinable())
        return;
    // The thread looks at this flag between blocks, so the join waits for the read in progress.
    _quit.store(true);
    _thread.join();
}

double TimedSinkRecorder::secondsOf(size_t index) const
{
    if (_marks.empty())
        return 0;
    // The block's own mark, counted back at the sample rate (the marks of single blocks jitter
    // with the scheduler; the median of the nearby ones is steadier).
    auto it = std::lower_bound(_marks.begin(), _marks.end(), index, [](const Mark& m, size_t i) { return m.endIndex < i; });
    // An index past the last mark is counted from the last mark.
    if (it == _marks.end())
        --it;
    std::vector<double> estimates;
    const auto from = it - std::min<std::ptrdiff_t>(it - _marks.begin(), 8);
    const auto to = std::min(_marks.end(), it + 9);
    // Each nearby mark gives its own estimate: for index 1000, the mark ending at 1023 is moved
    // back 23 / 44100 s (0.52 ms), the one ending at 1151 by 151 / 44100 s (3.42 ms).
    for (auto m = from; m != to; ++m)
        estimates.push_back(m->seconds - (double(m->endIndex) - double(index)) / kRate);
    std::nth_element(estimates.begin(), estimates.begin() + estimates.size() / 2, estimates.end());
    return estimates[estimates.size() / 2];
}

} // namespace qvtest
