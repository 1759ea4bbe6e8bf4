// The program as a desktop installs and starts it: the installed tree (binary, desktop entry,
// icon) runs from where it lands, and a second start brings the running player forward instead
// of starting another one over the same settings files.
#include "app/QV_AudioMimeTypes.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/player_process.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString buildProgram = qvtest::PlayerProcess::buildProgram();

using Player = qvtest::PlayerProcess;

QString desktopEntryValue(const QString& file, const QString& key)
{
    QSettings entry(file, QSettings::IniFormat);
    return entry.value(QStringLiteral("Desktop Entry/") + key).toString();
}

// The types the entry offers the player for, read from the file as a desktop reads it.
QStringList declaredMimeTypes(const QString& file)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(';', Qt::SkipEmptyParts);
    return {};
}

} // namespace

TEST(DesktopProcess, TheInstalledTreeStartsFromWhereItLandsAndQuitsOnSigterm)
{
    QTemporaryDir root;
    const QString prefix = QStringLiteral("/opt/quaverly-test");
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", root.path());
    install.setProcessEnvironment(env);
    install.start("cmake", {"--install", QV_BINARY_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QString tree = root.path() + prefix;
    const QString binary = tree + "/bin/quaverly";
    const QString entry = tree + "/share/applications/quaverly.desktop";
    const QString icon = tree + "/share/icons/hicolor/scalable/apps/quaverly.svg";
    ASSERT_TRUE(QFileInfo(binary).isExecutable());
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(QSvgRenderer(icon).isValid());
    // The entry starts the installed program by name and names the installed icon.
    EXPECT_EQ(desktopEntryValue(entry, "Exec"), QFileInfo(binary).fileName() + " %U");
    EXPECT_EQ(desktopEntryValue(entry, "Icon"), QFileInfo(icon).completeBaseName());
    EXPECT_EQ(desktopEntryValue(entry, "Type"), QString("Application"));
    // A file manager offers the player for the audio types it plays, the same ones the
    // media-player service reports.
    EXPECT_EQ(declaredMimeTypes(entry), audioMimeTypes());
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entry});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    }

    // Started from the installed place, away from the build and source folders, with its own HOME.
    qvtest::TempHome home;
    QDir::setCurrent(home.home());
    Player player(binary, home);
    ASSERT_TRUE(player.waitForLog("finished launching")) << player.log().toStdString();
    player.signal(SIGTERM);
    ASSERT_TRUE(player.waitForExit());
    EXPECT_EQ(player.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.process().exitCode(), 0);
    EXPECT_TRUE(player.log().contains("terminated"));
    const QVariantList presets =
        QV_PropertyList::readArray(home.programFolder() + "/" + QVEQPresetsFileName).value_or(QVariantList());
    EXPECT_FALSE(presets.isEmpty()) << "the presets compiled into the program were found and written";
    EXPECT_TRUE(QV_PropertyList::readDictionary(home.programFolder() + "/" + QVUserSettingsFileName).has_value());
}

TEST(DesktopProcess, ASecondStartBringsTheRunningPlayerForwardAndEnds)
{
    qvtest::TempHome home;
    Player first(buildProgram, home);
    ASSERT_TRUE(first.waitForLog("finished launching")) << first.log().toStdString();
    EXPECT_FALSE(first.log().contains("brought forward"));

    Player second(buildProgram, home);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_FALSE(second.log().contains("finished launching")) << "no second player was built";
    EXPECT_TRUE(first.waitForLog("main window brought forward")) << first.log().toStdString();

    // Another settings folder is another player.
    qvtest::TempHome otherHome;
    Player other(buildProgram, otherHome);
    EXPECT_TRUE(other.waitForLog("finished launching")) << other.log().toStdString();

    other.signal(SIGTERM);
    ASSERT_TRUE(other.waitForExit());
    EXPECT_EQ(other.process().exitCode(), 0);

    // A player that crashed leaves its socket behind; the next start is a player of its own.
    first.signal(SIGKILL);
    ASSERT_TRUE(first.waitForExit());
    Player again(buildProgram, home);
    EXPECT_TRUE(again.waitForLog("finished launching")) << again.log().toStdString();
    again.signal(SIGTERM);
    EXPECT_TRUE(again.waitForExit());
}
