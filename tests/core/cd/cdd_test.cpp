// The drive: positions, the track table's conversions, commands and their
// reports, the report's export and checksum, the tray and the resets.

#include "tests/core/cd/cd_fixture.h"

namespace {

using Drive = CdRecord;

TEST_F(Drive, BlockAddressesAndDiscTimesConvertBothWays)
{
    struct { int lba, m, s, f; } cases[] = {
        {0, 0, 2, 0}, {-150, 0, 0, 0}, {4350, 1, 0, 0}, {-151, 0, 0, 0}, {-1000000, 0, 0, 0}, {449849, 99, 59, 74}, {74, 0, 2, 74},
    };
    for (auto c : cases) {
        u8 msf[3];
        cdd_lba_to_msf(c.lba, msf);
        EXPECT_EQ(msf[0], c.m) << c.lba;
        EXPECT_EQ(msf[1], c.s) << c.lba;
        EXPECT_EQ(msf[2], c.f) << c.lba;
        if (c.lba >= -150) {
            EXPECT_EQ(cdd_msf_to_lba(msf), c.lba);
        }
    }
}

TEST_F(Drive, TimesMapToTracksOfTheTable)
{
    set_toc({0, 1000, 2000, 3000});
    struct { int lba, track; } cases[] = {{-150, 1}, {-1, 1}, {0, 1}, {999, 1}, {1000, 2}, {2500, 3}, {2999, 3}, {3000, 100}, {90000, 100}};
    for (auto c : cases) EXPECT_EQ(cdd_lba_to_track(c.lba), c.track) << c.lba;
    EXPECT_EQ(cdd_track_start(0), 0);
    EXPECT_EQ(cdd_track_start(2), 1000);
    EXPECT_EQ(cdd_track_start(3), 2000);
    EXPECT_EQ(cdd_track_start(7), 2000); // past the last: the last track
    // A table of no tracks, or of none at all.
    st->track_count = 0;
    EXPECT_EQ(cdd_lba_to_track(5), 100);
    EXPECT_EQ(cdd_track_start(1), 0);
    st->track_count = -1;
    EXPECT_EQ(cdd_lba_to_track(5000), 1);
    // A count beyond the table (a damaged savestate) reads only the table.
    st->track_count = 5000;
    EXPECT_EQ(cdd_track_start(200), cdd_track_start(99));
}

TEST_F(Drive, ReportExportWritesNibblesChecksumAndRaisesLevel4WhenEnabled)
{
    cdd_status_export();
    EXPECT_EQ(regs[0x41], 15); // all zero nibbles
    EXPECT_FALSE(irq_pending(4));

    st->cdd.status[0] = 0x0102;
    st->cdd.status[1] = 0x0009;
    st->cdd.status[2] = 0x0305;
    st->cdd.status[3] = 0x0a02;
    st->cdd.tail = 7;
    regs[0x37] = 4;
    regs[0x33] = 0x10;
    cdd_status_export();
    const u8 expect[9] = {1, 2, 0, 9, 3, 5, 0xa, 2, 7};
    int sum = 0;
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(regs[0x38 + i], expect[i]) << i;
        sum += expect[i];
    }
    EXPECT_EQ(regs[0x41], ~sum & 15);
    EXPECT_EQ(regs[0x37], 0);
    EXPECT_TRUE(irq_pending(4));
}

class DriveWithDisc : public Drive {
protected:
    void SetUp() override
    {
        Drive::SetUp();
        cdd_disc_present = 1;
        st->scd.status = CDD_ST_PAUSE;
        // Data track 1 at block 0, audio tracks 2 and 3, lead-out 60000.
        set_toc({0, 20000, 40000, 60000});
    }
};

TEST_F(DriveWithDisc, SeekPositionsPausedAndTheStatusCommandRefreshesItsNibble)
{
    command(4, 0, 4, 0); // 00:04:00 = block 150
    EXPECT_EQ(st->scd.lba, 150);
    EXPECT_EQ(st->scd.track, 1u);
    EXPECT_EQ(st->scd.status, CDD_ST_PAUSE);
    EXPECT_EQ(regs[0x36] & 1, 1);
    EXPECT_EQ(report(), (std::array<u16, 4>{0x200, 0, 0, 0}));
    EXPECT_EQ(st->cdc.head, 0x01000400u); // BCD 00:04:00, mode 1
    EXPECT_EQ(st->scd.report_pending, 1);
    command(0);
    EXPECT_EQ(st->cdd.status[0], 0x400);
}

TEST_F(DriveWithDisc, PlayDelayCountsTheDistanceAndTheStartFromRest)
{
    st->scd.status = CDD_ST_STOPPED;
    st->scd.lba = -150;
    command(3, 9, 6, 10); // block 40810: 40960 blocks away
    EXPECT_EQ(st->scd.lba, 40810);
    EXPECT_EQ(st->scd.delay, 30u); // 10 + 20
    EXPECT_TRUE(st->scd.flags & SCD_READING);
    EXPECT_EQ(st->scd.track, 3u);
    EXPECT_EQ(report(), (std::array<u16, 4>{0x102, 0x0003, 0, 0}));
    EXPECT_EQ(regs[0x36] & 1, 0);
    // A second play before the delay ran out keeps it.
    command(3, 0, 2, 0);
    EXPECT_EQ(st->scd.delay, 30u);
    // Playing already: no start-up time.
    st->scd.delay = 0;
    st->scd.lba = 40810;
    command(3, 0, 2, 0);
    EXPECT_EQ(st->scd.delay, 9u); // 40810 >> 12, no start-up time
    EXPECT_EQ(regs[0x36] & 1, 1);
}

