#pragma once
// The whole program, put together in one place: every controller and window created once,
// the references between them set, their completeSetup steps run (the source tab view's is the
// start-up sequence), the main window shown; "did finish launching" is posted once the event
// loop runs and "will terminate" when the application is about to quit. main() and the tests
// build the program through this one class.
//
// Nothing here owns behaviour: each controller's own files do. To plug a new controller or
// widget in, add it to the matching create/wire step in QV_Program.cpp.
#include <QObject>

class QAction;
class QMenu;
class QV_AppDelegate;
class QV_MprisService;
class QV_TrayIcon;
class QV_SongOpener;
class QV_ExportCommands;
class QV_LoopEditorFeature;
class QV_PracticeJournalFeature;
class QV_RoutinesFeature;
class QV_WindowMemory;
class QV_FileNameColumn;
class QV_KeyboardAccess;
class QV_HandsFree;
class QV_AudioController;
class QV_EqualizerController;
class QV_EqualizerWindow;
class QV_FolderSourceController;
class QV_MainWindow;
class QV_PlaylistSourceController;
class QV_QueueController;
class QV_SettingsController;
class QV_SourceTabView;
class QV_TerminationSignals;
class QV_TrackController;
class QV_TransportKeys;
class QV_TransportView;
class QV_NavigationView;
class QV_SeekButton;

class QV_Program : public QObject {
    Q_OBJECT
public:
    explicit QV_Program(QObject* parent = nullptr);
    ~QV_Program() override;

    // Creates, wires and wakes everything and shows the main window. False when the audio
    // chain could not be built (the user has been told; nothing else was created).
    bool build();

    QV_MainWindow* mainWindow() const { return _mainWindow; }
    QV_SourceTabView* sourceTabView() const;
    QV_SettingsController* settings() const { return _settings; }
    QV_AudioController* audio() const { return _audio; }
    QV_TrackController* tracks() const { return _tracks; }
    QV_QueueController* queue() const { return _queue; }
    QV_PlaylistSourceController* playlists() const { return _playlists; }
    QV_FolderSourceController* folders() const { return _folders; }
    QV_TransportView* transportView() const { return _transportView; }
    QV_NavigationView* navigationView() const { return _navigationView; }
    QAction* quitAction() const { return _quitAction; }
    QV_EqualizerController* equalizer() const { return _equalizer; }
    QV_EqualizerWindow* eqWindow() const { return _eqWindow; }
    QAction* eqWindowMenuItem() const { return _eqWindowMenuItem; }
    QV_AppDelegate* appDelegate() const { return _appDelegate; }
    QAction* mainWindowMenuItem() const { return _mainWindowMenuItem; }
    // The notification-area icon (not shown where the desktop has none) and the media-player
    // service on the session bus (nullptr without a bus).
    QV_TrayIcon* trayIcon() const { return _trayIcon; }
    QV_MprisService* mprisService() const { return _mpris; }
    // Opens songs and folders that come from outside: later starts, drops, the service.
    QV_SongOpener* songOpener() const { return _songOpener; }
    QV_ExportCommands* exportCommands() const { return _exportCommands; }
    QV_LoopEditorFeature* loopEditor() const { return _loopEditor; }
    // The practice journal, its recorder and the Practice window.
    QV_PracticeJournalFeature* practiceJournal() const { return _practiceJournal; }
    QV_RoutinesFeature* routines() const { return _routines; }
    // Keyboard shortcuts of every command, MIDI pedals and controllers, the Keyboard Shortcuts window.
    QV_HandsFree* handsFree() const { return _handsFree; }

    // True once "did finish launching" has been posted.
    bool hasFinishedLaunching() const { return _launched; }

private:
    void createControllers();
    void createWindows();
    void createMenus();
    // The Controls menu: the core's commands in groups, then every other command of the catalogue,
    // including those registered later, then the Keyboard Shortcuts window.
    void fillControlsMenu(QMenu* menu);
    void wireReferences();
    void watchSoundServer();
    void connectProgramEvents();
    void connectSourceSelectionToTabs();
    void completeSetup();
    void joinDesktop();
    void finishLaunching();
    void warmFirstUsePaths();
    void willTerminate();

    // Controllers (single instances; parented to this object, alive until the program ends).
    QV_SettingsController* _settings = nullptr;
    QV_AudioController* _audio = nullptr;
    QV_TrackController* _tracks = nullptr;
    QV_QueueController* _queue = nullptr;
    QV_PlaylistSourceController* _playlists = nullptr;
    QV_FolderSourceController* _folders = nullptr;
    QV_EqualizerController* _equalizer = nullptr;

    QV_MainWindow* _mainWindow = nullptr;
    QV_TransportView* _transportView = nullptr;
    QV_NavigationView* _navigationView = nullptr;
    QV_SeekButton* _backButton = nullptr;
    QV_SeekButton* _forwardButton = nullptr;
    QV_TransportKeys* _transportKeys = nullptr;
    QAction* _quitAction = nullptr;
    QV_EqualizerWindow* _eqWindow = nullptr; // top-level, deleted with the main window
    QAction* _eqWindowMenuItem = nullptr;
    QV_AppDelegate* _appDelegate = nullptr;
    QAction* _mainWindowMenuItem = nullptr;
    QV_TrayIcon* _trayIcon = nullptr;
    QV_MprisService* _mpris = nullptr;
    QV_SongOpener* _songOpener = nullptr;
    QV_ExportCommands* _exportCommands = nullptr;
    QV_LoopEditorFeature* _loopEditor = nullptr;
    QV_PracticeJournalFeature* _practiceJournal = nullptr;
    QV_RoutinesFeature* _routines = nullptr;
    QV_WindowMemory* _windowMemory = nullptr;
    QV_FileNameColumn* _fileNameColumn = nullptr;
    QV_KeyboardAccess* _keyboardAccess = nullptr;
    QV_HandsFree* _handsFree = nullptr;
    QV_TerminationSignals* _signals = nullptr;
    bool _launched = false;
    bool _terminated = false;
    bool _soundServerMessageShown = false;
};
