// The real executable: started with a private HOME, ended by the signals a desktop session and
// a terminal send, and killed outright after a change.
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString programPath = QStringLiteral(QV_BINARY_DIR "/quaverly");

// Starts the program in home and waits until it has finished launching (it says so on its
// launch logging category, which the test turns on).
bool startProgram(QProcess& process, const qvtest::TempHome& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.home());
    env.insert("XDG_DATA_HOME", home.dataHome());
    env.insert("XDG_CONFIG_HOME", home.configHome());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "quaverly.launch.info=true");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(programPath, {});
    if (!process.waitForStarted(5000))
        return false;
    QByteArray err;
    return QTest::qWaitFor([&] {
        err += process.readAllStandardError();
        return err.contains("finished launching") || process.state() == QProcess::NotRunning;
    }, 20000) && err.contains("finished launching");
}

QString fileIn(const qvtest::TempHome& home, const char* name)
{
    return home.programFolder() + "/" + name;
}

} // namespace

TEST(QuaverlyProcess, EachTerminationSignalQuitsCleanlyWritingTheThreeFiles)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        qvtest::TempHome home;
        QProcess program;
        ASSERT_TRUE(startProgram(program, home)) << program.readAllStandardError().toStdString();
        for (const char* name : {QVUserSettingsFileName, QVEQPresetsFileName, QVFoldersFileName})
            EXPECT_FALSE(QFileInfo::exists(fileIn(home, name))) << "nothing changed, nothing written yet";

        ::kill(pid_t(program.processId()), signalNumber);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(program.readAllStandardError().contains("terminated"));
        EXPECT_TRUE(QV_PropertyList::readDictionary(fileIn(home, QVUserSettingsFileName)).has_value());
        EXPECT_FALSE(QV_PropertyList::readArray(fileIn(home, QVEQPresetsFileName)).value_or(QVariantList()).isEmpty());
        EXPECT_TRUE(QV_PropertyList::readArray(fileIn(home, QVFoldersFileName)).has_value());
    }
}

TEST(QuaverlyProcess, SettingsFilesOfTheWrongShapeNeitherStopStartUpNorQuit)
{
    qvtest::TempHome home;
    QDir().mkpath(home.programFolder());
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {QVUserSettingsFileName, QByteArray("bplist00\xd0\x08", 10)},
        {QVEQPresetsFileName, QV_PropertyList::toXml(QVariantList{QVariantMap{{"id", qlonglong(0)}}})->left(70)},
        {QVFoldersFileName, *QV_PropertyList::toXml(QVariantMap{{"not", "a list"}})},
    };
    for (const auto& f : files) {
        QFile out(fileIn(home, f.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
    }
    QProcess program;
    ASSERT_TRUE(startProgram(program, home)) << program.readAllStandardError().toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QV_PropertyList::readDictionary(fileIn(home, QVUserSettingsFileName)).has_value());
    EXPECT_FALSE(QV_PropertyList::readArray(fileIn(home, QVEQPresetsFileName)).value_or(QVariantList()).isEmpty())
        << "the shipped presets took the truncated file's place";
    EXPECT_TRUE(QV_PropertyList::readArray(fileIn(home, QVFoldersFileName)).has_value());
}

// The child side of the next test: a settings store that makes one change and then waits to be
// killed. It runs only when the parent starts this test program with QV_SETTINGS_CHILD set.
TEST(QuaverlyProcess, SettingsChild)
{
    if (qEnvironmentVariableIsEmpty("QV_SETTINGS_CHILD"))
        GTEST_SKIP() << "runs only as the child of ADebouncedSaveSurvivesSigkill";
    QV_SettingsController store;
    store.setup();
    store.setValuesForInode({85, -300}, "4242");
    store.setSortDescriptorForListID({"title", false}, "LIST");
    store.setFolderDataArray({"/music/kept"});
    fputs("changed\n", stderr);
    fflush(stderr);
    QTest::qWait(60000);
}

TEST(QuaverlyProcess, ADebouncedSaveSurvivesSigkill)
{
    qvtest::TempHome home; // sets HOME and the XDG folders, which the child inherits
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_SETTINGS_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=QuaverlyProcess.SettingsChild"});
    ASSERT_TRUE(child.waitForStarted(5000));
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor([&] { err += child.readAllStandardError(); return err.contains("changed"); }, 10000));

    // Well after the save delay, and no quit: the kill gives the store no chance to write.
    QTest::qWait(QV_SettingsController::saveDelayMs + 1500);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    QV_SettingsController again;
    again.setup();
    EXPECT_EQ(again.valuesForInode("4242"), (QV_SpeedPitch{85, -300}));
    EXPECT_EQ(again.sortDescriptorForListID("LIST"), (QV_SortDescriptor{"title", false}));
    EXPECT_EQ(again.folderDataArray(), (QVariantList{"/music/kept"}));
}