TEST_F(DriveWithDisc, QueriesReportTimesTracksAndTheDisc)
{
    st->scd.lba = 20000 + 4500 + 75 + 3; // 1:01:03 into track 2
    query(0); // block 24578 is disc time 05:29:53
    EXPECT_EQ(report(), (std::array<u16, 4>{0x400, 0x0005, 0x0209, 0x0503}));
    query(1);
    EXPECT_EQ(report(), (std::array<u16, 4>{0x401, 0x0001, 0x0001, 0x0003}));
    query(2);
    EXPECT_EQ(report(), (std::array<u16, 4>{0x402, 0x0002, 0, 0}));
    query(4);
    EXPECT_EQ(report(), (std::array<u16, 4>{0x404, 1, 0x0003, 0}));
    // The head past the last track.
    st->scd.lba = 70000;
    query(2);
    EXPECT_EQ(st->cdd.status[1], 0x0a02);
    // Track starts: track 1 with the data flag, 0 as 1, past the last as the last.
    query(5, 1);
    EXPECT_EQ(report(), (std::array<u16, 4>{0x405, 0, 0x0002, 0x0800}));
    query(5, 0);
    EXPECT_EQ(st->cdd.status[3], 0x0800);
    query(5, 42);
    EXPECT_EQ(st->cdd.tail, 3);
    EXPECT_EQ(st->cdd.status[1], 0x0008); // track 3 starts at block 40000, 08:55:25
    // Codes 6 and above act as the status command with report code 0xf.
    query(9);
    EXPECT_EQ(st->cdd.status[0] & 0xff, 0xf);
}

TEST_F(DriveWithDisc, TrayOpenAnswersEveryCommandButTheTrayOnes)
{
    bool opened = false;
    static bool *flag;
    flag = &opened;
    KesuCdTrayOpened = [] { *flag = true; };
    command(13);
    EXPECT_TRUE(opened);
    EXPECT_EQ(st->scd.status, CDD_ST_TRAY_OPEN);
    EXPECT_EQ(cdd_disc_present, 0);
    EXPECT_EQ(report(), (std::array<u16, 4>{0xe00, 0, 0, 0}));
    command(0);
    EXPECT_EQ(st->cdd.status[0], 0x500);
    for (u8 c : {1, 3, 4, 6, 7, 8, 10}) {
        st->cdd.status[0] = 0x1234;
        command(c, 0, 3, 0);
        EXPECT_EQ(report(), (std::array<u16, 4>{0x500, 0, 0, 0})) << int(c);
        EXPECT_EQ(st->scd.status, CDD_ST_TRAY_OPEN);
    }
    // Closing without the hook leaves no disc; with it, its answer.
    command(12);
    EXPECT_EQ(st->scd.status, CDD_ST_NODISC);
    KesuCdTrayClose = [] { return 1; };
    command(12);
    EXPECT_EQ(cdd_disc_present, 1);
    EXPECT_EQ(st->scd.status, CDD_ST_STOPPED);
}

TEST_F(Drive, WithoutADiscMotionCommandsReportNoDisc)
{
    st->scd.status = CDD_ST_PAUSE;
    for (u8 c : {3, 4, 6, 7, 8, 9, 10}) {
        st->scd.report_pending = 0;
        command(c, 0, 5, 0);
        EXPECT_EQ(st->scd.status, CDD_ST_NODISC) << int(c);
        EXPECT_EQ(report(), (std::array<u16, 4>{0, 0, 0, 0}));
        EXPECT_FALSE(st->scd.flags & SCD_READING);
        EXPECT_EQ(st->scd.report_pending, 1);
    }
}

TEST_F(DriveWithDisc, UnassignedCodesPrepareAReportThatIsNotSent)
{
    for (u8 c : {5, 11, 14, 15, 200}) {
        st->scd.report_pending = 0;
        command(c);
        EXPECT_EQ(st->scd.report_pending, 0) << int(c);
        EXPECT_EQ(report(), (std::array<u16, 4>{0x400, 0, 0, 0}));
    }
}

TEST_F(DriveWithDisc, TickSendsPendingReportsAndScansTenBlocksATick)
{
    regs[0x33] = 0x10;
    command(8);
    EXPECT_EQ(st->scd.status, CDD_ST_SCAN);
    cdd_tick();
    EXPECT_TRUE(irq_pending(4));
    EXPECT_EQ(regs[0x38], 3);
    EXPECT_EQ(st->scd.lba, -140);
    for (int i = 0; i < 74; i++) cdd_tick();
    EXPECT_EQ(st->scd.lba, 600); // 750 blocks a second
    command(9);
    for (int i = 0; i < 100; i++) cdd_tick();
    EXPECT_EQ(st->scd.lba, -150);
}

TEST_F(DriveWithDisc, ResetsStopTheDriveAndClearTheInterface)
{
    command(3, 0, 2, 0);
    regs[0x38] = 5;
    regs[0x4b] = 9;
    cdd_reset();
    EXPECT_EQ(st->scd.lba, -150);
    EXPECT_EQ(st->scd.status, CDD_ST_PAUSE);
    EXPECT_FALSE(st->scd.flags & SCD_READING);
    EXPECT_EQ(st->scd.report_pending, 0);
    cdc_cdd_reset();
    EXPECT_EQ(regs[0x38], 0);
    EXPECT_EQ(regs[0x4b], 0);
    EXPECT_EQ(regs[0x41], 15);
    EXPECT_EQ(st->cdc.wa, 4704u);
    cdd_disc_present = 0;
    cdd_reset();
    EXPECT_EQ(st->scd.status, CDD_ST_NODISC);
}

}  // namespace
