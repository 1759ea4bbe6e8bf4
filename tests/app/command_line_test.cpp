// What the program makes of its command line and of the addresses it is handed: local paths
// and file: addresses are opened, anything else is refused with a message.
#include "app/QV_CommandLine.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Nothing here needs to exist on disk: the paths under /music are compared as text, so a row
// checks only how an argument is turned into a path.
TEST(CommandLine, AddressesAndPathsNameLocalFilesOnly)
{
    // "song: live.mp3" has a colon but is expected as a file in the current folder, not as an
    // address with the scheme "song".
    const struct {
        QString argument;
        // Empty when the argument is expected to be refused.
        QString path;
    } cases[] = {
        {"file:///music/a%20b.mp3", "/music/a b.mp3"},
        {"file://localhost/music/x.flac", "/music/x.flac"},
        {"file:///music/caf%E9.ogg", "file:///music/caf%E9.ogg"}, // not UTF-8: its bytes kept as an address
        {"file:///music/caf%C3%A9.ogg", "/music/caf\u00e9.ogg"},
        {"file:///music/as passed by a file manager.mp3", "/music/as passed by a file manager.mp3"},
        {"song: live.mp3", QDir::current().absoluteFilePath("song: live.mp3")},
        {"/music/../music/./y.ogg", "/music/y.ogg"},
        {"/music/song: live.mp3", "/music/song: live.mp3"},
        {"relative/z.wav", QDir::current().absoluteFilePath("relative/z.wav")},
        {"https://example.org/song.mp3", ""},
        {"file://otherhost/music/x.flac", ""},
        {"smb://nas/music/x.flac", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localPathForArgument(c.argument), c.path) << c.argument.toStdString();
}

TEST(CommandLine, ExistingFilesAreKeptAndTheRestNamedInAWarning)
{
    QTemporaryDir dir;
    // Opening for writing creates the file, which parse must find to keep it; declared after dir,
    // so it closes before the folder is removed.
    QFile song(dir.filePath("song.mp3"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    const QV_CommandLine line = QV_CommandLine::parse(
        {"quaverly", song.fileName(), dir.path(), dir.filePath("gone.mp3"), "http://example.org/x.mp3"});
    EXPECT_EQ(line.action, QV_CommandLine::Run);
    // The program name is left out, the order is kept, and a folder counts as well as a file.
    EXPECT_EQ(line.paths, (QStringList{song.fileName(), dir.path()}));
    EXPECT_TRUE(line.text.contains("gone.mp3"));
    EXPECT_TRUE(line.text.contains("only local files"));

    EXPECT_EQ(QV_CommandLine::parse({"quaverly", "--version"}).action, QV_CommandLine::ShowVersion);
    EXPECT_EQ(QV_CommandLine::parse({"quaverly", "--help"}).action, QV_CommandLine::ShowHelp);
    // Unlike a missing file, which still leaves Run, an unknown option makes the whole parse Fail.
    const QV_CommandLine unknown = QV_CommandLine::parse({"quaverly", "--shuffle-all"});
    EXPECT_EQ(unknown.action, QV_CommandLine::Fail);
    EXPECT_TRUE(unknown.text.contains("shuffle-all"));
}
