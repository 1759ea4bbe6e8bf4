/*
 * Exports the loop or the song in three stages: a save dialog, a request that gathers the song and
 * the sound settings, and a job that writes the file. Both actions enter through
 * chooseFileAndExport(), whose dialog calls exportTo() once a name is chosen; other code can call
 * exportTo() directly. requestFor() fills the request and also decides whether the actions are
 * enabled, so the two cannot disagree. The job reports back by signals, which move the progress
 * dialog and, at the end, hide it and enable the actions again.
 */
#include "app/QV_ExportCommands.h"

#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_GraphicEQUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// "flac" of "FLAC (*.flac)".
QString suffixOfFilter(const QString& filter)
{
    // Takes what follows the last dot, "flac)", and drops the bracket. A filter with several
    // patterns, "(*.ogg *.oga)", would give the last one, "oga".
    return filter.section(QLatin1Char('.'), -1).chopped(1);
}

} // namespace

QV_ExportCommands::QV_ExportCommands(QV_AudioController* audio, QWidget* window, QObject* parent)
    : QObject(parent), _audio(audio), _window(window)
{
    // Commands of the catalogue, so keys and MIDI mappings reach them like any other.
    const auto command = [this](const char* name, const QString& text) {
        // Without a controller there is no catalogue, so the action belongs to this object and
        // still works as a menu item.
        QAction* action = _audio ? _audio->actions()->add(name, text) : new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    _exportLoop = command(QVActionName::exportLoop, tr("Export &Loop…"));
    _exportSong = command(QVActionName::exportSong, tr("E&xport Song…"));
    connect(_exportLoop, &QAction::triggered, this, [this] { chooseFileAndExport(Part::Loop); });
    connect(_exportSong, &QAction::triggered, this, [this] { chooseFileAndExport(Part::Song); });
    if (_audio)
        connect(_audio, &QV_AudioController::transportStateChanged, this, &QV_ExportCommands::updateEnabled);
    connect(&_job, &QV_ExportJob::progressed, this, [this](int permille) {
        if (_progress)
            _progress->setValue(std::min(permille, 999)); // the dialog closes when the job ends, not before
    });
    // The dialog and the actions are put right before exportEnded goes out, so a receiver finds
    // them ready for another export.
    connect(&_job, &QV_ExportJob::finished, this, [this](const QV_ExportOutcome& outcome) {
        if (_progress) {
            // Closing by itself is switched off for this dialog, so reset() leaves it on the
            // screen and hide() has to follow.
            _progress->reset();
            _progress->hide();
        }
        updateEnabled();
        showOutcome(outcome);
        emit exportEnded(outcome, _targetPath);
    });
    // The first dialog opens in the music folder, later ones in the folder last saved to.
    _lastFolder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    updateEnabled();
}

void QV_ExportCommands::addTo(QMenu* menu)
{
    menu->addAction(_exportLoop);
    menu->addAction(_exportSong);
    connect(menu, &QMenu::aboutToShow, this, &QV_ExportCommands::updateEnabled);
}

// Also serves as a plain test, with an empty target path and the request thrown away. The request
// is written on success alone; after false it holds what it held before.
bool QV_ExportCommands::requestFor(Part part, const QString& targetPath, QV_ExportRequest* request) const
{
    const QV_Track track = _audio ? _audio->currentTrack() : QV_Track();
    if (!track || !track->fileURL() || _audio->totalFrames() == 0)
        return false;
    QV_ExportRequest r;
    r.songPath = track->fileURL()->toLocalFile();
    // Looping must be switched on and the engine must accept the range from A to B. For a song the
    // range, repeats and lead-in keep the request's defaults.
    if (part == Part::Loop) {
        if (!_audio->isLooping() || !QV_AudioEngine::isPlayableLoop(_audio->loopStartFrame(), _audio->loopEndFrame()))
            return false;
        r.startFrame = _audio->loopStartFrame();
        r.endFrame = _audio->loopEndFrame();
        r.repeats = _loopRepeats;
        r.leadInFrames = _loopWithLeadIn ? QV_AudioEngine::shared().loopLeadInFrames() : 0;
    }
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    // A rate of zero or less cannot be exported and is taken as normal speed.
    r.settings.rate = engine.playbackRate() > 0 ? engine.playbackRate() : 1.0;
    r.settings.cents = engine.playbackPitch();
    // A band's number is also its parameter's number. Without an equalizer unit the gains keep the
    // request's defaults.
    if (QV_AudioUnit* eq = engine.eqUnit())
        for (int band = 0; band < QV_GraphicEQUnit::kBandCount; ++band)
            eq->getParameter(QV_AudioUnitParameterID(band), &r.settings.eqGains[band]);
    // The ending of the name picks the format, not the filter of the dialog; a name with no known
    // ending gives WAV.
    r.format = QV_ExportFormats::forFileName(targetPath).value_or(QV_ExportFormat::Wav);
    r.targetPath = QFileInfo(targetPath).absoluteFilePath();
    r.title = track->title();
    r.artist = track->artist();
    r.album = track->album();
    *request = r;
    return true;
}

// The request is built anew here, so the export uses the speed, pitch, equalizer and loop of the
// moment the file is chosen, not those of the moment the dialog opened.
bool QV_ExportCommands::exportTo(Part part, const QString& targetPath)
{
    QV_ExportRequest request;
    if (_job.isRunning() || !requestFor(part, targetPath, &request))
        return false;
    _targetPath = request.targetPath;
    // Built at the first export, then hidden and used again. It belongs to the window, and the
    // guarded pointer turns null if the window takes it along.
    if (!_progress) {
        _progress = new QProgressDialog(_window);
        _progress->setWindowTitle(tr("Export"));
        _progress->setCancelButtonText(tr("Cancel"));
        _progress->setRange(0, 1000);
        // Zero shows the dialog at once; Qt would otherwise wait a few seconds to see whether the
        // work is long.
        _progress->setMinimumDuration(0);
        // The handler of the job's end decides when the dialog goes, so both automatic ways are
        // off.
        _progress->setAutoClose(false);
        _progress->setAutoReset(false);
        _progress->setWindowModality(Qt::WindowModal);
        // Cancel asks the job to stop; the tidying up is left to the handler of finished.
        connect(_progress, &QProgressDialog::canceled, &_job, &QV_ExportJob::cancel);
    }
    _progress->setLabelText(tr("Exporting “%1”…").arg(QFileInfo(_targetPath).fileName()));
    _progress->setValue(0);
    _job.start(request);
    _progress->show();
    // Comes after start(), so that the running job disables both actions.
    updateEnabled();
    return true;
}

void QV_ExportCommands::updateEnabled()
{
    QV_ExportRequest unused;
    _exportLoop->setEnabled(!_job.isRunning() && requestFor(Part::Loop, QString(), &unused));
    _exportSong->setEnabled(!_job.isRunning() && requestFor(Part::Song, QString(), &unused));
}

QString QV_ExportCommands::suggestedFileName(Part part) const
{
    const QV_Track track = _audio ? _audio->currentTrack() : QV_Track();
    // A song without a title is offered under the plain word for "Export".
    QString base = track && !track->title().isEmpty() ? track->title() : tr("Export");
    if (part == Part::Loop)
        base = tr("%1 – loop").arg(base);
    base = qvExportTitle(base, QV_AudioEngine::shared().playbackRate(), QV_AudioEngine::shared().playbackPitch());
    // A slash would be read as a folder: "Intro/Outro" becomes "Intro-Outro". Done last, so that
    // it also covers what qvExportTitle() returns.
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    return base;
}

void QV_ExportCommands::chooseFileAndExport(Part part)
{
    // The state may have changed since the action was last enabled, and a key or MIDI mapping does
    // not open the menu that refreshes it.
    QV_ExportRequest check;
    if (_job.isRunning() || !requestFor(part, QString(), &check))
        return;
    QStringList filters;
    for (QV_ExportFormat format : QV_ExportFormats::kAll)
        filters << QV_ExportFormats::dialogFilter(format);
    if (_lastFilter.isEmpty())
        _lastFilter = QV_ExportFormats::dialogFilter(QV_ExportFormat::Flac);
    auto* dialog = new QFileDialog(_window, part == Part::Loop ? tr("Export Loop") : tr("Export Song"), _lastFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(_lastFilter);
    dialog->setDefaultSuffix(suffixOfFilter(_lastFilter));
    dialog->selectFile(suggestedFileName(part));
    // Must stay ahead of the fileSelected connection below. Slots run in the order they were
    // connected, so the repeats and the lead-in are stored before exportTo() reads them.
    if (part == Part::Loop)
        addLoopChoices(dialog);
    // The ending follows the chosen type, unless the user typed one of ours.
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        dialog->setDefaultSuffix(suffixOfFilter(filter));
    });
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, part](const QString& chosen) {
        _lastFolder = QFileInfo(chosen).absolutePath();
        _lastFilter = dialog->selectedNameFilter();
        QString path = chosen;
        // The dialog adds its suffix to a name without a dot, so "No. 5" arrives as typed and
        // becomes "No. 5.flac" here. "song.mp3" stays an MP3 even with the FLAC filter chosen.
        if (!QV_ExportFormats::forFileName(path))
            path += QLatin1Char('.') + suffixOfFilter(_lastFilter);
        exportTo(part, path);
    });
    // Returns at once; the handlers above do the rest, and the dialog deletes itself when closed.
    dialog->open();
}

