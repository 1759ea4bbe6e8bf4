#include "app/QV_Program.h"

#include "ui/QV_AddRemoveButtons.h"
#include "app/QV_AppDelegate.h"
#include "app/QV_ExportCommands.h"
#include "app/QV_FileNameColumn.h"
#include "app/QV_KeyboardAccess.h"
#include "app/QV_LoopEditorFeature.h"
#include "app/QV_PracticeJournalFeature.h"
#include "app/QV_RoutinesFeature.h"
#include "controls/QV_HandsFree.h"
#include "app/QV_MainWindow.h"
#include "app/QV_MprisService.h"
#include "app/QV_SongOpener.h"
#include "app/QV_SourceTabView.h"
#include "app/QV_TerminationSignals.h"
#include "app/QV_TrayIcon.h"
#include "app/QV_WindowMemory.h"
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "audio/engine/QV_LoadWarmup.h"
#include "transport/QV_TransportView.h"
#include "equalizer/QV_EqualizerController.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "library/QV_FolderSourceController.h"
#include "library/QV_PlaylistSourceController.h"
#include "library/QV_TrackController.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/threads/QV_BackgroundPool.h"
#include "queue/QV_QueueController.h"
#include "settings/QV_SettingsController.h"
#include "transport/QV_BackButton.h"
#include "transport/QV_ForwardButton.h"
#include "transport/QV_NavigationView.h"
#include "transport/QV_TransportKeys.h"
#include "ui/QV_ListStyle.h"

#include <QAbstractButton>
#include <QAction>
#include <QLoggingCategory>
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

#include <algorithm>

// Silent unless QT_LOGGING_RULES="quaverly.launch.info=true": lets a test or a session script see
// when the program is up.
Q_LOGGING_CATEGORY(lcLaunch, "quaverly.launch", QtWarningMsg)

QV_Program::QV_Program(QObject* parent) : QObject(parent) {}

QV_Program::~QV_Program()
{
    // The list controllers are their views' models and watch the views' events: they go first,
    // so that no view being destroyed calls into them. The other controllers, children of this
    // object, go after the windows.
    delete _folders;
    delete _playlists;
    delete _tracks;
    delete _eqWindow;
    delete _mainWindow;
}

QV_SourceTabView* QV_Program::sourceTabView() const
{
    return _mainWindow ? _mainWindow->sourceTabView() : nullptr;
}

bool QV_Program::build()
{
    // Creating the playback controller builds the audio chain; without it nothing can play and
    // the controller has already told the user.
    _audio = new QV_AudioController(this);
    if (_audio->buildStatus() != 0)
        return false;
    createControllers();
    // The library is read on the pool while the windows are made; the playlist tree and the
    // selection start-up restores follow once it is in.
    _tracks->iTunesLibrary().readInBackground();
    createWindows();
    createMenus();
    wireReferences();
    completeSetup();

    _signals = new QV_TerminationSignals(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QV_Program::willTerminate);
    _windowMemory = new QV_WindowMemory(_mainWindow, _eqWindow, _mainWindow->splitView(), this);
    _windowMemory->restore();
    _mainWindow->show();
    joinDesktop();
    // Posted from the event loop, so observers see the windows shown and the loop running.
    QTimer::singleShot(0, this, &QV_Program::finishLaunching);
    return true;
}

void QV_Program::createControllers()
{
    _settings = new QV_SettingsController(this);
    _tracks = new QV_TrackController(this);
    _queue = new QV_QueueController(this);
    _playlists = new QV_PlaylistSourceController(this);
    _folders = new QV_FolderSourceController(this);
    _equalizer = new QV_EqualizerController(this);
    _appDelegate = new QV_AppDelegate(this);
}

void QV_Program::createWindows()
{
    _mainWindow = new QV_MainWindow();
    _transportView = new QV_TransportView();
    _mainWindow->setTransportView(_transportView);
    _navigationView = new QV_NavigationView(_transportView);
    _backButton = new QV_BackButton(_transportView);
    _forwardButton = new QV_ForwardButton(_transportView);
    _transportView->setPositionBar(_navigationView);
    _transportView->setSeekButtons(_backButton, _forwardButton);
    _eqWindow = new QV_EqualizerWindow();
    _fileNameColumn = new QV_FileNameColumn(_mainWindow->trackTableView(), this);
}

