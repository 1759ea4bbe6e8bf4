/*
 * Pins down how track records behave as shared, keyed values. Handles copied into lists refer to
 * one record, so identity and equality are separate questions: sameTrackValues compares contents
 * through handles that may be null. Typed setters and string keys reach the same fields, and a
 * field may be absent.
 */
#include "library/record/QV_TrackRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Sets all nine keys, so two calls with the same order give distinct records with equal values.
// The artist is present but empty, which is not the same as absent.
QV_Track filledRecord(qint64 order)
{
    QV_Track t = QV_TrackRecord::create();
    t->setFileURL(QUrl::fromLocalFile("/music/a.mp3"));
    t->setInode("123456");
    t->setTitle("Song");
    t->setArtist("");
    t->setAlbum("Album");
    t->setDurationSeconds(61.5f);
    t->setOrder(order);
    t->setIsPlaying(false);
    t->setHasSettings(false);
    return t;
}
} // namespace

TEST(TrackRecord, IsSharedSoEveryHolderSeesAChange)
{
    const QV_Track inList = filledRecord(1);
    const QList<QV_Track> queue{inList};
    const QV_Track current = queue.first();
    current->setHasSettings(true);
    EXPECT_TRUE(inList->hasSettings());
    EXPECT_EQ(inList.get(), current.get());
}

TEST(TrackRecord, EqualityIsOverAllFields)
{
    EXPECT_TRUE(sameTrackValues(filledRecord(1), filledRecord(1))) << "same item, two loads";
    EXPECT_FALSE(sameTrackValues(filledRecord(1), filledRecord(2))) << "same file, other position";
    const QV_Track a = filledRecord(1);
    const QV_Track b = filledRecord(1);
    // An invalid QVariant makes the field absent, leaving a and b different in this key alone.
    b->setValue(QVTrackKey::fileURL, QVariant());
    EXPECT_FALSE(sameTrackValues(a, b)) << "an absent field differs from a present one";
    EXPECT_TRUE(sameTrackValues(nullptr, nullptr));
    EXPECT_FALSE(sameTrackValues(a, nullptr));
    EXPECT_TRUE(*QV_TrackRecord::create() == *QV_TrackRecord::create());
}

TEST(TrackRecord, FieldsAreAddressedByTheirKeys)
{
    const QV_Track t = QV_TrackRecord::create();
    for (const QString& key : {QVTrackKey::fileURL, QVTrackKey::inode, QVTrackKey::title, QVTrackKey::artist,
                               QVTrackKey::album, QVTrackKey::durationSeconds, QVTrackKey::order,
                               QVTrackKey::isPlaying, QVTrackKey::hasSettings})
        EXPECT_FALSE(t->hasValue(key)) << "a fresh record is empty: " << key.toStdString();

    t->setValue("title", QStringLiteral("Blue"));
    t->setValue("order", qlonglong(3));
    // Goes in as a double and comes back as a float; 12.25 is exact in binary, so the equality
    // check below needs no tolerance.
    t->setValue("durationSeconds", 12.25);
    t->setValue("isPlaying", true);
    t->setValue("no such key", 1);
    EXPECT_EQ(t->title(), "Blue");
    EXPECT_EQ(t->order(), 3);
    EXPECT_EQ(t->durationSeconds(), 12.25f);
    EXPECT_EQ(t->value("durationSeconds").typeId(), QMetaType::Float);
    EXPECT_TRUE(t->isPlaying());
    EXPECT_FALSE(t->value("no such key").isValid());
}

TEST(TrackRecord, ThePlaceholderInodeMatchesNoRealFileNumber)
{
    QTemporaryDir dir;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
    const QString real = QString::number(st.st_ino);
    EXPECT_NE(QV_TrackRecord::placeholderInode, real);
    bool isUnsignedNumber = false;
    // The flag turns false unless the whole text parses, which rules out every inode number, not
    // just this directory's.
    QV_TrackRecord::placeholderInode.toULongLong(&isUnsignedNumber);
    EXPECT_FALSE(isUnsignedNumber) << "file numbers are unsigned decimal texts";
    // Empty text would also fail to parse, so it needs its own check.
    EXPECT_FALSE(QV_TrackRecord::placeholderInode.isEmpty());
}
