#pragma once
// The equalizer window as the program builds it, for tests: a real settings store in a private
// home (its preset file written by the test), the playback controller with the engine's chain
// ending in an offline output the test pulls itself, and the window with its controller,
// launched by the launch notification.
#define QTEST_QPA_MOUSE_HANDLING // clicks travel through the window system and the popup grab
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "equalizer/QV_PresetRecord.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_GraphicEQUnit.h"
#include "platform/audio/QV_OfflineOutputUnit.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/temp_home.h"
#include "ui/QV_Slider.h"
#include "support/offline_output.h"

#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qvtest {

inline QVariantMap presetRecord(qlonglong id, const QString& name, const QList<float>& levels,
                                const QString& persistent = QString())
{
    QVariantMap record{{"id", id}, {"name", name}, {"levels", QV_PresetRecord::levelList(levels)}};
    if (!persistent.isNull())
        record.insert("persistent", persistent);
    return record;
}

inline QList<float> flatLevels() { return QList<float>(10, 0.0f); }

class EqualizerHarness {
public:
    // presets: the user's "EQPresets.plist" (none: the shipped list); eqPreset: the stored key.
    explicit EqualizerHarness(const std::optional<QVariantList>& presets = std::nullopt,
                              const std::optional<QVariant>& eqPreset = std::nullopt)
    {
        qvtest::useOfflineOutput();
        if (presets) {
            QDir().mkpath(home.programFolder());
            EXPECT_TRUE(QV_PropertyList::writeFile(*presets, home.programFolder() + "/EQPresets.plist"));
        }
        if (eqPreset)
            QV_UserDefaults::standardUserDefaults().setObjectForKey(*eqPreset, "eqPreset");
        settings = std::make_unique<QV_SettingsController>();
        settings->setup();
        audio = std::make_unique<QV_AudioController>();
        // The engine lives as long as the program: every test starts from flat bands.
        for (uint32_t band = 0; band < 31; ++band)
            audio->setEqLevelForIndex(0.0f, band);
        // As the window layout does it: the controller, the window, the references, then awake.
        equalizer = std::make_unique<QV_EqualizerController>();
        window = std::make_unique<QV_EqualizerWindow>();
        window->attach(equalizer.get(), audio.get(), settings.get());
        equalizer->completeSetup();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QV_NotificationCenter::defaultCenter().post(QVApplicationDidFinishLaunching);
        finishGlides();
    }
    ~EqualizerHarness()
    {
        audio->setIsRunning(false);
        window.reset();
        equalizer.reset();
    }

    QV_EqualizerController& controller() const { return *window->controller(); }
    QTableView* table() const { return window->findChild<QTableView*>("presetTableView"); }

    QV_Slider* slider(int band) const { return window->findChild<QV_Slider*>(QString("slider%1").arg(band)); }
    QLineEdit* box(int band) const { return window->findChild<QLineEdit*>(QString("box%1").arg(band)); }
    QToolButton* stepButton(int band, const char* which) const // "up", "flat", "down"
    {
        return window->findChild<QToolButton*>(QString("%1Button%2").arg(which).arg(band));
    }

    // Lets every slider's glide reach its end at once (the test's own clock).
    void finishGlides() const
    {
        for (int band = 0; band < 10; ++band) {
            if (QPropertyAnimation* glide = slider(band)->runningAnimation())
                glide->setCurrentTime(glide->totalDuration());
        }
    }

    // Where the band's slider shows or is gliding to, in dB.
    double sliderTarget(int band) const
    {
        const QV_Slider* s = slider(band);
        const QPropertyAnimation* glide = s->runningAnimation();
        return glide ? glide->endValue().toDouble() / s->stepsPerUnit() : s->doubleValue();
    }

    float gain(int band) const { return audio->eqLevelForIndex(QV_GraphicEQUnit::octaveBandId(band)); }
    QList<float> gains() const
    {
        QList<float> all;
        for (int band = 0; band < 10; ++band)
            all.append(gain(band));
        return all;
    }

    // The stored record with this id (empty when there is none).
    QVariantMap storedPreset(qlonglong id) const
    {
        for (const QVariant& entry : settings->eqPresetArray()) {
            if (QV_PresetRecord(entry).hasID(id))
                return entry.toMap();
        }
        return {};
    }
    QList<float> storedLevels(qlonglong id) const
    {
        QList<float> levels;
        for (const QVariant& level : storedPreset(id).value("levels").toList())
            levels.append(level.toFloat());
        return levels;
    }

    int selectedRow() const
    {
        const QModelIndexList rows = table()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < controller().rowCount(); ++row)
            names.append(controller().index(row, 0).data().toString());
        return names;
    }
    int rowOf(const QString& name) const { return rowNames().indexOf(name); }
    void clickRow(int row)
    {
        QTableView* view = table();
        const QRect cell = view->visualRect(controller().index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }

    qlonglong storedEqPreset() const
    {
        return QV_UserDefaults::standardUserDefaults().objectForKey("eqPreset").toLongLong();
    }
    QString addRemoveImage() const { return window->addRemoveButton()->icon().name(); }

    void typeIntoBox(int band, const QString& text)
    {
        QLineEdit* field = box(band);
        window->activateWindow();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void clickAddRemove() { QTest::mouseClick(window->addRemoveButton(), Qt::LeftButton); }

    TempHome home; // first: everything below lives in it
    std::unique_ptr<QV_SettingsController> settings;
    std::unique_ptr<QV_AudioController> audio;
    std::unique_ptr<QV_EqualizerController> equalizer;
    std::unique_ptr<QV_EqualizerWindow> window;
};

} // namespace qvtest
