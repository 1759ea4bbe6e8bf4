/*
 * Checks the settings store and the com.apple.iApps domain against real files in a temporary home.
 * Each test builds a TempHome first and then works through paths inside it, so the order matters:
 * the home has to exist before the first read or write. Values go in by one route (a setter, a
 * hand-written file, a property list) and are checked by another, which shows that disk and memory
 * agree. The store object is shared by the tests, so they also depend on it following the current
 * home.
 */
#include "platform/defaults/QV_IAppsDomain.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/plist/QV_PropertyList.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUrl>
#include <gtest/gtest.h>

TEST(UserDefaults, ValuesAreOnDiskTheMomentTheyAreSet)
{
    qvtest::TempHome home;
    QV_UserDefaults& defaults = QV_UserDefaults::standardUserDefaults();
    EXPECT_EQ(QV_UserDefaults::filePath(), home.configHome() + "/Quaverly/Quaverly.conf");

    defaults.setIntegerForKey(1, "lastTab");
    defaults.setBoolForKey(true, "shuffle");
    // 0.75 has an exact binary form, so a difference on reading back comes from storage and not
    // from rounding.
    defaults.setFloatForKey(0.75f, "outputVolume");
    defaults.setObjectForKey(QStringLiteral("/music/a b"), "folderPath");

    // Another reader of the file sees them at once (no sync pending in this process).
    QSettings file(home.configHome() + "/Quaverly/Quaverly.conf", QSettings::IniFormat);
    // Read through a separate QSettings object, so a value held only in the store's memory would
    // fail here.
    EXPECT_EQ(file.value("lastTab").toInt(), 1);
    EXPECT_EQ(file.value("folderPath").toString(), "/music/a b");

    EXPECT_EQ(defaults.integerForKey("lastTab"), 1);
    EXPECT_TRUE(defaults.boolForKey("shuffle"));
    EXPECT_FLOAT_EQ(defaults.floatForKey("outputVolume"), 0.75f);
    EXPECT_EQ(defaults.stringForKey("folderPath"), "/music/a b");

    defaults.removeObjectForKey("folderPath");
    // An invalid variant is the sign of a missing key. The typed getters could not show it, since
    // they give 0 or an empty string for a missing key too.
    EXPECT_FALSE(defaults.objectForKey("folderPath").isValid());
}

TEST(UserDefaults, MissingAndUnusableValuesReadAsZero)
{
    qvtest::TempHome home;
    // QFile::open creates the file but not its parent folders.
    QDir().mkpath(home.configHome() + "/Quaverly");
    QFile f(home.configHome() + "/Quaverly/Quaverly.conf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Keys without a group live under [General] in the INI format. The file is closed before the
    // store is first read in this home.
    f.write("[General]\nlastTab=folders\nshuffle=maybe\noutputVolume=loud\neqPreset=2.9\n");
    f.close();

    QV_UserDefaults& defaults = QV_UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.integerForKey("lastTab"), 0);
    // QVariant::toBool would turn the text "maybe" into true, so this expects stricter reading of
    // the text.
    EXPECT_FALSE(defaults.boolForKey("shuffle"));
    EXPECT_EQ(defaults.floatForKey("outputVolume"), 0.0f);
    // The fraction is cut off, not rounded: 2.9 reads as 2. QString::toInt would reject "2.9" and
    // give 0.
    EXPECT_EQ(defaults.integerForKey("eqPreset"), 2);
    EXPECT_EQ(defaults.integerForKey("never set"), 0);
    EXPECT_EQ(defaults.stringForKey("never set"), "");
}

TEST(UserDefaults, EachHomeHasItsOwnStore)
{
    {
        // The inner scope ends the first home before the second one starts, so the two do not
        // overlap.
        qvtest::TempHome first;
        QV_UserDefaults::standardUserDefaults().setIntegerForKey(7, "eqPreset");
    }
    qvtest::TempHome second;
    // A 7 here would mean that values from the first home stayed in the shared store.
    EXPECT_EQ(QV_UserDefaults::standardUserDefaults().integerForKey("eqPreset"), 0);
}

TEST(IAppsDomain, ComesFromItsPlistWhenPresent)
{
    qvtest::TempHome home;
    const QVariantMap domain{{"iTunesRecentDatabases", QVariantList{"file:///elsewhere/Library.xml"}}};
    ASSERT_TRUE(QV_PropertyList::writeFile(domain, home.configHome() + "/com.apple.iApps.plist"));
    // The whole map is compared, so the nested list and its text must survive the property list
    // unchanged.
    EXPECT_EQ(QV_UserDefaults::standardUserDefaults().persistentDomainForName("com.apple.iApps"), domain);
    EXPECT_TRUE(QV_UserDefaults::standardUserDefaults().persistentDomainForName("org.other").isEmpty());
}

TEST(IAppsDomain, FallsBackToTheLibrariesAtTheUsualPlaces)
{
    qvtest::TempHome home;
    // This has to come before the library files are created below.
    EXPECT_TRUE(QV_IAppsDomain::read().isEmpty()) << "no library anywhere: no domain";

    const QString music = home.home() + "/Music/iTunes";
    QDir().mkpath(music);
    // The temporary QFile leaves an empty file and closes it at once. Being there is enough for a
    // library to be listed, as there is no content to read.
    QFile(music + "/iTunes Library.xml").open(QIODevice::WriteOnly);
    QFile(music + "/iTunes Music Library.xml").open(QIODevice::WriteOnly);
    const QVariantList urls = QV_IAppsDomain::read().value("iTunesRecentDatabases").toList();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(QUrl(urls[0].toString()).toLocalFile(), music + "/iTunes Music Library.xml");
    // QUrl also accepts a text with plain spaces, so the path check above would not notice missing
    // escapes.
    EXPECT_TRUE(urls[0].toString().contains("%20")) << "a URL text, spaces escaped";
    EXPECT_EQ(QUrl(urls[1].toString()).toLocalFile(), music + "/iTunes Library.xml");

    // A domain file that is not a dictionary does not hide them.
    QFile bad(home.configHome() + "/com.apple.iApps.plist");
    bad.open(QIODevice::WriteOnly);
    bad.write("garbage");
    bad.close();
    // Both libraries are still found, so unreadable content counts the same as no domain file.
    EXPECT_EQ(QV_IAppsDomain::read().value("iTunesRecentDatabases").toList().size(), 2);
}

TEST(IAppsDomain, ChoosingALibraryPutsItFirstAndKeepsTheRest)
{
    qvtest::TempHome home;
    // The second key has nothing to do with libraries. It shows that choosing one updates the
    // stored domain and does not replace it.
    const QVariantMap domain{{"iTunesRecentDatabases", QVariantList{"file:///old/Library.xml"}},
                             {"other", QStringLiteral("kept")}};
    ASSERT_TRUE(QV_PropertyList::writeFile(domain, QV_IAppsDomain::plistPath()));
    ASSERT_TRUE(QV_IAppsDomain::setLibraryPath("/new place/Library.xml"));
    const QVariantMap got = QV_IAppsDomain::read();
    const QVariantList urls = got.value("iTunesRecentDatabases").toList();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(QUrl(urls[0].toString()).toLocalFile(), "/new place/Library.xml");
    // Compared as raw text, so the older entry must be carried over exactly as it was.
    EXPECT_EQ(urls[1].toString(), "file:///old/Library.xml");
    EXPECT_EQ(got.value("other").toString(), "kept");
}
