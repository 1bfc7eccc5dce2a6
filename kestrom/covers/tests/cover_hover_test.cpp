// The hover display's state machine driven by pointer moves and timer ticks.
#include "kestrom/covers/CoverHover.h"

#include <gtest/gtest.h>

using kestrom::CoverHover;
using kestrom::HoverAction;
using kestrom::HoverWindowKind;

namespace {

constexpr int kWidth = 653;
constexpr int kHeight = 440;

// Ticks with the pointer over window until the cover shows; the number of ticks, or -1.
int ticksUntilShown(CoverHover& h, HoverWindowKind over, int limit = 30)
{
    for (int k = 1; k <= limit; ++k)
        if (h.Tick(over, kWidth, kHeight).showCover)
            return k;
    return -1;
}

} // namespace

TEST(CoverHover, RestingTenTicksShowsOnceThenFollows)
{
    CoverHover h;
    const HoverAction moved = h.TrackHover(HoverWindowKind::DriveList, 100, 120, 3, true, false);
    EXPECT_EQ(moved.timer, HoverAction::Timer::Start);
    EXPECT_FALSE(moved.showCover);
    EXPECT_TRUE(h.Tick(HoverWindowKind::DriveList, kWidth, kHeight).hideFrame);  // the row changed
    EXPECT_EQ(ticksUntilShown(h, HoverWindowKind::DriveList), 10);
    EXPECT_EQ(h.HoverRow, 3);
    // Later ticks on the same row move the frame along but load nothing.
    EXPECT_EQ(ticksUntilShown(h, HoverWindowKind::DriveList), -1);
    h.TrackHover(HoverWindowKind::DriveList, 110, 122, 3, true, false);
    const HoverAction follow = h.Tick(HoverWindowKind::DriveList, kWidth, kHeight);
    EXPECT_TRUE(follow.move);
    EXPECT_EQ(follow.to, QPoint(120, 132));
    EXPECT_FALSE(follow.showCover);
}

TEST(CoverHover, FrameOpensAwayFromTheEdges)
{
    struct Case {
        int x, y;
        QPoint to;
    };
    const Case cases[] = {
        {100, 120, {110, 130}},
        {kWidth - 174, 120, {kWidth - 164, 130}},  // just fits
        {kWidth - 173, 120, {kWidth - 347, 130}},  // 174 to the left of the pointer
        {100, kHeight - 239, {110, kHeight - 229}},
        {100, kHeight - 238, {110, kHeight - 483}},  // 245 above it
    };
    for (const Case& c : cases) {
        CoverHover h;
        h.TrackHover(HoverWindowKind::IsoList, c.x, c.y, 0, true, false);
        h.Tick(HoverWindowKind::IsoList, kWidth, kHeight);
        EXPECT_EQ(h.Tick(HoverWindowKind::IsoList, kWidth, kHeight).to, c.to) << c.x << "," << c.y;
    }
}

TEST(CoverHover, LeavingTheListOrSwitchingListsHides)
{
    CoverHover h;
    h.TrackHover(HoverWindowKind::DriveList, 50, 100, 2, true, false);
    ASSERT_EQ(ticksUntilShown(h, HoverWindowKind::DriveList), 11);  // one tick notes the new row
    // The pointer leaves for another window: hidden at the next tick, then counting again.
    EXPECT_TRUE(h.Tick(HoverWindowKind::Other, kWidth, kHeight).hideFrame);

    // Row 2 of the drive list and row 2 of the ISO list are different rows.
    h.TrackHover(HoverWindowKind::DriveList, 50, 100, 2, true, false);
    h.Tick(HoverWindowKind::DriveList, kWidth, kHeight);
    h.TrackHover(HoverWindowKind::IsoList, 50, 300, 2, true, false);
    EXPECT_EQ(h.HoverRow, 5002);
    EXPECT_TRUE(h.Tick(HoverWindowKind::IsoList, kWidth, kHeight).hideFrame);

    // A pointer over the empty part of a list changes nothing.
    const CoverHover before = h;
    const HoverAction a = h.TrackHover(HoverWindowKind::IsoList, 60, 400, -1, true, false);
    EXPECT_FALSE(a.showCover || a.move || a.hideFrame);
    EXPECT_EQ(h.HoverRow, before.HoverRow);
    EXPECT_EQ(h.HoverX, before.HoverX);
}

TEST(CoverHover, FixedModeShowsAtOnceAndOncePerRow)
{
    CoverHover h;
    const HoverAction first = h.TrackHover(HoverWindowKind::DriveList, 50, 100, 4, true, true);
    EXPECT_EQ(first.timer, HoverAction::Timer::Stop);
    EXPECT_TRUE(first.showCover);
    EXPECT_EQ(first.to, QPoint(640, 8));
    for (int x = 51; x < 60; ++x)
        EXPECT_FALSE(h.TrackHover(HoverWindowKind::DriveList, x, 101, 4, true, true).showCover);
    EXPECT_TRUE(h.TrackHover(HoverWindowKind::DriveList, 50, 118, 5, true, true).showCover);
    // Show Covers off: moves only stop the timer.
    const HoverAction off = h.TrackHover(HoverWindowKind::DriveList, 50, 140, 6, false, true);
    EXPECT_EQ(off.timer, HoverAction::Timer::Stop);
    EXPECT_FALSE(off.showCover);
    EXPECT_EQ(h.HoverRow, 5);
}

TEST(CoverHover, ArrowKeysShowTheCurrentRow)
{
    struct Case {
        bool arrow, show, fixed;
        int bottom;
        bool shown;
        QPoint to;
    };
    const Case cases[] = {
        {true, true, false, 150, true, {400, 150}},
        {true, true, false, kHeight - 228, true, {400, kHeight - 228 - 255}},
        {true, true, true, 150, true, {640, 8}},
        {false, true, false, 150, false, {}},
        {true, false, false, 150, false, {}},
    };
    for (const Case& c : cases) {
        CoverHover h;
        h.ShownRow = 1;
        const HoverAction a = h.ShowCoverForKey(c.arrow, c.show, c.fixed, c.bottom, 7, kHeight);
        EXPECT_EQ(a.showCover, c.shown);
        if (c.shown) {
            EXPECT_EQ(a.to, c.to);
            EXPECT_EQ(a.timer, HoverAction::Timer::Stop);
            EXPECT_EQ(h.HoverRow, 7);
            EXPECT_EQ(h.ShownRow, 1);
        }
    }
}
