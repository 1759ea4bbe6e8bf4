// Loop edges snapping to beats and onsets, loops of whole bars from the beat playing, and what
// the transport area says about tempo, key, tuning and the speed trainer.
#include "practice/analysis/QV_AnalysisText.h"
#include "practice/analysis/QV_BeatSnapping.h"

#include <gtest/gtest.h>

namespace {

QV_SongAnalysis beatsAt120()
{
    QV_SongAnalysis a;
    a.tempoFound = true;
    a.beatsPerMinute = 120;
    for (int i = 0; i < 8; ++i)
        a.beatSeconds.push_back(1.0 + 0.5 * i); // 1.0 .. 4.5
    a.onsetSeconds = {1.0, 1.26, 1.5, 2.0};
    return a;
}

TEST(BeatSnapping, AnEdgeNearABeatOrAnOnsetSnapsToTheNearestElseStays)
{
    const QV_SongAnalysis a = beatsAt120();
    const struct {
        double edge, expected;
    } cases[] = {
        {1.03, 1.0},   // near a beat
        {1.24, 1.26},  // an onset between beats
        {1.40, 1.40},  // too far from both
        {2.05, 2.0},   // a beat that is an onset too
        {0.96, 1.0},   // before the first beat
        {5.0, 5.0},    // past the last
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QVBeatSnapping::snapped(c.edge, a), c.expected) << c.edge;
    EXPECT_DOUBLE_EQ(QVBeatSnapping::snapped(1.03, QV_SongAnalysis{}), 1.03) << "nothing to snap to";
}

TEST(BeatSnapping, LoopTheseBarsStartsOnTheBeatPlaying)
{
    const QV_SongAnalysis a = beatsAt120();
    const struct {
        double position;
        int bars;
        double start, end;
    } cases[] = {
        {1.7, 1, 1.5, 3.5},   // in the second beat: four beats from there
        {1.5, 1, 1.5, 3.5},   // on the beat itself
        {0.2, 1, 1.0, 3.0},   // before the music: from the first beat
        {1.0, 2, 1.0, 5.0},   // past the tracked beats, at the tempo
        {3.2, 8, 3.0, 19.0},
    };
    for (const auto& c : cases) {
        const auto loop = QVBeatSnapping::barsFrom(c.position, a, c.bars);
        ASSERT_TRUE(loop.has_value());
        EXPECT_DOUBLE_EQ(loop->first, c.start) << c.position << " " << c.bars;
        EXPECT_DOUBLE_EQ(loop->second, c.end) << c.position << " " << c.bars;
    }
    EXPECT_FALSE(QVBeatSnapping::barsFrom(1.0, QV_SongAnalysis{}, 4).has_value()) << "no tempo, no bars";
}

TEST(AnalysisText, WhatTheTransportAreaSays)
{
    EXPECT_EQ(QVAnalysisText::tempo(true, 92.2, 75), QString("92 BPM → 69 at 75 %"));
    EXPECT_EQ(QVAnalysisText::tempo(true, 128, 100), QString("128 BPM"));
    EXPECT_EQ(QVAnalysisText::tempo(false, 0, 75), QString("no tempo found"));
    EXPECT_EQ(QVAnalysisText::key(true, 9, true, 0), QString("A minor"));
    EXPECT_EQ(QVAnalysisText::key(true, 9, true, 200), QString("B minor"));
    EXPECT_EQ(QVAnalysisText::key(true, 0, false, -100), QString("B major"));
    EXPECT_EQ(QVAnalysisText::key(true, 2, false, 130), QString::fromUtf8("E♭ major"));
    EXPECT_EQ(QVAnalysisText::key(false, 0, false, 0), QString());
    EXPECT_EQ(QVAnalysisText::tuning(true, 14.2), QString("+14 cents from A440"));
    EXPECT_EQ(QVAnalysisText::tuning(true, -8.4), QString::fromUtf8("−8 cents from A440"));
    EXPECT_EQ(QVAnalysisText::tuning(true, 0.3), QString("in tune with A440"));
    EXPECT_DOUBLE_EQ(QVAnalysisText::pitchTunedToA440(200, 14), 186) << "the opposite offset, on top of the shift";
    EXPECT_EQ(QVAnalysisText::trainerStatus(78, 90, 3, 5), QString("78 % → 90 %, step 3 of 5"));
}

} // namespace
