// The whole program as main() builds it (QV_Program), for the tests that drive it through its
// windows: a private HOME (with the demo library's songs, or one the test keeps across starts),
// the program built and launched and its library read. Its chain ends in the offline output,
// away from any sound server, unless the test plays to the sound server.
#pragma once

#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "app/QV_SourceTabView.h"
#include "library/QV_TrackController.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "support/demo_library.h"
#include "support/eventually.h"
#include "support/offline_output.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

class RunningProgram {
public:
    enum class Output { Offline, SoundServer };

    // In a HOME of its own, where the songs make up the library's "Practice" playlist.
    explicit RunningProgram(const QList<DemoSong>& songs = {}, Output output = Output::Offline)
        : _ownHome(std::make_unique<TempHome>()), _home(*_ownHome), _songCount(int(songs.size()))
    {
        const QString failed = songs.isEmpty() ? QString() : writeDemoLibrary(_home.home(), songs);
        if (!failed.isEmpty())
            ADD_FAILURE() << failed.toStdString();
        else
            build(output);
    }
    // In a HOME the test keeps, for a later start to find what an earlier one left.
    explicit RunningProgram(const TempHome& home, Output output = Output::Offline) : _home(home) { build(output); }

    // The program goes before its HOME.
    ~RunningProgram() { _program.reset(); }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Built, launched and with its library read.
    bool isReady() const { return _ready; }
    QV_Program* operator->() const { return _program.get(); }
    QV_Program& operator*() const { return *_program; }
    const TempHome& home() const { return _home; }

    // Makes the main window the active one, as the user's click on it would; false if it never
    // became active.
    bool activateMainWindow() const
    {
        QApplication::setActiveWindow(_program->mainWindow());
        return QTest::qWaitForWindowActive(_program->mainWindow());
    }

    // Selects the "Practice" playlist and double-clicks its first row, with real mouse events.
    void startFirstSong() const
    {
        QTreeView* tree = _program->sourceTabView()->playlistOutlineView();
        const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, "Practice", 1,
                                                          Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(hits.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(hits.first()).center());
        QTableView* table = _program->mainWindow()->trackTableView();
        ASSERT_TRUE(eventually([&] { return table->model()->rowCount() == _songCount; }));
        const QRect row = table->visualRect(table->model()->index(0, 2));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    }

private:
    void build(Output output)
    {
        if (output == Output::Offline) {
            useOfflineOutput();
        } else {
            QV_ComponentRegistry::shared().registerDefaultComponents();
            QV_AudioEngine::shared().setFollowsDefaultDevice(true);
        }
        _program = std::make_unique<QV_Program>();
        if (!_program->build()) {
            ADD_FAILURE() << "the program was not built";
            return;
        }
        _ready = eventually([&] { return _program->hasFinishedLaunching() && !_program->tracks()->iTunesLibrary().isReading(); });
        EXPECT_TRUE(_ready) << "the program never finished launching";
    }

    std::unique_ptr<TempHome> _ownHome;
    const TempHome& _home;
    int _songCount = 0;
    std::unique_ptr<QV_Program> _program;
    bool _ready = false;
};

} // namespace qvtest
