#include "support/temp_home.h"

#include <QDir>
#include <gtest/gtest.h>

// The test harness itself: a private home with its XDG folders in place.
TEST(TestHarness, TempHomePointsXdgFoldersIntoItself)
{
    qvtest::TempHome home;
    EXPECT_EQ(qgetenv("HOME"), home.home().toLocal8Bit());
    EXPECT_TRUE(QDir(home.dataHome()).exists());
    EXPECT_TRUE(QDir(home.configHome()).exists());
}
