// From a MIDI message sent to the action's effect on the engine, through a real MIDI port: a
// private JACK server on its dummy driver (64-frame cycles at 48 kHz), a test device sending a
// note, the program's inputs and mappings, and an action that sets the engine's speed. The main
// thread waits in its event loop as the program's does, so the eventfd wake-up is in the figure.
// - midi_to_action_ms: median from sending the note to the engine's new speed;
// - midi_port_delivery_ms: the reference, measured on the same notes: from sending to a bare
//   RtMidi callback on the same port, which is what JACK itself costs;
// - midi_to_action_vs_port_ratio: the first against the second.
#include "audio/QV_AudioController.h"
#include "midi/QV_MidiInputs.h"
#include "midi/QV_MidiMapper.h"
#include "support/midi_sender.h"
#include "support/private_jack_server.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNotes = 300;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 95 / 100];
}

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

std::atomic<int64_t> g_deliveredAt{0};

void delivered(double, std::vector<unsigned char>*, void*)
{
    g_deliveredAt.store(Clock::now().time_since_epoch().count());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qvtest::PrivateJackServer jack(64);
    if (!jack.start()) {
        std::fprintf(stderr, "midi_to_action: jackd did not start\n");
        return 1;
    }
    qvtest::MidiSender sender;
    QV_MidiInputs inputs;
    QV_AudioController audio;
    QAction step;
    step.setObjectName(QStringLiteral("speed.toggle"));
    Clock::time_point effectAt;
    QEventLoop waiting;
    QObject::connect(&step, &QAction::triggered, [&] {
        audio.setPlaybackSpeedPct(audio.playbackSpeedPct() < 100.0f ? 110.0f : 90.0f);
        effectAt = Clock::now();
        waiting.quit();
    });
    QV_MidiMapper mapper(&inputs, [&] { return QList<QAction*>{&step}; });
    mapper.map(step.objectName(), QV_MidiTrigger{QV_MidiTrigger::Kind::Note, 0, 60});

    // The reference listener on the same port.
    RtMidiIn bare(RtMidi::UNIX_JACK, "reference");
    for (int tries = 0; tries < 200 && !inputs.inputNames().contains(sender.inputName()); ++tries)
        QTest::qWait(10);
    for (unsigned i = 0; i < bare.getPortCount(); ++i)
        if (QString::fromStdString(bare.getPortName(i)) == sender.inputName().mid(6))
            bare.openPort(i, "in");
    bare.setCallback(delivered);
    QTest::qWait(300); // JACK makes new connections live at one of its next cycles
    if (!bare.isPortOpen() || !inputs.inputNames().contains(sender.inputName())) {
        std::fprintf(stderr, "midi_to_action: the device's port was not found\n");
        return 1;
    }

    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase(0, 3000);
    std::vector<double> toAction, toPort;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.setInterval(500);
    QObject::connect(&giveUp, &QTimer::timeout, &waiting, &QEventLoop::quit);
    for (int i = 0; i < kNotes; ++i) {
        QThread::usleep(phase(random)); // any moment of JACK's cycle
        const float before = audio.playbackSpeedPct();
        g_deliveredAt = 0;
        giveUp.start();
        const Clock::time_point sent = Clock::now();
        sender.noteOn(0, 60);
        waiting.exec();
        giveUp.stop();
        // The reference listener is another client of the same JACK cycle, which may run after
        // the program's: its time is taken when it comes, not given up for.
        for (int spins = 0; spins < 500 && g_deliveredAt == 0; ++spins)
            QThread::usleep(100);
        if (std::abs(audio.playbackSpeedPct() - before) < 1.0f || g_deliveredAt == 0)
            continue;
        toAction.push_back(msSince(sent, effectAt));
        toPort.push_back(msSince(sent, Clock::time_point(Clock::duration(g_deliveredAt.load()))));
    }
    if (toAction.size() < kNotes / 2) {
        std::fprintf(stderr, "midi_to_action: only %zu of %d notes arrived\n", toAction.size(), kNotes);
        return 1;
    }
    const double action = median(toAction), port = median(toPort);
    std::printf("midi_to_action_ms: %.3f ms (p95 %.3f ms, %zu notes)\n", action, percentile95(toAction), toAction.size());
    std::printf("midi_port_delivery_ms: %.3f ms\n", port);
    std::printf("midi_to_action_vs_port_ratio: %.2f\n", port > 0 ? action / port : 0.0);
    return 0;
}