// A row under the file dialog's own: the number of times to play the loop and the lead-in. The
// desktop's own dialog cannot take extra controls, so the loop's export uses Qt's.
void QV_ExportCommands::addLoopChoices(QFileDialog* dialog)
{
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The grid is an inner matter of Qt's dialog and not promised, hence the checked cast.
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid)
        return; // no room for the choices: the loop is exported as they were last set
    auto* repeats = new QSpinBox(dialog);
    repeats->setObjectName(QStringLiteral("exportRepeats"));
    // setLoopRepeats() has no upper limit, so a larger number set there shows as 99 and is stored
    // as 99 on saving.
    repeats->setRange(1, 99);
    repeats->setValue(_loopRepeats);
    repeats->setAccessibleName(tr("Repeats"));
    auto* label = new QLabel(tr("&Repeats:"), dialog);
    label->setBuddy(repeats);
    const double sampleRate = QV_AudioEngine::shared().audioBufferFormat().mSampleRate;
    // 88200 frames at 44100 a second show as 2.0 s. An unknown sample rate gives 0, which disables
    // the box below.
    const double leadInSeconds = sampleRate > 0 ? double(QV_AudioEngine::shared().loopLeadInFrames()) / sampleRate : 0.0;
    auto* leadIn = new QCheckBox(tr("Begin with the loop's &lead-in (%1 s)").arg(leadInSeconds, 0, 'f', 1), dialog);
    leadIn->setObjectName(QStringLiteral("exportWithLeadIn"));
    leadIn->setEnabled(leadInSeconds > 0);
    leadIn->setChecked(_loopWithLeadIn && leadInSeconds > 0);
    auto* row = new QHBoxLayout;
    row->addWidget(repeats);
    row->addSpacing(12);
    row->addWidget(leadIn);
    row->addStretch();
    // The first free row; with three columns the label takes the first and the choices span the
    // other two.
    const int at = grid->rowCount();
    grid->addWidget(label, at, 0);
    grid->addLayout(row, at, 1, 1, grid->columnCount() - 1);
    // Taken as the file is chosen, before the export it starts reads them.
    connect(dialog, &QFileDialog::fileSelected, this, [this, repeats, leadIn] {
        _loopRepeats = repeats->value();
        _loopWithLeadIn = leadIn->isChecked();
    });
}

void QV_ExportCommands::showOutcome(const QV_ExportOutcome& outcome)
{
    // A finished or cancelled export needs no message. The box opens without blocking, so
    // exportEnded does not wait for the user.
    if (outcome.result != QV_ExportOutcome::Failed)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Export"), tr("The export did not complete."),
                                QMessageBox::Ok, _window);
    box->setInformativeText(outcome.message);
    box->setObjectName(QStringLiteral("exportFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
