/*
 * Draws the practice charts from a copy of the journal's stretches. Showing the window, or a
 * written stretch while it is visible, asks the journal for a read; the answer arrives through
 * stretchesRead in showStretches(), which stores the copy, redraws the minutes, rebuilds the song
 * list and then draws the speed line. Choosing another entry redraws only the speed line, from the
 * same copy, and the export uses that copy too. _practised runs parallel to the entries of the
 * combo box, so an index into one is valid for the other.
 */
#include "practice/window/QV_PracticeWindow.h"

#include "practice/journal/QV_PracticeJournal.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QChartView* viewOf(QChart* chart, QWidget* parent)
{
    // Each chart here holds a single series, so a legend would add nothing.
    chart->legend()->hide();
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}
} // namespace

QV_PracticeWindow::QV_PracticeWindow(QV_PracticeJournal* journal, QWidget* parent)
    : QWidget(parent, Qt::Window), _journal(journal)
{
    setObjectName(QStringLiteral("practiceWindow"));
    setWindowTitle(tr("Practice"));
    resize(900, 640);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Minutes practised, last four weeks"), this));
    column->addWidget(makeMinutesChart(), 1);
    auto* choiceRow = new QHBoxLayout;
    auto* choiceLabel = new QLabel(tr("Speed reached in:"), this);
    _practisedChoice = new QComboBox(this);
    _practisedChoice->setAccessibleName(tr("Song and loop"));
    choiceLabel->setBuddy(_practisedChoice);
    choiceRow->addWidget(choiceLabel);
    choiceRow->addWidget(_practisedChoice, 1);
    column->addLayout(choiceRow);
    column->addWidget(makeSpeedChart(), 1);
    auto* bottom = new QHBoxLayout;
    _emptyNote = new QLabel(tr("No practice recorded yet: play a song and it is counted here."), this);
    _export = new QPushButton(tr("Export as CSV…"), this);
    bottom->addWidget(_emptyNote);
    bottom->addStretch(1);
    bottom->addWidget(_export);
    column->addLayout(bottom);
    connect(_practisedChoice, &QComboBox::currentIndexChanged, this, &QV_PracticeWindow::showSpeedOfChoice);
    connect(_export, &QPushButton::clicked, this, &QV_PracticeWindow::askExportPath);
    // Without a journal the window is still fully built, and showStretches() can be called
    // directly to fill it.
    if (!journal)
        return;
    connect(journal, &QV_PracticeJournal::stretchesRead, this, &QV_PracticeWindow::showStretches);
    connect(journal, &QV_PracticeJournal::written, this, [this] {
        // A hidden window skips the read, since showEvent() asks for a fresh one when it is next
        // shown.
        if (isVisible() && _journal)
            _journal->readStretches();
    });
}

QWidget* QV_PracticeWindow::makeMinutesChart()
{
    auto* chart = new QChart;
    _minutes = new QBarSet(tr("Minutes"));
    auto* series = new QBarSeries;
    series->append(_minutes);
    chart->addSeries(series);
    _days = new QBarCategoryAxis;
    _days->setTitleText(tr("Day of the month"));
    QFont small = _days->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    _days->setLabelsFont(small);
    _minutesAxis = new QValueAxis;
    _minutesAxis->setLabelFormat(QStringLiteral("%.0f"));
    // The axes join the chart before the series attaches to them, as Qt Charts accepts only axes
    // that the chart already has.
    chart->addAxis(_days, Qt::AlignBottom);
    chart->addAxis(_minutesAxis, Qt::AlignLeft);
    series->attachAxis(_days);
    series->attachAxis(_minutesAxis);
    return viewOf(chart, this);
}

QWidget* QV_PracticeWindow::makeSpeedChart()
{
    auto* chart = new QChart;
    _speed = new QLineSeries;
    _speed->setPointsVisible(true);
    chart->addSeries(_speed);
    _timeAxis = new QDateTimeAxis;
    _timeAxis->setFormat(QStringLiteral("d MMM"));
    _speedAxis = new QValueAxis;
    // The doubled percent sign prints one, so 100 is labelled "100 %".
    _speedAxis->setLabelFormat(QStringLiteral("%.0f %%"));
    chart->addAxis(_timeAxis, Qt::AlignBottom);
    chart->addAxis(_speedAxis, Qt::AlignLeft);
    _speed->attachAxis(_timeAxis);
    _speed->attachAxis(_speedAxis);
    return viewOf(chart, this);
}

void QV_PracticeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_journal)
        _journal->readStretches();
}

