#pragma once
// The practice journal in the program: the journal file ("Journal.sqlite" in the program
// folder), the recorder that writes every stretch of practice into it from the playback, and the
// Practice window, opened from the Window menu. A journal that had to be set aside, or an
// analysis cache that could not be kept, is told to the user in a message that does not wait
// for an answer; a journal that cannot be written is told in the main window's line for files
// that cannot be saved, until its stretches are written. All of its wiring is here.
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;
class QV_PracticeController;
class QV_PracticeJournal;
class QV_PracticeRecorder;
class QV_PracticeWindow;

inline constexpr const char* QVJournalFileName = "Journal.sqlite";

class QV_PracticeJournalFeature : public QObject {
    Q_OBJECT
public:
    QV_PracticeJournalFeature(QV_PracticeController* practice, const QString& programFolder, QWidget* mainWindow,
                              QObject* parent = nullptr);
    ~QV_PracticeJournalFeature() override;

    void addTo(QMenu* windowMenu);
    // Writes the stretch under way and everything queued (at quit).
    void appWillTerminate();

    QV_PracticeJournal* journal() const { return _journal; }
    QV_PracticeRecorder* recorder() const { return _recorder; }
    QAction* showAction() const { return _show; }
    // The window, made the first time it is shown.
    QV_PracticeWindow* window();

private:
    void tell(const QString& message);
    void showWriteProblems(const QString& programFolder);

    QPointer<QWidget> _mainWindow;
    QV_PracticeJournal* _journal = nullptr;
    QV_PracticeRecorder* _recorder = nullptr;
    QV_PracticeWindow* _window = nullptr; // top-level, deleted with this object
    QAction* _show = nullptr;
};
