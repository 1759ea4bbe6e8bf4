#pragma once
// "Loop These Bars": commands of the playback core's catalogue (so they have menu entries, keys
// and MIDI mappings) that make a loop of 1, 2, 4 or 8 bars of four beats from the beat heard now,
// on the beats the song's analysis found. Without a tempo (none found, or not yet) they do
// nothing: the transport area's analysis line says "no tempo found" then.
#include <QObject>
#include <QPointer>

class QV_PracticeController;

namespace QVActionName {
inline constexpr const char* loopOneBar = "loopOneBar";
inline constexpr const char* loopTwoBars = "loopTwoBars";
inline constexpr const char* loopFourBars = "loopFourBars";
inline constexpr const char* loopEightBars = "loopEightBars";
} // namespace QVActionName

class QV_LoopBarsCommands : public QObject {
    Q_OBJECT
public:
    static constexpr int kBeatsPerBar = 4;

    explicit QV_LoopBarsCommands(QV_PracticeController* practice, QObject* parent = nullptr);

    // The loop of `bars` bars from the beat heard now; false (nothing changes) without a tempo
    // or when the loop would not fit.
    bool loopBars(int bars);

private:
    QPointer<QV_PracticeController> _practice;
};
