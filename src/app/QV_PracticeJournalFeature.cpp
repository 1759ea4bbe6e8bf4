#include "app/QV_PracticeJournalFeature.h"

#include "practice/QV_PracticeController.h"
#include "practice/QV_PracticeRecorder.h"
#include "practice/journal/QV_PracticeJournal.h"
#include "practice/window/QV_PracticeWindow.h"
#include "platform/workspace/QV_ApplicationSupport.h"
#include "platform/workspace/QV_WriteProblems.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

QV_PracticeJournalFeature::QV_PracticeJournalFeature(QV_PracticeController* practice, const QString& programFolder,
                                                     QWidget* mainWindow, QObject* parent)
    : QObject(parent), _mainWindow(mainWindow)
{
    // A program folder that could not be made at start is where the journal goes all the same:
    // its stretches wait until the folder can be made.
    const QString folder = programFolder.isEmpty() ? QV_ApplicationSupport::programDirectoryPath() : programFolder;
    _journal = new QV_PracticeJournal(folder.isEmpty() ? QString() : folder + "/" + QVJournalFileName, this);
    connect(_journal, &QV_PracticeJournal::opened, this, [this](bool, const QString& message) {
        if (!message.isEmpty())
            tell(message);
    });
    showWriteProblems(folder);
    _journal->open();
    _recorder = new QV_PracticeRecorder(practice, _journal, this);
    connect(practice, &QV_PracticeController::analysisMessage, this, &QV_PracticeJournalFeature::tell);
    _show = new QAction(tr("&Practice"), this);
    _show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(_show, &QAction::triggered, this, [this] {
        window()->show();
        window()->raise();
        window()->activateWindow();
    });
}

namespace {
const QString kWriteProblemsName = QStringLiteral("practice journal");
} // namespace

QV_PracticeJournalFeature::~QV_PracticeJournalFeature()
{
    delete _window;
    QV_WriteProblems::shared().clear(kWriteProblemsName);
}

// A journal that cannot be written is told in the main window's line for files that cannot be
// saved, in the system's words where the folder is the trouble, SQLite's otherwise.
void QV_PracticeJournalFeature::showWriteProblems(const QString& programFolder)
{
    connect(_journal, &QV_PracticeJournal::cannotWrite, this, [programFolder](const QString& error) {
        QV_WriteProblems::shared().report(kWriteProblemsName, programFolder, qvWhyFolderIsNotWritable(programFolder, error),
                                          QV_WriteProblems::Kept::journal);
    });
    connect(_journal, &QV_PracticeJournal::writesAgain, this, [] { QV_WriteProblems::shared().clear(kWriteProblemsName); });
}

void QV_PracticeJournalFeature::addTo(QMenu* windowMenu)
{
    windowMenu->addAction(_show);
}

QV_PracticeWindow* QV_PracticeJournalFeature::window()
{
    if (!_window)
        _window = new QV_PracticeWindow(_journal);
    return _window;
}

void QV_PracticeJournalFeature::appWillTerminate()
{
    _recorder->endStretch();
    _journal->flush();
}

void QV_PracticeJournalFeature::tell(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Practice"), message, QMessageBox::Ok, _mainWindow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
