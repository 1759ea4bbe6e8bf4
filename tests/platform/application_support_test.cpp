/*
 * Checks how the program's data folder is resolved and created inside a temporary home, first
 * along a path whose parents are missing, then with a plain file in the way. The failure case
 * swaps in a process-wide Qt message handler that appends to one shared list, so the list is
 * cleared before the swap and the old handler is back before the results are checked.
 */
#include "platform/workspace/QV_ApplicationSupport.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QStringList captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured.append(message);
}
} // namespace

TEST(ApplicationSupport, CreatesTheProgramFolderWithItsParents)
{
    qvtest::TempHome home;
    const QString data = home.home() + "/not/yet/there";
    // Has to be set before the first lookup, which is expected to answer with exactly this path.
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    EXPECT_EQ(QV_ApplicationSupport::userApplicationSupportDirectory(), data);
    EXPECT_EQ(QV_ApplicationSupport::programDirectory(), data + "/Quaverly");
    EXPECT_TRUE(QDir(data + "/Quaverly").exists());
    EXPECT_EQ(QV_ApplicationSupport::programDirectory(), data + "/Quaverly") << "an existing folder is fine";
}

TEST(ApplicationSupport, AFolderThatCannotBeMadeIsLoggedWithItsReason)
{
    qvtest::TempHome home;
    // A file where the folder should be: cannot be created, whoever runs the test.
    QFile blocker(home.dataHome() + "/Quaverly");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    captured.clear();
    QtMessageHandler old = qInstallMessageHandler(capture);
    const QString folder = QV_ApplicationSupport::programDirectory();
    qInstallMessageHandler(old);

    EXPECT_TRUE(folder.isEmpty());
    ASSERT_EQ(captured.size(), 1);
    EXPECT_TRUE(captured[0].startsWith("Unable to access Application Support Directory ("));
    EXPECT_TRUE(captured[0].endsWith(")"));
}
