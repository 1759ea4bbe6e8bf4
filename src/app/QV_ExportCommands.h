#pragma once
// "Export Loop…" and "Export Song…": the loop or the whole song, as the user hears it now (speed,
// pitch, equalizer), written to a WAV, FLAC, MP3 or Ogg Vorbis file the user names. The export
// runs on a worker (QV_ExportJob) behind a progress dialog with a Cancel button; the window goes
// on answering, and a failure is told in words (a full disk, a folder that cannot be written).
// The loop's save dialog also asks how many times to play the loop and whether to begin with its
// lead-in; the choice is kept for the next loop export.
#include "export/QV_ExportJob.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <algorithm>

class QAction;
class QFileDialog;
class QMenu;
class QWidget;
class QV_AudioController;

class QV_ExportCommands : public QObject {
    Q_OBJECT
public:
    enum class Part { Loop, Song };

    QV_ExportCommands(QV_AudioController* audio, QWidget* window, QObject* parent = nullptr);

    // Adds both actions to the menu, their enabled state brought up to date whenever it opens.
    void addTo(QMenu* menu);
    QAction* exportLoopAction() const { return _exportLoop; }
    QAction* exportSongAction() const { return _exportSong; }

    // What the actions export now: the current song's file, the part and the sound settings.
    // False when there is nothing to export (no song, or no loop for Part::Loop).
    bool requestFor(Part part, const QString& targetPath, QV_ExportRequest* request) const;
    // Starts exporting the part to targetPath, with the progress dialog; false when there is
    // nothing to export or an export is running.
    bool exportTo(Part part, const QString& targetPath);

    // How a loop is exported: A to B this many times (at least 1), after the loop's lead-in
    // once when asked.
    void setLoopRepeats(int repeats) { _loopRepeats = std::max(1, repeats); }
    int loopRepeats() const { return _loopRepeats; }
    void setLoopWithLeadIn(bool withLeadIn) { _loopWithLeadIn = withLeadIn; }
    bool loopWithLeadIn() const { return _loopWithLeadIn; }

    QV_ExportJob* job() { return &_job; }
    QProgressDialog* progressDialog() const { return _progress; }
    // Enables each action when there is something for it to export and no export runs.
    void updateEnabled();

signals:
    // An export has ended (written, cancelled or failed; a failure was also shown to the user).
    void exportEnded(const QV_ExportOutcome& outcome, const QString& targetPath);

private:
    void chooseFileAndExport(Part part);
    QString suggestedFileName(Part part) const;
    void showOutcome(const QV_ExportOutcome& outcome);
    void addLoopChoices(QFileDialog* dialog);

    QPointer<QV_AudioController> _audio;
    QPointer<QWidget> _window;
    QAction* _exportLoop = nullptr;
    QAction* _exportSong = nullptr;
    QV_ExportJob _job;
    QPointer<QProgressDialog> _progress;
    QString _targetPath;
    QString _lastFolder;
    QString _lastFilter;
    int _loopRepeats = 1;
    bool _loopWithLeadIn = false;
};
