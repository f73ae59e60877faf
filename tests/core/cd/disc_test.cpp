// Disc images in the drive: ISO, BIN, CSO and zipped images made by the
// tools, the audio tracks found beside them, the tick moving sectors into
// the data controller, the read-ahead buffer and the start of audio tracks.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/file.h"
#include "tests/core/cd/cd_fixture.h"
#include "tests/core/file_fixture.h"
#include "tests/support/disc_fixture.h"

namespace {

class Disc : public CdRecord {
protected:
    void SetUp() override
    {
        CdRecord::SetUp();
        if (test_discs().dir.empty()) GTEST_SKIP() << "genisoimage, zip or python3 missing";
    }
    const disc_images &discs = test_discs();
    const std::vector<u8> &iso = discs.iso_bytes;
    int sectors() const { return int(iso.size() / 2048); }
    const u8 *sector(int s) const { return iso.data() + size_t(s) * 2048; }
};

struct image_kind {
    const char *name;
    std::string disc_images::*path;
    int is_bin;
};
const image_kind kinds[] = {{"ISO", &disc_images::iso, 0}, {"BIN", &disc_images::bin, 1}, {"CSO", &disc_images::cso, 0},
                            {"ZIP", &disc_images::zip, 0}};

TEST_F(Disc, EveryImageKindGivesTheDataTrackAndReadsAsTheIso)
{
    std::mt19937 rng(21);
    for (const image_kind &k : kinds) {
        for (int buffer : {0, 16}) {
            SCOPED_TRACE(std::string(k.name) + " buffer " + std::to_string(buffer));
            KesuCdBufferSize = buffer;
            KesuCdBufferInit();
            ASSERT_EQ(Insert_CD((discs.*k.path).c_str(), k.is_bin), 0);
            EXPECT_EQ(cdd_disc_present, 1);
            EXPECT_EQ(st->scd.status, CDD_ST_PAUSE);
            EXPECT_EQ(st->track_count, 1);
            EXPECT_EQ(st->toc[0].length, sectors());
            EXPECT_EQ(st->toc[0].type, k.is_bin ? CT_BIN : CT_ISO);
            EXPECT_EQ(cdd_msf_to_lba(&st->toc[1].m), sectors()); // the lead-out
            // Sequential runs, steps back and jumps: each as the ISO's sector.
            std::vector<int> order;
            for (int s = 0; s < 40; s++) order.push_back(s);
            for (int s : {39, 38, 30, 20, 5, 4, 100, 99, 98, 200}) order.push_back(s % sectors());
            for (int i = 0; i < 60; i++) order.push_back(int(rng() % u32(sectors())));
            order.push_back(sectors() - 1);
            u8 got[2048];
            for (int s : order) {
                cdbuf_read(got, s);
                ASSERT_EQ(std::memcmp(got, sector(s), 2048), 0) << "sector " << s;
            }
            // The data track reopened (as after a power resume): reads that
            // go on where the buffer ended still give their own sectors.
            cdbuf_read(got, 10);
            ASSERT_EQ(mcd_reopen_data_track((discs.*k.path).c_str()), 0);
            for (int s : {10 + std::max(buffer, 1), 11, 3}) {
                cdbuf_read(got, s);
                ASSERT_EQ(std::memcmp(got, sector(s), 2048), 0) << "sector " << s << " after the reopen";
            }
            KesuCdBufferFree();
            KesuCdUnload();
            EXPECT_EQ(st->track_count, 0);
        }
    }
}

TEST_F(Disc, TheTickMovesSectorsWithTheirHeaderIntoTheController)
{
    KesuCdBufferSize = 8;
    KesuCdBufferInit();
    ASSERT_EQ(Insert_CD(discs.bin.c_str(), 1), 0);
    regs[0x33] = 0x20;
    st->cdc.ctrl = 0x80 | 0x04; // decoder on, write request
    st->cdc.ifctrl = 0x20;
    command(3, 0, 2, 16); // play from block 16 (00:02:16)
    const u32 delay = st->scd.delay;
    for (u32 i = 0; i < delay; i++) cdd_tick();
    EXPECT_EQ(st->scd.lba, 16);
    for (int s = 16; s < 24; s++) {
        st->m.s68k_pend_ints = 0;
        cdd_tick();
        const u32 pt = st->cdc.pt;
        EXPECT_EQ(std::memcmp(st->cdc.buffer + pt + 4, sector(s), 2048), 0) << s;
        const u8 header[4] = {0x00, 0x02, u8((s / 10) << 4 | s % 10), 0x01};
        EXPECT_EQ(std::memcmp(st->cdc.buffer + pt, header, 4), 0) << s;
        EXPECT_TRUE(irq_pending(5));
        EXPECT_EQ(st->cdc.ifstat & 0x20, 0u);
    }
    // Without the decoder the drive waits where it is.
    st->cdc.ctrl = 0;
    cdd_tick();
    EXPECT_EQ(st->scd.lba, 24);
}

TEST_F(Disc, RefusedImagesSayWhy)
{
    temp_dir dir;
    EXPECT_EQ(Insert_CD(dir.file("missing.iso").c_str(), 0), CDD_LOAD_UNREADABLE);
    EXPECT_EQ(cdd_disc_present, 0);
    EXPECT_EQ(st->scd.status, CDD_ST_NODISC);
    write_file(dir.file("short.iso"), std::vector<u8>(2047, 0x11));
    EXPECT_EQ(Insert_CD(dir.file("short.iso").c_str(), 0), CDD_LOAD_NO_DATA);
    write_file(dir.file("short.bin"), std::vector<u8>(2351, 0x11));
    EXPECT_EQ(Insert_CD(dir.file("short.bin").c_str(), 1), CDD_LOAD_NO_DATA);
    EXPECT_EQ(cdd_disc_present, 0);
    EXPECT_EQ(mcd_reopen_data_track(dir.file("short.iso").c_str()), 1); // no data track
    // An empty drive.
    EXPECT_EQ(Insert_CD(nullptr, 0), 0);
    EXPECT_EQ(cdd_disc_present, 0);
}

// Audio tracks: every file whose name ends in ".mp3" counts as a 128 kbit/s
// MP3; their sizes give their lengths.
class AudioTracks : public CdRecord {
protected:
    temp_dir dir;
    void SetUp() override
    {
        CdRecord::SetUp();
        core_host_mp3_bitrate = [](const char *name) {
            const std::string n = name;
            return n.size() > 4 && n.substr(n.size() - 4) == ".mp3" ? 128 : -1;
        };
        write_file(dir.file("Game.iso"), std::vector<u8>(10 * 2048, 0));
    }
    void track(const std::string &name, size_t bytes = 16000) { write_file(dir.file(name), std::vector<u8>(bytes, 0xff)); }
    std::string path(int index) const { return mcd_track_path(index) ? mcd_track_path(index) : ""; }
};

TEST_F(AudioTracks, NamePatternsNumberTheTracksInOrder)
{
    track("Game01.mp3", 4000000);
    track("Game 02.mp3");
    track("Game - 3.mp3");
    track("Game-03.mp3.txt");
    ASSERT_EQ(Insert_CD(dir.file("Game.iso").c_str(), 0), 0);
    EXPECT_EQ(st->track_count, 4);
    EXPECT_EQ(path(1), dir.file("Game01.mp3"));
    EXPECT_EQ(path(2), dir.file("Game 02.mp3"));
    EXPECT_EQ(path(3), dir.file("Game - 3.mp3"));
    EXPECT_EQ(st->toc[1].type, CT_MP3);
    EXPECT_EQ(st->toc[1].kbps, 16);
    EXPECT_EQ(st->toc[1].length, 18750); // 4,000,000 bytes at 128 kbit/s: 250 s
    EXPECT_EQ(cdd_msf_to_lba(&st->toc[1].m), 10);
    EXPECT_EQ(cdd_msf_to_lba(&st->toc[2].m), 10 + 18750);
    EXPECT_EQ(cdd_msf_to_lba(&st->toc[4].m), 10 + 18750 + 2 * 75); // the lead-out
    EXPECT_EQ(st->toc[4].type, CT_NONE);
}

TEST_F(AudioTracks, NumberZeroAndTheImageNumberFormAreFound)
{
    write_file(dir.file("Game 01.iso"), std::vector<u8>(4 * 2048, 0));
    track("Game 01 00.mp3");
    track("Game 02.mp3");
    ASSERT_EQ(Insert_CD(dir.file("Game 01.iso").c_str(), 0), 0);
    EXPECT_EQ(st->track_count, 3);
    EXPECT_EQ(path(1), dir.file("Game 01 00.mp3"));
    EXPECT_EQ(path(2), dir.file("Game 02.mp3"));
}

TEST_F(AudioTracks, TheSearchStopsWhenTheTableIsFull)
{
    for (int n = 0; n < 100; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "Game%02d.mp3", n);
        track(name, 3200);
    }
    ASSERT_EQ(Insert_CD(dir.file("Game.iso").c_str(), 0), 0);
    EXPECT_EQ(st->track_count, MCD_TOC_SIZE - 1);
    EXPECT_EQ(path(98), dir.file("Game97.mp3"));
    EXPECT_EQ(st->toc[99].type, CT_NONE);
    EXPECT_EQ(cdd_msf_to_lba(&st->toc[99].m), 10 + 98 * 15); // 3200 bytes: 15 sectors each
}