void QV_PracticeWindow::showStretches(const QVector<QV_PracticeStretch>& stretches)
{
    // Stored first, because showMinutes() and showSpeedOfChoice() read the member and not the
    // argument.
    _stretches = stretches;
    _emptyNote->setVisible(stretches.isEmpty());
    showMinutes();
    // Taken before _practised is replaced, while the index still matches it. With nothing selected
    // the index is -1 and value() gives an empty Practised.
    const QVJournalSummary::Practised chosen = _practised.value(_practisedChoice->currentIndex());
    _practised = QVJournalSummary::practised(stretches);
    {
        // Clearing and refilling change the current index, and each change would call
        // showSpeedOfChoice() while the list is half built.
        const QSignalBlocker quiet(_practisedChoice);
        _practisedChoice->clear();
        for (const QVJournalSummary::Practised& p : _practised)
            _practisedChoice->addItem(p.loopName.isEmpty() ? tr("%1 (whole song)").arg(p.songTitle)
                                                           : tr("%1 — %2").arg(p.songTitle, p.loopName));
        // Compares key and loop but not the title, so the choice survives when a song's latest
        // title has changed.
        const auto again = std::find_if(_practised.cbegin(), _practised.cend(), [&chosen](const auto& p) {
            return p.songKey == chosen.songKey && p.loopName == chosen.loopName;
        });
        // If the earlier choice is gone, the first entry is taken, which is the one practised
        // last; an empty list selects nothing.
        _practisedChoice->setCurrentIndex(again == _practised.cend() ? (_practised.isEmpty() ? -1 : 0)
                                                                     : int(again - _practised.cbegin()));
    }
    // Needed because the blocked signals did not trigger it, and the new stretches may have added
    // points even if the choice is the same.
    showSpeedOfChoice();
    emit shown();
}

void QV_PracticeWindow::showMinutes()
{
    const QDate today = QDate::currentDate();
    const QVector<double> minutes = QVJournalSummary::minutesPerDay(_stretches, today, kDays);
    // The day of the month alone: four weeks of days never repeat one, and it fits under a bar.
    QStringList days;
    // With kDays at 28, i = 0 is 27 days ago and i = 27 is today, the same order as the values
    // from minutesPerDay().
    for (int i = 0; i < kDays; ++i)
        days << QString::number(today.addDays(i - kDays + 1).day());
    _minutes->remove(0, _minutes->count());
    _minutes->append(QList<qreal>(minutes.cbegin(), minutes.cend()));
    _days->clear();
    _days->append(days);
    const double most = minutes.isEmpty() ? 0.0 : *std::max_element(minutes.cbegin(), minutes.cend());
    // The axis reaches at least 10 minutes, so an empty month still has a scale. A best day of 60
    // asks for 66, leaving room above the bar, before the range is rounded to even ticks.
    _minutesAxis->setRange(0, std::max(10.0, most * 1.1));
    _minutesAxis->applyNiceNumbers();
}

void QV_PracticeWindow::showSpeedOfChoice()
{
    const int index = _practisedChoice->currentIndex();
    // Cleared before the index check, so that having no choice leaves an empty line and not the
    // previous song's.
    _speed->clear();
    if (index < 0 || index >= _practised.size())
        return;
    const QVJournalSummary::Practised& chosen = _practised[index];
    const QVector<QVJournalSummary::SpeedPoint> points = QVJournalSummary::speedReached(_stretches, chosen.songKey, chosen.loopName);
    // Starting both at 100 keeps normal speed in view: speeds from 60 to 80 give 60 and 100, and
    // so an axis from 50 to 110.
    double lowest = 100, highest = 100;
    for (const QVJournalSummary::SpeedPoint& p : points) {
        // QDateTimeAxis places its dates by milliseconds since the epoch, so the x values must use
        // the same unit.
        _speed->append(double(p.at.toMSecsSinceEpoch()), p.percent);
        lowest = std::min(lowest, p.percent);
        highest = std::max(highest, p.percent);
    }
    // Relies on the points being in time order. For a single point the axis runs from one hour
    // before it to 25 hours after it.
    const QDateTime first = points.isEmpty() ? QDateTime::currentDateTime() : points.first().at;
    const QDateTime last = points.isEmpty() ? first : points.last().at;
    // A single day (or stretch) still gets a readable span.
    _timeAxis->setRange(first.addSecs(-3600), std::max(last, first.addDays(1)).addSecs(3600));
    _speedAxis->setRange(std::max(0.0, lowest - 10), highest + 10);
}

void QV_PracticeWindow::askExportPath()
{
    auto* dialog = new QFileDialog(this, tr("Export as CSV"), QDir::homePath() + QStringLiteral("/Practice.csv"),
                                   tr("CSV files (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // open() returns at once, so the dialog must outlive this method; it deletes itself on
    // closing. Cancelling emits no fileSelected, so nothing is exported.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &QV_PracticeWindow::exportTo);
    dialog->open();
}

bool QV_PracticeWindow::exportTo(const QString& path)
{
    if (QV_PracticeJournal::exportCsv(_stretches, path))
        return true;
    QMessageBox::warning(this, tr("Export as CSV"),
                         tr("The journal could not be written to %1.").arg(QDir::toNativeSeparators(path)));
    return false;
}
