#pragma once
// The Practice window: the minutes practised on each of the last four weeks' days as bars, and
// for the song and loop chosen in its list the speed reached in each stretch over time, as a
// line; "Export as CSV…" writes the whole journal to a file the user picks. What it shows is
// read from the journal on its own thread each time the window opens and whenever a stretch is
// written while it shows.
#include "practice/journal/QV_JournalSummary.h"

#include <QPointer>
#include <QWidget>

class QBarSet;
class QBarCategoryAxis;
class QChart;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;
class QV_PracticeJournal;

class QV_PracticeWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDays = 28;

    explicit QV_PracticeWindow(QV_PracticeJournal* journal, QWidget* parent = nullptr);

    // Draws these stretches (what the journal read), the days ending today.
    void showStretches(const QVector<QV_PracticeStretch>& stretches);
    // Writes the stretches shown as CSV; false (and the user told) when the file cannot be written.
    bool exportTo(const QString& path);

    QBarSet* minutesPerDay() const { return _minutes; }
    QLineSeries* speedReached() const { return _speed; }
    QComboBox* practisedChoice() const { return _practisedChoice; }
    QPushButton* exportButton() const { return _export; }
    QLabel* emptyNote() const { return _emptyNote; }

signals:
    // The journal was read and drawn (tests wait for it).
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeMinutesChart();
    QWidget* makeSpeedChart();
    void showMinutes();
    void showSpeedOfChoice();
    void askExportPath();

    QPointer<QV_PracticeJournal> _journal;
    QVector<QV_PracticeStretch> _stretches;
    QVector<QVJournalSummary::Practised> _practised;
    QBarSet* _minutes = nullptr;
    QBarCategoryAxis* _days = nullptr;
    QValueAxis* _minutesAxis = nullptr;
    QLineSeries* _speed = nullptr;
    QDateTimeAxis* _timeAxis = nullptr;
    QValueAxis* _speedAxis = nullptr;
    QComboBox* _practisedChoice = nullptr;
    QPushButton* _export = nullptr;
    QLabel* _emptyNote = nullptr;
};
