/*
 * Puts four actions in the audio controller's catalogue, which turn the position heard now into a
 * loop of 1, 2, 4 or 8 bars. loopBars() looks for the beats in seconds and hands the edges to the
 * practice controller in frames.
 */
#include "practice/QV_LoopBarsCommands.h"

#include "audio/QV_ActionCatalogue.h"
#include "audio/QV_AudioController.h"
#include "practice/QV_PracticeController.h"
#include "practice/analysis/QV_BeatSnapping.h"

#include <QAction>

#include <cmath>

QV_LoopBarsCommands::QV_LoopBarsCommands(QV_PracticeController* practice, QObject* parent)
    : QObject(parent), _practice(practice)
{
    QV_AudioController* audio = practice->audio();
    if (!audio)
        return;
    const struct {
        const char* name;
        int bars;
        QString text;
    } commands[] = {{QVActionName::loopOneBar, 1, tr("Loop This Bar")},
                    {QVActionName::loopTwoBars, 2, tr("Loop These 2 Bars")},
                    {QVActionName::loopFourBars, 4, tr("Loop These 4 Bars")},
                    {QVActionName::loopEightBars, 8, tr("Loop These 8 Bars")}};
    for (const auto& command : commands) {
        connect(audio->actions()->add(command.name, command.text), &QAction::triggered, this,
                [this, bars = command.bars] { loopBars(bars); });
    }
}

bool QV_LoopBarsCommands::loopBars(int bars)
{
    const QV_SongAnalysis* analysis = _practice ? _practice->songAnalysis() : nullptr;
    if (!analysis || !_practice->audio())
        return false;
    const double rate = _practice->sampleRate();
    // Frames become seconds here and go back to frames below at the same rate: at 44100, heard
    // frame 88200 is 2.0 s, and an edge at 2.5 s becomes frame 110250.
    const double now = double(_practice->audio()->heardFrame()) / rate;
    const auto loop = QVBeatSnapping::barsFrom(now, *analysis, bars, kBeatsPerBar);
    return loop && _practice->setLoopFrames(uint64_t(std::llround(loop->first * rate)), uint64_t(std::llround(loop->second * rate)));
}