void QV_Program::createMenus()
{
    QMenu* appMenu = _mainWindow->menuBar()->addMenu(tr("&Quaverly"));
    appMenu->addAction(_playlists->chooseLibraryAction());
    connect(appMenu->addAction(tr("Check for Updates…")), &QAction::triggered, _appDelegate, &QV_AppDelegate::checkForUpdates);
    appMenu->addSeparator();
    _quitAction = appMenu->addAction(tr("&Quit Quaverly"));
    _quitAction->setShortcut(QKeySequence::Quit);
    _quitAction->setMenuRole(QAction::QuitRole);
    connect(_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // The export commands; their wiring stays in QV_ExportCommands.
    _exportCommands = new QV_ExportCommands(_audio, _mainWindow, this);
    QMenu* fileMenu = _mainWindow->menuBar()->addMenu(tr("&File"));
    _exportCommands->addTo(fileMenu);
    fillControlsMenu(_mainWindow->menuBar()->addMenu(tr("&Controls")));
    QMenu* viewMenu = _mainWindow->menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(_fileNameColumn->showAction());
    // The loop editor and the position bar's waveform; their wiring stays in QV_LoopEditorFeature.
    _loopEditor = new QV_LoopEditorFeature(_audio, _settings, _mainWindow, _navigationView, this);
    _loopEditor->addTo(viewMenu);
    // The speed trainer, the count-in and Tune to A440; their wiring stays in QV_RoutinesFeature.
    _routines = new QV_RoutinesFeature(_audio, _loopEditor->practice(), _mainWindow, this);
    _routines->addTo(viewMenu);
    QMenu* windowMenu = _mainWindow->menuBar()->addMenu(tr("&Window"));
    // Both items are the application delegate's: it brings the window forward and keeps the marks.
    _mainWindowMenuItem = windowMenu->addAction(tr("&Main Window"));
    _eqWindowMenuItem = windowMenu->addAction(tr("&Equalizer"));
    _eqWindowMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    _practiceJournal = new QV_PracticeJournalFeature(_loopEditor->practice(), _settings->applicationSupportDirectory(),
                                                     _mainWindow, this);
    _practiceJournal->addTo(windowMenu);
    QMenu* helpMenu = _mainWindow->menuBar()->addMenu(tr("&Help"));
    connect(helpMenu->addAction(tr("Open Website")), &QAction::triggered, _appDelegate, &QV_AppDelegate::openWebsite);
    connect(helpMenu->addAction(tr("Email Support")), &QAction::triggered, _appDelegate, &QV_AppDelegate::emailSupport);
}

namespace {

// Whether a menu shows the action already (the export commands have the File menu).
bool isInAMenu(const QAction* action)
{
    const QList<QObject*> users = action->associatedObjects();
    return std::any_of(users.begin(), users.end(), [](QObject* o) { return qobject_cast<QMenu*>(o) != nullptr; });
}

} // namespace

void QV_Program::fillControlsMenu(QMenu* controlsMenu)
{
    // The playback core's commands, the very actions the buttons and keys trigger.
    const std::initializer_list<std::initializer_list<const char*>> groups{
        {QVActionName::playPause, QVActionName::nextSong, QVActionName::previousSong},
        {QVActionName::loop, QVActionName::setLoopStart, QVActionName::setLoopEnd, QVActionName::backToLoopStart,
         QVActionName::clearLoop},
        {QVActionName::speedDown, QVActionName::speedReset, QVActionName::speedUp},
        {QVActionName::pitchDown, QVActionName::pitchReset, QVActionName::pitchUp},
        {QVActionName::saveSettings, QVActionName::removeSettings}};
    for (const auto& group : groups) {
        if (!controlsMenu->isEmpty())
            controlsMenu->addSeparator();
        for (const char* name : group)
            controlsMenu->addAction(_audio->action(name));
    }
    // Every other command of the catalogue (the practice features' own) in one group, kept in
    // front of the shortcuts item as more are registered.
    QAction* practiceEnd = controlsMenu->addSeparator();
    for (QAction* action : _audio->actions()->actions())
        if (!controlsMenu->actions().contains(action) && !isInAMenu(action))
            controlsMenu->insertAction(practiceEnd, action);
    connect(_audio->actions(), &QV_ActionCatalogue::actionAdded, controlsMenu,
            [controlsMenu, practiceEnd](QAction* action) { controlsMenu->insertAction(practiceEnd, action); });
    _handsFree = new QV_HandsFree(_audio, _mainWindow, this);
    controlsMenu->addAction(_handsFree->showShortcutsAction());
}

void QV_Program::wireReferences()
{
    QV_MainWindow* w = _mainWindow;
    QV_SourceTabView* tabs = w->sourceTabView();

    _audio->setSettings(_settings);
    _transportView->attach(_audio);
    _navigationView->setAudio(_audio);
    _navigationView->setQueue(_queue);
    _backButton->setNavView(_navigationView);
    _forwardButton->setNavView(_navigationView);
    _transportKeys = new QV_TransportKeys(w, _backButton, _forwardButton, _audio->actions(), this);

    _tracks->setSettings(_settings);
    _tracks->setQueue(_queue);
    _tracks->setTrackTableView(w->trackTableView());
    QV_ListStyle::install(w->trackTableView());
    _tracks->setSearchField(w->searchField());
    _tracks->setTrackCountField(w->trackCountField());

    _queue->setAudio(_audio);
    // The transport area carries the one-line error field under the title lines.
    _queue->setErrorField(_transportView->errorField());
    QAbstractButton* shuffle = _queue->shuffleButton(_transportView);
    _transportView->setShuffleButton(shuffle);
    w->errorField()->hide();
    watchSoundServer();
    connectProgramEvents();

    _playlists->setTracks(_tracks);
    _playlists->setPlaylistOutlineView(tabs->playlistOutlineView());
    connect(_playlists, &QV_PlaylistSourceController::libraryRejected, w, [w](const QString& message) {
        QMessageBox::warning(w, QV_PlaylistSourceController::tr("Choose iTunes Library"), message);
    });
    QV_ListStyle::install(tabs->playlistOutlineView());

    _folders->setSettings(_settings);
    _folders->setTracks(_tracks);
    _folders->setFolderOutlineView(tabs->folderOutlineView());
    QV_AddRemoveButtons* buttons = tabs->addRemoveButtons();
    connect(buttons, &QV_AddRemoveButtons::buttonPressed, _folders,
            [this](int tag, QWidget* anchor) { _folders->addRemoveButtonPressed(tag, anchor); });
    connect(_folders, &QV_FolderSourceController::removeAvailableChanged, buttons,
            &QV_AddRemoveButtons::setRemoveEnabled);

    tabs->setPlaylistController(_playlists);
    tabs->setFolderController(_folders);

    _eqWindow->attach(_equalizer, _audio, _settings);

    _appDelegate->setMainWindow(w);
    _appDelegate->setEqWindow(_eqWindow);
    _appDelegate->setMainWindowMenuItem(_mainWindowMenuItem);
    _appDelegate->setEqWindowMenuItem(_eqWindowMenuItem);
    _appDelegate->setSearchField(w->searchField());
    _appDelegate->setSplitView(w->splitView());
    _appDelegate->setTransportView(_transportView);

    _keyboardAccess = new QV_KeyboardAccess(
        {w, _transportView, _navigationView, _backButton, _forwardButton, shuffle, _eqWindow}, this);

    _songOpener = new QV_SongOpener(tabs, _folders, _tracks, w->searchField(), this);
    _songOpener->acceptDropsOn(w);
    connect(_songOpener, &QV_SongOpener::songStarted, this,
            [](const QString& path) { qCInfo(lcLaunch, "opened %s", qUtf8Printable(path)); });
}

void QV_Program::completeSetup()
{
    // The source tab view first: its start-up sequence sets up the settings store, which the
    // playback controller's completeSetup already reads.
    _mainWindow->sourceTabView()->completeSetup();
    connectSourceSelectionToTabs();
    _audio->completeSetup();
    _transportView->showVolume();
    _queue->completeSetup();
    _navigationView->completeSetup();
    _backButton->completeSetup();
    _forwardButton->completeSetup();
    _equalizer->completeSetup();
    _appDelegate->completeSetup();
    _fileNameColumn->restore();
}

void QV_Program::joinDesktop()
{
    // The notification-area icon keeps a player with closed windows within reach; the session
    // bus lets media keys and the desktop's media controls drive it. Either may be missing.
    _trayIcon = new QV_TrayIcon(_mainWindowMenuItem, _audio->action(QVActionName::playPause), _quitAction, this);
    _trayIcon->install();
    _mpris = new QV_MprisService({_audio, _mainWindow, _quitAction, _queue->shuffleAction()}, this);
    if (!_mpris->registerOn(QDBusConnection::sessionBus())) {
        delete _mpris;
        _mpris = nullptr;
    } else {
        connect(_mpris, &QV_MprisService::openRequested, _songOpener, &QV_SongOpener::openPaths);
    }
}

void QV_Program::finishLaunching()
{
    if (_launched)
        return;
    _launched = true;
    QV_NotificationCenter::defaultCenter().post(QVApplicationDidFinishLaunching);
    qCInfo(lcLaunch, "finished launching");
    QTimer::singleShot(0, this, &QV_Program::warmFirstUsePaths);
}

// What a fresh process does on its first song load and first song shown, done once while the
// player is idle after launch, so that the first song opened starts as soon as later ones do.
void QV_Program::warmFirstUsePaths()
{
    qvBackgroundPool()->start(qvWarmSongLoading);
    _transportView->warmTextDrawing();
}

void QV_Program::willTerminate()
{
    if (_terminated)
        return;
    _terminated = true;
    _windowMemory->store();
    if (_practiceJournal)
        _practiceJournal->appWillTerminate();
    if (_loopEditor)
        _loopEditor->appWillTerminate();
    QV_NotificationCenter::defaultCenter().post(QVApplicationWillTerminate);
    qCInfo(lcLaunch, "terminated");
}

// The program's own events, each a signal of the controller that raises it, connected here in
// the order of the notification catalogue; each signal's receivers run in the order connected,
// before the emitting call returns.
void QV_Program::connectProgramEvents()
{
    // A playlist was selected: the folder selection and its saved "folderPath" are cleared.
    connect(_playlists, &QV_PlaylistSourceController::playlistSelected, _folders,
            &QV_FolderSourceController::deselectFolder);
    // A folder was selected: the playlist tree loses its selection.
    connect(_folders, &QV_FolderSourceController::folderSelected, _playlists,
            &QV_PlaylistSourceController::deselectAll);
    // The current track was replaced or cleared: the rows' playing marks, the playing row shown.
    connect(_audio, &QV_AudioController::currentTrackChanged, _tracks, &QV_TrackController::currentTrackChanged);
    // Play with nothing loaded: the track list starts a song.
    connect(_audio, &QV_AudioController::playPressedOnEmpty, _tracks, &QV_TrackController::autoLoadTrack);
    // A song's settings were stored or removed: the rows' marks are redrawn.
    connect(_settings, &QV_SettingsController::songSettingsChanged, _tracks, &QV_TrackController::updateSongSettings);
}

// The tab view stores the tab of each selection from the end of the start-up sequence on, so
// restoring the saved selection does not store the tab again.
void QV_Program::connectSourceSelectionToTabs()
{
    QV_SourceTabView* tabs = _mainWindow->sourceTabView();
    connect(_playlists, &QV_PlaylistSourceController::playlistSelected, tabs, &QV_SourceTabView::playlistWasSelected);
    connect(_folders, &QV_FolderSourceController::folderSelected, tabs, &QV_SourceTabView::folderWasSelected);
}

// While the sound server does not answer, nothing plays: the player shows paused (the core sees
// to that) and the error line says why; when the server is back the engine resumes what the
// user last chose.
void QV_Program::watchSoundServer()
{
    QWidget* field = _transportView->errorField();
    connect(_audio, &QV_AudioController::soundServerWaitingChanged, this, [this, field](bool waiting) {
        const QString message = tr("The sound server is not answering.");
        const QString shown = field ? field->property("text").toString() : QString();
        if (field && waiting) {
            _soundServerMessageShown = true;
            field->setProperty("text", message);
            if (field->property("quiet").toBool()) { // an error, not a notice
                field->setProperty("quiet", false);
                field->style()->unpolish(field);
                field->style()->polish(field);
            }
        } else if (field && _soundServerMessageShown) {
            _soundServerMessageShown = false;
            if (shown == message)
                field->setProperty("text", QString());
        }
    });
}