TEST_F(AudioTracks, UnusableFilesAndShortNamesAreNoTracks)
{
    core_host_mp3_bitrate = [](const char *) { return -1; };
    track("Game01.mp3");
    ASSERT_EQ(Insert_CD(dir.file("Game.iso").c_str(), 0), 0);
    EXPECT_EQ(st->track_count, 1);
    // A name shorter than an extension: the patterns alone, in its directory.
    core_host_mp3_bitrate = [](const char *) { return 128; };
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    write_file("ab", std::vector<u8>(2048, 0));
    track("01.mp3");
    const int r = Insert_CD("ab", 0);
    std::filesystem::current_path(cwd);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(st->track_count, 2);
    EXPECT_EQ(path(1), "01.mp3");
}

TEST_F(AudioTracks, PlayingAnAudioTrackStartsItsFileAtTheHeadsPlace)
{
    track("Game01.mp3", 16000 * 10); // 750 sectors
    track("Game02.mp3", 16000);
    ASSERT_EQ(Insert_CD(dir.file("Game.iso").c_str(), 0), 0);
    static std::vector<std::pair<std::string, int>> starts;
    starts.clear();
    core_host_mp3_start = [](const char *f, int pos) { starts.emplace_back(f, pos); };
    // Track 2 starts at block 10; play 300 sectors into it.
    command(3, 0, 6, 10); // 00:06:10 = block 310
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, dir.file("Game01.mp3"));
    EXPECT_EQ(starts[0].second, (300 << 10) / 750);
    EXPECT_EQ(st->m.cdda_track, 1);
    EXPECT_TRUE(mcd_cdda_playing());
    // The data track and a track past the table start nothing.
    st->scd.track = 1;
    EXPECT_EQ(cdd_play_audio(), 3);
    st->scd.track = 100;
    EXPECT_EQ(cdd_play_audio(), 1);
    st->scd.track = 0;
    EXPECT_EQ(cdd_play_audio(), 1);
    // The kept position resumes only a track of the table.
    st->m.cdda_track = 2;
    st->m.cdda_offs1024 = 77;
    mcd_cdda_resume();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1], std::make_pair(dir.file("Game02.mp3"), 77));
    st->m.cdda_track = 200;
    mcd_cdda_resume();
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(Disc, ReadAheadBufferSizesAndItsLogLine)
{
    KesuCdBufferSize = 1;
    KesuCdBufferInit();
    EXPECT_EQ(KesuCdBufferSize, 0);
    {
        log_capture log;
        KesuCdBufferFree();
        EXPECT_EQ(log.take(), "");
    }
    KesuCdBufferSize = 4;
    KesuCdBufferInit();
    ASSERT_EQ(Insert_CD(discs.iso.c_str(), 0), 0);
    u8 got[2048];
    for (int s : {10, 11, 12, 13, 9, 10, 14}) cdbuf_read(got, s);
    // A later change of the configured size does not outgrow the buffer.
    KesuCdBufferSize = 4096;
    for (int s : {40, 41}) {
        cdbuf_read(got, s);
        EXPECT_EQ(std::memcmp(got, sector(s), 2048), 0);
    }
    log_capture log;
    KesuCdBufferFree();
    // 9 reads: 10 misses, 11-13 hit, 9 steps back (miss), 10 hits, 14 miss, 40 miss, 41 hit.
    EXPECT_NE(log.take().find("CD buffer hits: 5/9 (55%)"), std::string::npos);
}

}  // namespace
