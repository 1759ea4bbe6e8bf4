#pragma once
// A line in the transport area that says what the song's analysis found, at the speed and pitch
// it plays: "92 BPM → 69 at 75 %  ·  B minor  ·  +14 cents from A440". Empty until the analysis
// comes; it follows the speed and pitch as they change.
#include <QLabel>

class QV_AudioController;
class QV_PracticeController;

class QV_SongAnalysisLabel : public QLabel {
    Q_OBJECT
public:
    QV_SongAnalysisLabel(QV_PracticeController* practice, QV_AudioController* audio, QWidget* parent = nullptr);

private:
    void refresh();

    QV_PracticeController* _practice;
    QV_AudioController* _audio;
};
