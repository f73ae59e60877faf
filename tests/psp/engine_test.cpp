// The engine-state loop and the platform services around it: the log, a
// quit through an exit request, a second exit request, an unknown state,
// power suspend and resume, the wait for file I/O after a resume.
//
// engine_main ends the program, so the tests that run it do so in a child
// process (a death test) and look at its files afterwards.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/config.h"
#include "core/kesu.h"
#include "psp/emu.h"
#include "psp/psp.h"
#include "tests/platform/fixture.h"
#include "tests/psp/fixture.h"

namespace {

// A memory stick with "log.txt" and the idle cartridge "idle.bin".
std::string prepare_ms(const std::string &name)
{
    const std::string dir = fresh_ms(name);
    write_file(dir + "/log.txt", "", 0);
    const std::vector<u8> image = idle_cartridge();
    write_file(dir + "/idle.bin", image.data(), image.size());
    return dir;
}

// The child's part: the stand-in started as the program's main starts it,
// then, with `events`, a thread of the stand-in that runs it beside the
// engine (made once the stand-in runs, so that its waits are on the
// stand-in's clock), then the engine.
[[noreturn]] void run_engine(const std::string &dir, const std::string &script, const char *boot_rom,
                             int (*events)(u32, void *) = nullptr)
{
    PlatOptions o;
    o.headless = true;
    o.ms_dir = dir.c_str();
    const std::string script_path = dir + "/script.txt";
    if (!script.empty()) {
        write_file(script_path, script.data(), script.size());
        o.pad_script = script_path.c_str();
    }
    if (plat_startup_with(o) != 0) std::exit(3);
    // No state until engine_main sets its first (KGS_Menu), so that the
    // events thread can tell when the engine's loop runs.
    engine_state = 0;
    if (events) plat_thread_start(plat_thread_create("test events", events, 30, 0), 0, nullptr);
    psp_boot_rom = boot_rom;
    engine_main();
    std::exit(4);
}

// For the events thread: waits for a state of the engine, and ends the
// child with `code` if it never comes.
template <class P>
void await(P done, int code)
{
    if (!wait_for(done)) std::_Exit(code);
}

// The game's loop runs (with its sound, on by default): the audio output
// is open.
bool game_sound_open(void)
{
    PlatAudioStats stats;
    plat_headless_audio_stats(&stats);
    return stats.open;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Engine, ExitRequestQuitsNormallyAndWritesOnlyTheLastRomPath)
{
    const std::string dir = prepare_ms("exit-request");
    // The configuration file as the user last saved it.
    emu_SetDefaultConfig();
    current_config.frameskip = 3;
    std::strcpy(current_config.last_rom_file, "old.bin");
    const emu_config saved = current_config;
    write_file(dir + "/" + CONFIG_FILE_NAME, &saved, sizeof saved);
    const std::string rom = dir + "/idle.bin";

    // Once the game has drawn frames, TRIANGLE switches the renderer (an
    // option change in memory only) and is held until the game has drawn
    // frames with it; then the window is closed.
    EXPECT_EXIT(run_engine(dir, "0 frames 30\n0 TRIANGLE\n200 frames 5\n200 -\n1000 exit\n", rom.c_str()),
                ::testing::ExitedWithCode(0), "");

    const std::string log = read_file(dir + "/log.txt");
    EXPECT_EQ(log.rfind("\nMorvalune v", 0), 0u) << log;
    EXPECT_NE(log.find("emu_ReadConfig: kesuconfig.bin (ok)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("entered emu_Loop()\n"), std::string::npos) << log;
    EXPECT_NE(log.find("psp_finish..\n"), std::string::npos) << log;

    const std::string file = read_file(dir + "/" + CONFIG_FILE_NAME);
    ASSERT_EQ(file.size(), sizeof(emu_config));
    emu_config written;
    std::memcpy(&written, file.data(), sizeof written);
    EXPECT_STREQ(written.last_rom_file, rom.c_str());
    EXPECT_EQ(std::memcmp(reinterpret_cast<const u8 *>(&written) + 512, reinterpret_cast<const u8 *>(&saved) + 512,
                          sizeof(emu_config) - 512),
              0)
        << "nothing but the last ROM path changes";
}

TEST_F(Engine, WithoutAConfigurationFileTheWholeRecordIsWritten)
{
    const std::string dir = prepare_ms("no-config");
    const std::string rom = dir + "/idle.bin";
    EXPECT_EXIT(run_engine(dir, "0 frames 30\n0 exit\n", rom.c_str()), ::testing::ExitedWithCode(0), "");
    const std::string file = read_file(dir + "/" + CONFIG_FILE_NAME);
    ASSERT_EQ(file.size(), sizeof(emu_config));
    EXPECT_STREQ(reinterpret_cast<const emu_config *>(file.data())->last_rom_file, rom.c_str());
}

TEST_F(Engine, SecondExitRequestLeavesAtOnce)
{
    const std::string dir = prepare_ms("second-exit");
    auto child = [&] {
        PlatOptions o;
        o.headless = true;
        o.ms_dir = dir.c_str();
        if (plat_startup_with(o) != 0) std::exit(3);
        psp_init();  // registers the callbacks
        engine_state = KGS_Running;
        plat_headless_request_exit();
        if (!wait_for([] { return engine_state == KGS_Quit; })) std::exit(5);
        // The main thread is busy and does not look at the state; the
        // second request ends the program from the callback thread.
        plat_headless_request_exit();
        for (;;) psp_msleep(10);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(dir + "/log.txt").find("psp_finish"), std::string::npos);
}

TEST_F(Engine, UnknownStateIsLoggedAndShutsDownInOrder)
{
    const std::string dir = prepare_ms("unknown-state");
    auto child = [&] {
        run_engine(dir, "", nullptr, [](u32, void *) {
            await([] { return engine_state == KGS_Menu; }, 6);
            // On the virtual clock this ends only once the main thread
            // waits too: in the root menu, which leaves when the state
            // changes.
            psp_msleep(1);
            engine_state = 4;
            return 0;
        });
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    const std::string log = read_file(dir + "/log.txt");
    EXPECT_NE(log.find("engine got into unknown state (4), exitting\n"), std::string::npos) << log;
    EXPECT_NE(log.find("psp_finish..\n"), std::string::npos) << log;
}

TEST_F(Engine, SuspendDuringAGameAndResumeRunsItAgainAfterFileIo)
{
    const std::string dir = prepare_ms("suspend");
    const std::string rom = dir + "/idle.bin";
    auto child = [&] {
        run_engine(dir, "", rom.c_str(), [](u32, void *) {
            await([] { return engine_state == KGS_Running && game_sound_open(); }, 6);
            plat_headless_power_event(PLAT_POWER_SUSPENDING);
            // The loop has left (and stopped the sound) for the suspend.
            await([] { return engine_state == KGS_Suspending && !game_sound_open(); }, 7);
            plat_headless_io_not_ready(2);
            plat_headless_power_event(PLAT_POWER_RESUME_COMPLETE);
            // Running again after the wait for file I/O.
            await([] { return resume_pending == 0 && game_sound_open(); }, 8);
            plat_headless_request_exit();
            return 0;
        });
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    const std::string log = read_file(dir + "/log.txt");
    const size_t suspend = log.find("power_callback: flags: 0x00010000\n");
    const size_t resume = log.find("power_callback: flags: 0x00040000\n");
    const size_t io = log.find("io resumed after 2 tries\n");
    const size_t second_run = log.find("entered emu_Loop()\n", log.find("entered emu_Loop()\n") + 1);
    ASSERT_NE(suspend, std::string::npos) << log;
    ASSERT_NE(resume, std::string::npos) << log;
    ASSERT_NE(io, std::string::npos) << log;
    ASSERT_NE(second_run, std::string::npos) << log;
    EXPECT_LT(suspend, resume);
    EXPECT_LT(io, second_run);
}

// In-process: the callbacks and the resume wait on their own.
class Power : public Frontend {
protected:
    void SetUp() override { start({}, true); }
    static void notify(u32 flags)
    {
        plat_headless_power_event(flags);
        psp_msleep(1);  // the callback thread runs
    }
};

TEST_F(Power, SuspendKeepsTheFirstStateAndResumeRestoresIt)
{
    engine_state = KGS_Menu;
    notify(PLAT_POWER_SUSPENDING);
    EXPECT_EQ(engine_state, KGS_Suspending);
    EXPECT_EQ(suspended_state, KGS_Menu);
    notify(PLAT_POWER_STANDBY);
    EXPECT_EQ(suspended_state, KGS_Menu) << "a second notification does not overwrite it";
    notify(PLAT_POWER_RESUME_COMPLETE);
    EXPECT_EQ(engine_state, KGS_Menu);
    EXPECT_EQ(resume_pending, 1);
}

TEST_F(Power, FileIoWaitGivesUpAfterThirtyTries)
{
    resume_pending = 1;
    plat_headless_io_not_ready(3);
    psp_wait_io_resume();
    EXPECT_EQ(resume_pending, 0);
    plat_headless_io_not_ready(30);  // every try (the log's own open comes after)
    psp_wait_io_resume();
    const std::string log = log_text();
    EXPECT_NE(log.find("io resumed after 3 tries\n"), std::string::npos) << log;
    EXPECT_NE(log.find("io resume failed\n"), std::string::npos) << log;
}

TEST_F(Power, StatusLineShowsClockAndBattery)
{
    plat_headless_set_battery(100, 300, 1);
    ASSERT_NE(psp_status_line(), nullptr);
    EXPECT_STREQ(psp_status_line(), "00:00  bat: 100%");  // the virtual clock's day starts at midnight
    plat_headless_set_battery(57, 125, 0);
    EXPECT_STREQ(psp_status_line(), "00:00  bat:  57% (2:05)");
    plat_headless_set_battery(-1, 0, 1);
    EXPECT_EQ(psp_status_line(), nullptr);
}

class Log : public Frontend {
protected:
    void SetUp() override { start({}, true); }
};

TEST_F(Log, LinesOfOtherThreadsReachTheFileBeforeTheNextMainLineInOrder)
{
    log_printf("main one\n");
    run_on_thread([] {
        log_printf("thread a\n");
        log_printf("thread b\n");
    });
    EXPECT_EQ(log_text().find("thread a"), std::string::npos) << "queued until the main thread logs";
    log_printf("main %s\n", "two");
    const std::string log = log_text();
    const size_t one = log.find("main one\n"), a = log.find("thread a\n"), b = log.find("thread b\n"),
                 two = log.find("main two\n");
    ASSERT_NE(two, std::string::npos) << log;
    EXPECT_LT(one, a);
    EXPECT_LT(a, b);
    EXPECT_LT(b, two);
}

TEST_F(Log, LongLinesAreCut)
{
    const std::string long_line(400, 'x');
    log_printf("%s\n", long_line.c_str());
    const std::string log = log_text();
    EXPECT_NE(log.find(std::string(255, 'x')), std::string::npos);
    EXPECT_EQ(log.find(std::string(256, 'x')), std::string::npos);
}

// On the host's clock, so that a thread that never waits does not hold the
// main thread's waits back.
class LogBusy : public Frontend {
protected:
    void SetUp() override
    {
        PlatOptions o;
        o.virtual_clock = false;
        start(o, true);
    }
};

// A second thread logs as fast as it can while the main thread writes its
// lines in pieces, as emu_ReadConfig and emu_WriteConfig do: every line of
// the file is whole, and the other thread's lines are all there in order.
TEST_F(LogBusy, LinesStayWholeWhileAnotherThreadLogs)
{
    write_file(dir + "/log.txt", "", 0);  // without the start-up's lines
    constexpr int BUSY_LINES = 20000;
    struct Busy {
        std::atomic<bool> started{false};
        int done;
    } busy{{false}, plat_sema_create("busy done", 0, 1)};
    const int id = plat_thread_create(
        "busy",
        [](u32, void *argp) {
            Busy *b = *static_cast<Busy **>(argp);
            b->started = true;
            for (int i = 0; i < BUSY_LINES; i++) log_printf("busy %i\n", i);
            plat_sema_signal(b->done, 1);
            return 0;
        },
        40, 0x4000);
    ASSERT_GT(id, 0);
    Busy *p = &busy;
    ASSERT_EQ(plat_thread_start(id, sizeof p, &p), 0);
    while (!busy.started) plat_delay_us(100);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(emu_WriteConfig(0), 1);
        ASSERT_EQ(emu_ReadConfig(0, 0), 1);
        log_printf("main %i ", i);
        log_printf("in ");
        log_printf("pieces\n");
    }
    ASSERT_EQ(plat_sema_wait(busy.done, 1), 0);
    plat_sema_delete(busy.done);
    log_printf("main end\n");  // writes what is still queued

    std::istringstream log(log_text());
    std::string line;
    int next_busy = 0, busy_lines = 0, next_main = 0, config_lines = 0;
    while (std::getline(log, line)) {
        int n = -1, used = 0;
        if (std::sscanf(line.c_str(), "busy %i%n", &n, &used) == 1 && used == int(line.size())) {
            EXPECT_EQ(n, next_busy) << line;
            next_busy = n + 1;
            busy_lines++;
        } else if (line == "main " + std::to_string(next_main) + " in pieces") {
            next_main++;
        } else if (line == "emu_WriteConfig: kesuconfig.bin (ok)" || line == "emu_ReadConfig: kesuconfig.bin (ok)") {
            config_lines++;
        } else if (line != "main end" && !line.starts_with("sthr: started")) {
            ADD_FAILURE() << "not a whole line: \"" << line << "\"";
        }
    }
    EXPECT_EQ(busy_lines, BUSY_LINES);
    EXPECT_EQ(next_main, 100);
    EXPECT_EQ(config_lines, 200);
}

TEST(LogOff, WithoutLogTxtNothingIsWrittenOrCreated)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = fresh_ms("log-off");
    auto child = [&] {
        PlatOptions o;
        o.headless = true;
        o.ms_dir = dir.c_str();
        if (plat_startup_with(o) != 0) std::exit(3);
        psp_init();
        for (int i = 0; i < 3; i++) log_printf("line %i\n", i);
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(read_file(dir + "/log.txt").empty());
    EXPECT_FALSE(std::ifstream(dir + "/log.txt").good());
}

}  // namespace
