#include "audio/QV_DefaultShortcuts.h"

#include <array>

namespace {

const std::array kDefaults{
    // The loop: mark A and B (in and out), clear it, go back to A, or step A, B, clear with one key.
    QV_DefaultShortcut{"setLoopStart", QKeySequence(Qt::Key_I)},
    QV_DefaultShortcut{"setLoopEnd", QKeySequence(Qt::Key_O)},
    QV_DefaultShortcut{"clearLoop", QKeySequence(Qt::Key_Delete)},
    QV_DefaultShortcut{"backToLoopStart", QKeySequence(Qt::Key_Backspace)},
    QV_DefaultShortcut{"loop", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
    // Moving either end of the loop a little, or (with Ctrl) a lot: the loop editor's keys.
    QV_DefaultShortcut{"nudgeLoopStartEarlier", QKeySequence(Qt::Key_BracketLeft)},
    QV_DefaultShortcut{"nudgeLoopStartLater", QKeySequence(Qt::Key_BracketRight)},
    QV_DefaultShortcut{"nudgeLoopStartMuchEarlier", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
    QV_DefaultShortcut{"nudgeLoopStartMuchLater", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
    QV_DefaultShortcut{"nudgeLoopEndEarlier", QKeySequence(Qt::Key_Comma)},
    QV_DefaultShortcut{"nudgeLoopEndLater", QKeySequence(Qt::Key_Period)},
    QV_DefaultShortcut{"nudgeLoopEndMuchEarlier", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
    QV_DefaultShortcut{"nudgeLoopEndMuchLater", QKeySequence(Qt::CTRL | Qt::Key_Period)},
    // Speed with Ctrl, pitch with Alt: minus, equals (the plus key), zero to reset.
    QV_DefaultShortcut{"speedDown", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
    QV_DefaultShortcut{"speedUp", QKeySequence(Qt::CTRL | Qt::Key_Equal)},
    QV_DefaultShortcut{"speedReset", QKeySequence(Qt::CTRL | Qt::Key_0)},
    QV_DefaultShortcut{"pitchDown", QKeySequence(Qt::ALT | Qt::Key_Minus)},
    QV_DefaultShortcut{"pitchUp", QKeySequence(Qt::ALT | Qt::Key_Equal)},
    QV_DefaultShortcut{"pitchReset", QKeySequence(Qt::ALT | Qt::Key_0)},
    // The song's own settings.
    QV_DefaultShortcut{"saveSettings", QKeySequence(Qt::CTRL | Qt::Key_S)},
    QV_DefaultShortcut{"removeSettings", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
    // Exporting what is heard.
    QV_DefaultShortcut{"exportSong", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    // Saved loops, by their place in the song's list.
    QV_DefaultShortcut{"recallLoop1", QKeySequence(Qt::Key_1)},
    QV_DefaultShortcut{"recallLoop2", QKeySequence(Qt::Key_2)},
    QV_DefaultShortcut{"recallLoop3", QKeySequence(Qt::Key_3)},
    QV_DefaultShortcut{"recallLoop4", QKeySequence(Qt::Key_4)},
    QV_DefaultShortcut{"recallLoop5", QKeySequence(Qt::Key_5)},
    QV_DefaultShortcut{"recallLoop6", QKeySequence(Qt::Key_6)},
    QV_DefaultShortcut{"recallLoop7", QKeySequence(Qt::Key_7)},
    QV_DefaultShortcut{"recallLoop8", QKeySequence(Qt::Key_8)},
    QV_DefaultShortcut{"recallLoop9", QKeySequence(Qt::Key_9)},
    // A loop of whole bars from the beat heard now: Ctrl and the number of bars.
    QV_DefaultShortcut{"loopOneBar", QKeySequence(Qt::CTRL | Qt::Key_1)},
    QV_DefaultShortcut{"loopTwoBars", QKeySequence(Qt::CTRL | Qt::Key_2)},
    QV_DefaultShortcut{"loopFourBars", QKeySequence(Qt::CTRL | Qt::Key_4)},
    QV_DefaultShortcut{"loopEightBars", QKeySequence(Qt::CTRL | Qt::Key_8)},
    // Practice routines.
    QV_DefaultShortcut{"toggleTrainer", QKeySequence(Qt::CTRL | Qt::Key_T)},
    QV_DefaultShortcut{"toggleCountIn", QKeySequence(Qt::CTRL | Qt::Key_K)},
    QV_DefaultShortcut{"tapTempo", QKeySequence(Qt::Key_T)},
};

} // namespace

std::span<const QV_DefaultShortcut> qvDefaultShortcuts()
{
    return kDefaults;
}

QKeySequence qvDefaultShortcutFor(const QString& actionName)
{
    for (const QV_DefaultShortcut& entry : kDefaults)
        if (actionName == QLatin1String(entry.actionName))
            return entry.key;
    return {};
}
