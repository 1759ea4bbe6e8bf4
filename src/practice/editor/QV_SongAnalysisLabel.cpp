/*
 * Builds one line of text from the controller's song analysis and the current speed and pitch. It
 * rebuilds the whole line on each change signal and once at construction, so it keeps no analysis
 * of its own.
 */
#include "practice/editor/QV_SongAnalysisLabel.h"

#include "audio/QV_AudioController.h"
#include "practice/QV_PracticeController.h"
#include "practice/analysis/QV_AnalysisText.h"

#include <QStringList>

QV_SongAnalysisLabel::QV_SongAnalysisLabel(QV_PracticeController* practice, QV_AudioController* audio, QWidget* parent)
    : QLabel(parent), _practice(practice), _audio(audio)
{
    setAccessibleName(tr("Song analysis"));
    connect(practice, &QV_PracticeController::analysisChanged, this, &QV_SongAnalysisLabel::refresh);
    connect(audio, &QV_AudioController::speedChanged, this, &QV_SongAnalysisLabel::refresh);
    connect(audio, &QV_AudioController::pitchChanged, this, &QV_SongAnalysisLabel::refresh);
    refresh();
}

void QV_SongAnalysisLabel::refresh()
{
    const QV_SongAnalysis* a = _practice->songAnalysis();
    if (!a) {
        clear();
        return;
    }
    // Speed affects only the tempo text and pitch only the key text. Key and tuning are joined in
    // only when not empty, which avoids a separator with nothing after it.
    QStringList parts = {QVAnalysisText::tempo(a->tempoFound, a->beatsPerMinute, _audio->playbackSpeedPct())};
    for (const QString& part : {QVAnalysisText::key(a->keyFound, a->keyTonic, a->keyIsMinor, _audio->playbackPitch()),
                                QVAnalysisText::tuning(a->tuningFound, a->tuningCents)})
        if (!part.isEmpty())
            parts << part;
    setText(parts.join(QStringLiteral("  ·  ")));
}
