// The program's texts go through Qt's translation: the build writes the template a translator
// starts from, and a translation for the user's language is loaded when one is installed.
#include "app/QV_Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Translations, TheBuildWritesATemplateHoldingTheProgramsTexts)
{
    QFile file(QV_BINARY_DIR "/translations/quaverly.ts");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the build made the template";
    const QByteArray ts = file.readAll();
    // A few from every corner: menus, the sources, the transport, the equalizer, the command line.
    for (const char* text : {"<source>&amp;Window</source>", "<source>Show File Names</source>",
                             "<source>Remove folder &apos;%1&apos;?</source>", "<source>Folders</source>",
                             "<source>Step down</source>", "<source>Show the version and quit.</source>"})
        EXPECT_TRUE(ts.contains(text)) << text;
}

TEST(Translations, TheUsersLanguageIsLoadedWhenATranslationExists)
{
    const QString lrelease = QStandardPaths::findExecutable("lrelease", {"/usr/lib/qt6/bin"});
    ASSERT_FALSE(lrelease.isEmpty()) << "qt6-l10n-tools is installed";
    QTemporaryDir dir;
    QFile ts(dir.filePath("quaverly_de.ts"));
    ASSERT_TRUE(ts.open(QIODevice::WriteOnly));
    ts.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\" language=\"de\">"
             "<context><name>QV_Program</name><message><source>&amp;Window</source>"
             "<translation>&amp;Fenster</translation></message></context></TS>");
    ts.close();
    QProcess release;
    release.start(lrelease, {"-silent", ts.fileName(), "-qm", dir.filePath("quaverly_de.qm")});
    ASSERT_TRUE(release.waitForFinished(30000));
    ASSERT_EQ(release.exitCode(), 0) << release.readAllStandardError().toStdString();

    QCoreApplication& app = *QCoreApplication::instance();
    EXPECT_FALSE(QV_Translations::install(app, QLocale(QLocale::French), {dir.path()}));
    EXPECT_EQ(QCoreApplication::translate("QV_Program", "&Window"), "&Window");
    EXPECT_TRUE(QV_Translations::install(app, QLocale(QLocale::German, QLocale::Austria), {dir.path()}));
    EXPECT_EQ(QCoreApplication::translate("QV_Program", "&Window"), "&Fenster");
}
