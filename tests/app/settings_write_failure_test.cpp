// Settings that cannot be written are never lost in silence: while the program folder or the
// configuration folder cannot be written, the main window says which folder and why, the save is
// tried again, and once the folder can be written the change reaches the file and the message goes.
#include "app/QV_MainWindow.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/eventually.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvtest;

namespace {

// Makes a folder unwritable for as long as it lives, in one of two ways that work for the
// superuser as well as for a user (the superuser writes through a plain chmod).
class UnwritableFolder {
public:
    enum Way { ReadOnly, FileInItsPlace };

    UnwritableFolder(const QString& folder, Way way) : _folder(folder), _way(way)
    {
        const QByteArray path = QFile::encodeName(folder);
        if (way == FileInItsPlace) {
            _made = QDir().rename(folder, aside()) && QFile(folder).open(QIODevice::WriteOnly);
        } else if (geteuid() != 0) {
            _made = chmod(path.constData(), 0555) == 0;
        } else if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0) {
            _mounted = true;
            _made = mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        }
        if (!_made)
            _why = std::strerror(errno);
    }
    ~UnwritableFolder() { restore(); }

    bool made() const { return _made; }
    std::string why() const { return _why; }

    void restore()
    {
        const QByteArray path = QFile::encodeName(_folder);
        if (_mounted)
            umount(path.constData());
        else if (_made && _way == ReadOnly)
            chmod(path.constData(), 0755);
        else if (_made && _way == FileInItsPlace)
            QFile::remove(_folder) && QDir().rename(aside(), _folder);
        _made = _mounted = false;
    }

private:
    QString aside() const { return _folder + ".aside"; }
    QString _folder;
    Way _way;
    bool _made = false;
    bool _mounted = false;
    std::string _why;
};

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
        const QString reason = way == UnwritableFolder::ReadOnly ? (geteuid() == 0 ? "Read-only file system" : "Permission denied")
                                                                 : "Not a directory";
        EXPECT_TRUE(field->text().contains(reason)) << field->text().toStdString();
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
