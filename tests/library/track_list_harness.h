#pragma once
// The track list as the window wires it, for tests: the real settings store, a playback
// controller whose chain ends in an offline output (no sound server), the play queue, and a
// shown track table exactly 20 rows high.
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "library/QV_TrackController.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_OfflineOutputUnit.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "queue/QV_QueueController.h"
#include "settings/QV_SettingsController.h"
#include "support/offline_output.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <ostream>

// Readable test output for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

namespace qvtest {

struct TrackListHarness {
    static constexpr int visibleRows = 20;
    static constexpr int rowHeight = 20;

    TrackListHarness()
    {
        qvtest::useOfflineOutput();
        settings.setup();
        audio = std::make_unique<QV_AudioController>();
        audio->setSettings(&settings);
        audio->completeSetup();
        queue.setAudio(audio.get());
        queue.setErrorField(&errorField);
        queue.completeSetup();

        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&searchField);
        layout->addWidget(&table);
        layout->addWidget(&countField);
        table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table.verticalHeader()->setDefaultSectionSize(rowHeight);
        table.verticalHeader()->hide();
        table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

        tracks.setQueue(&queue);
        tracks.setSettings(&settings);
        tracks.setTrackTableView(&table);
        tracks.setSearchField(&searchField);
        tracks.setTrackCountField(&countField);
        tracks.setup();
        // The program's events that reach the track list, as the program connects them.
        QObject::connect(audio.get(), &QV_AudioController::currentTrackChanged, &tracks,
                         &QV_TrackController::currentTrackChanged);
        QObject::connect(audio.get(), &QV_AudioController::playPressedOnEmpty, &tracks,
                         &QV_TrackController::autoLoadTrack);
        QObject::connect(&settings, &QV_SettingsController::songSettingsChanged, &tracks,
                         &QV_TrackController::updateSongSettings);

        window.resize(600, 400);
        window.show();
        // Exactly visibleRows rows fit the table's viewport.
        const int extra = table.height() - table.viewport()->height();
        table.setFixedHeight(visibleRows * rowHeight + extra);
        QApplication::processEvents();
    }

    int firstVisibleRow() const { return table.rowAt(0); }
    int lastVisibleRow() const { return table.rowAt(table.viewport()->height() - 1); }

    QStringList titles() const
    {
        QStringList list;
        for (const QV_Track& t : tracks.arrangedObjects())
            list << t->title();
        return list;
    }

    void selectRow(int row) { table.selectRow(row); }

    // Shows the library's playlist `id` (the library the domain leads to).
    void loadPlaylist(const QString& id)
    {
        QV_PlaylistItemArray items;
        if (const auto library = tracks.iTunesLibrary().iTunesLibraryDictionary())
            for (const auto& p : library->playlists())
                if (p->persistentID == id)
                    items = p->items;
        tracks.getTracksForiTunesPlaylistArrayPlaylistID(items, id);
    }

    QV_SettingsController settings;
    std::unique_ptr<QV_AudioController> audio;
    QV_QueueController queue;
    QV_TrackController tracks;
    QWidget window;
    QLineEdit searchField;
    QTableView table;
    QLabel countField;
    QLabel errorField;
};

} // namespace qvtest
