// Settings that cannot be written are never lost in silence: while the program folder or the
// configuration folder cannot be written, the main window says which folder and why, the save is
// tried again, and once the folder can be written the change reaches the file and the message goes.
#include "app/QV_MainWindow.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/eventually.h"
#include "support/temp_home.h"
#include "support/unwritable_folder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>


using namespace qvtest;

namespace {

float storedSpeed(const QString& programFolder)
{
    const auto file = QV_PropertyList::readDictionary(programFolder + "/UserSettings.plist");
    if (!file)
        return -1;
    const QVariantList songs = file->value("songSettings").toList();
    return songs.isEmpty() ? 0 : songs.first().toMap().value("speed").toFloat();
}

QByteArray configText()
{
    QFile file(QV_UserDefaults::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SettingsWriteFailure, TheWindowSaysWhichFolderUntilASaveSucceeds)
{
    for (UnwritableFolder::Way way : {UnwritableFolder::ReadOnly, UnwritableFolder::FileInItsPlace}) {
        SCOPED_TRACE(way == UnwritableFolder::ReadOnly ? "read-only folders" : "files in the folders' places");
        TempHome home;
        QV_MainWindow window;
        QLabel* field = window.saveProblemField();
        QV_SettingsController settings;
        settings.setup();
        settings.setValuesForInode({85.0f, 0.0f}, "42");
        settings.saveNow();
        QV_UserDefaults& defaults = QV_UserDefaults::standardUserDefaults();
        defaults.setFloatForKey(0.25f, "outputVolume");
        ASSERT_EQ(storedSpeed(home.programFolder()), 85.0f);
        EXPECT_TRUE(field->isHidden());

        const QString configFolder = home.configHome() + "/Quaverly";
        UnwritableFolder program(home.programFolder(), way);
        UnwritableFolder config(configFolder, way);
        if (!program.made() || !config.made())
            GTEST_SKIP() << "cannot make a folder unwritable here: " << program.why() << config.why();

        settings.setValuesForInode({90.0f, 0.0f}, "42");
        defaults.setFloatForKey(0.5f, "outputVolume");
        const auto names = [&](const QString& folder) { return field->text().contains("'" + folder + "' ("); };
        ASSERT_TRUE(eventually([&] { return !field->isHidden() && names(home.programFolder()) && names(configFolder); }))
            << field->text().toStdString();
        EXPECT_TRUE(field->text().contains(program.systemReason())) << field->text().toStdString();
        const QString shown = field->text();
        // The failed saves keep being tried; the message stays as it is.
        QTest::qWait(QV_SettingsController::saveDelayMs + 300);
        EXPECT_EQ(field->text(), shown);
        EXPECT_EQ(storedSpeed(home.programFolder() + (way == UnwritableFolder::FileInItsPlace ? ".aside" : "")), 85.0f);

        program.restore();
        config.restore();
        ASSERT_TRUE(eventually([&] { return field->isHidden(); })) << field->text().toStdString();
        EXPECT_EQ(storedSpeed(home.programFolder()), 90.0f);
        EXPECT_TRUE(configText().contains("outputVolume=0.5")) << configText().toStdString();
    }
}

} // namespace
