// The emulation loop's timing on the stand-in's virtual clock: the limiter
// at 60 and 50 Hz (across a wrap of the system time), fixed frameskip,
// automatic frameskip when emulation is slow, and the status row.

#include <algorithm>
#include <cstring>

#include "common/config.h"
#include "core/kesu.h"
#include "psp/emu.h"
#include "psp/psp.h"
#include "tests/psp/fixture.h"

namespace {

class Loop : public Frontend {
protected:
    void SetUp() override
    {
        PlatOptions o;
        o.time_base = 0xfff00000;  // the system time wraps a second into the test
        start(o);
        current_config.emu_opt &= ~EOPT_EN_SOUND;
    }
    void set_region(int region)
    {
        KesuRegionOverride = region;
        KesuReset(1);
    }
    // Microseconds from the start of frame `from` to the start of frame `to`.
    static u32 span(int from, int to)
    {
        const auto &f = frame_watch_now.frames;
        return f[to].time - f[from].time;
    }
    static int skipped_count()
    {
        const auto &f = frame_watch_now.frames;
        return (int)std::count_if(f.begin(), f.end(), [](const frame_note &n) { return n.skipped; });
    }
};

TEST_F(Loop, SixHundredFramesTakeTenSecondsAtSixtyHertzAndTwelveAtFifty)
{
    struct Case {
        int region;  // 0: the header's (none here: 60 Hz), 8: Europe, 50 Hz
        int frameskip;
        u32 extra_opt;
        double seconds;
    } cases[] = {
        {0, -1, 0, 10.0},
        {0, 0, 0, 10.0},
        {8, -1, 0, 12.0},
        {8, 0, 0, 12.0},
        // Automatic frameskip always waits for the frame's time.
        {0, -1, EOPT_NO_FRMLIMIT, 10.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "region " << c.region << ", frameskip " << c.frameskip
                                          << ", options " << c.extra_opt);
        set_region(c.region);
        current_config.frameskip = c.frameskip;
        current_config.emu_opt = (current_config.emu_opt & ~EOPT_NO_FRMLIMIT) | c.extra_opt;
        run_frames(601);
        ASSERT_EQ(frame_watch_now.frames.size(), 601u);
        EXPECT_NEAR(span(0, 600) / 1e6, c.seconds, c.seconds * 0.02);
        EXPECT_EQ(skipped_count(), 0);
    }
}

TEST_F(Loop, WithoutTheLimiterFixedFrameskipRunsAhead)
{
    current_config.frameskip = 0;
    current_config.emu_opt |= EOPT_NO_FRMLIMIT;
    run_frames(601);
    EXPECT_LT(span(0, 600), 1000000u);
}

TEST_F(Loop, FixedFrameskipOfTwoDrawsEveryThirdFrameAndShowsTwentyOfSixty)
{
    current_config.frameskip = 2;
    current_config.emu_opt |= EOPT_SHOW_FPS;
    std::vector<u16> shown;
    frame_watch_now.on_frame = [&](int i) {
        if (i == 239) shown = shown_copy();  // four seconds in: 80 frames drawn
    };
    run_frames(240);
    const auto &f = frame_watch_now.frames;
    for (size_t i = 0; i < f.size(); i++) EXPECT_EQ(f[i].skipped, i % 3 != 2) << "frame " << i;
    EXPECT_NEAR(span(0, 239) / 1e6, 239 / 60.0, 0.02);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(status_row_shows(shown.data(), 432, "20/60  "));
}

TEST_F(Loop, AutomaticFrameskipSkipsFramesWhenEmulationIsSlow)
{
    // Drawing makes a frame take 20 ms, more than its 16.7; a skipped frame
    // takes 8 ms. Skipping some keeps the game at full speed.
    frame_watch_now.drawn_cost_us = 20000;
    frame_watch_now.skipped_cost_us = 8000;
    current_config.frameskip = -1;
    run_frames(601);
    EXPECT_NEAR(span(0, 600) / 1e6, 10.0, 0.25);
    const int skipped = skipped_count();
    EXPECT_GT(skipped, 100);
    EXPECT_LT(skipped, 300);
}

TEST_F(Loop, AutomaticFrameskipStillDrawsOneFrameInSixteenWhenItCanNeverKeepUp)
{
    frame_watch_now.drawn_cost_us = 30000;
    frame_watch_now.skipped_cost_us = 30000;
    current_config.frameskip = -1;
    run_frames(400);
    const auto &f = frame_watch_now.frames;
    int run = 0, longest = 0;
    for (const frame_note &n : f) {
        run = n.skipped ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GT(skipped_count(), 300);
    EXPECT_GE(16 * (f.size() - skipped_count()), f.size()) << "one frame in sixteen is drawn";
    // Each frame falls 13.3 ms further behind; 300 ms behind, the window
    // restarts instead of skipping on: the game runs at the speed it can.
    EXPECT_LE(longest, 24);
    EXPECT_NEAR(span(0, 399) / 1e6, 399 * 0.03, 0.5);
}

TEST_F(Loop, NoticeIsShownForTwoSecondsAndAChangedNoticeClearsTheRow)
{
    std::vector<u16> first, second, gone;
    frame_watch_now.on_frame = [&](int i) {
        if (i == 1) {
            std::strcpy(notice_msg, "A LONG NOTICE TEXT");
            notice_timestamp();
        }
        if (i == 30) {
            first = shown_copy();
            std::strcpy(notice_msg, "NEW");
            notice_timestamp();
        }
        if (i == 60) second = shown_copy();
        if (i == 200) gone = shown_copy();
    };
    run_frames(201);
    ASSERT_FALSE(first.empty() || second.empty() || gone.empty());
    EXPECT_TRUE(status_row_shows(first.data(), 4, "A LONG NOTICE TEXT"));
    // The new text, and nothing of the old one beside it.
    EXPECT_TRUE(status_row_shows(second.data(), 4, "NEW               "));
    EXPECT_TRUE(status_row_shows(gone.data(), 4, "                  "));
    EXPECT_EQ(notice_time, 0u);
}

TEST_F(Loop, LeavingTheLoopClearsTheShownStatusRow)
{
    std::strcpy(notice_msg, "NOTICE");
    notice_timestamp();
    run_frames(10);
    EXPECT_TRUE(status_row_shows(psp_active_fb(), 4, "      "));
}

}  // namespace
