#pragma once
// The play queue: the order in which songs play (the list handed over by the track list, or a
// shuffled copy of it), the position of the current song in it, next and previous, the shuffle
// switch remembered under "shuffle", and the one-line report of a song that fails to load.
// The records are shared with the track list and the playback controller, never copied.
#include "library/record/QV_TrackRecord.h"
#include "platform/audio/QV_Status.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QWidget;
class QV_AudioController;

class QV_QueueController : public QObject {
    Q_OBJECT
public:
    explicit QV_QueueController(QObject* parent = nullptr);
    ~QV_QueueController() override;

    // Reads "shuffle" (absent means off); the window layout calls it once after wiring.
    void completeSetup();

    // Takes over a list in its shown order: called after each song the user starts and after a
    // re-sort of the queued list.
    void setPlayQueueWithListID(const QList<QV_Track>& list, const QV_ListID& listID);
    // Loads the record and starts it playing; the position is left to setPlayQueueWithListID.
    void playTrack(const QV_Track& track);
    // A song the user starts from a list: the queue takes the list (the song first when
    // shuffling, the position at its row) before the song loads and plays.
    void playTrackFromList(const QV_Track& track, const QList<QV_Track>& list, const QV_ListID& listID);
    // Plays the next row, skipping rows that fail to load; empties the player at the end.
    void playNextTrack();
    bool canPlayPreviousTrack() const;
    void playPreviousTrack();
    // The previous-song command: the previous song within the first seconds of this one, else
    // the start of this one.
    void playPreviousTrackOrRestart();
    // The shuffle toggle's action, run after isShuffling holds the toggle's new state.
    void shuffleButtonPressed(QObject* sender = nullptr);
    // A new shuffled copy of the handed-over list, the current song (if in it) at row 0.
    QList<QV_Track> shuffledArray();
    // Writes "Error loading '<title>' (<code>): <what happened in plain words>" into the error
    // field for the current track.
    void displayLoadError(QV_Status status);
    // Says in the error field, in its quieter colour, that the current track plays with damaged
    // parts of its file skipped. Playback goes on.
    void displayDamageNotice();
    // The status as four characters when all four bytes are printable, else signed decimal.
    static QString statusCodeText(QV_Status status);

    QV_AudioController* audio() const { return _audio; }
    // Also answers the core's skip commands and the end of each song (the next one plays), and
    // listens for the end of each song's decode, to say when a song plays with damage skipped.
    void setAudio(QV_AudioController* audio);
    // The one-line error display: any widget with a "text" property (QLabel, QLineEdit).
    QWidget* errorField() const;
    void setErrorField(QWidget* field);
    bool isShuffling() const { return _isShuffling; }
    void setIsShuffling(bool shuffling);
    QV_ListID queuedListID() const { return _queuedListID; }

    // The rows (the play order). setContent replaces them without touching the handed-over
    // list or its ID; the track list uses it once, with an empty list.
    QList<QV_Track> arrangedObjects() const { return _rows; }
    void setContent(const QList<QV_Track>& rows) { _rows = rows; }
    // The position: the current song's row, possibly one past the last row; none when the
    // current song was looked for and not found.
    std::optional<quint64> currentIndex() const { return _currentIndex; }

    // The shuffle toggle for the transport area: a checkable action showing isShuffling, and a
    // tool button bound to it (made once, parented to `parent`). Toggling sets isShuffling and
    // then runs shuffleButtonPressed.
    QAction* shuffleAction();
    QAbstractButton* shuffleButton(QWidget* parent);

    // Where shuffledArray draws its 32-bit numbers; tests may fix the sequence.
    void setRandomSource(std::function<quint32()> source) { _random = std::move(source); }

private:
    QV_Track currentTrack() const;
    void takeList(const QList<QV_Track>& list, const QV_ListID& listID, const QV_Track& current);
    QList<QV_Track> shuffledArrayStartingWith(const QV_Track& first);
    std::optional<qsizetype> rowOfRecord(const QV_Track& track) const;
    bool loadRecordAtPosition();
    void emptyPlayer();
    void setErrorText(const QString& text, bool quiet = false);
    bool errorFieldShowsNotice() const;
    void noteLoaded();

    QList<QV_Track> _rows;
    QList<QV_Track> _orderedArray;
    std::optional<quint64> _currentIndex = 0;
    bool _isShuffling = false;
    QV_ListID _queuedListID;
    QV_AudioController* _audio = nullptr;
    QPointer<QWidget> _errorField;
    QAction* _shuffleAction = nullptr;
    std::function<quint32()> _random;
};
