// A BIOS of our own boots a made disc the way a real one does as far as the
// hardware sees it: drive play commands and the data controller bring the
// disc's first sectors by sub-CPU and main-CPU host reads and by DMA into
// PRG RAM, Word RAM and PCM RAM; the disc's sub program runs in PRG RAM, its
// main program in work RAM, and their sums match the image's bytes, for the
// ISO, BIN, CSO and zipped forms.

#include <filesystem>

#include "tests/core/cd/mcd_fixture.h"
#include "tests/core/file_fixture.h"
#include "tests/support/disc_fixture.h"
#include "tools/headless/picture.h"

namespace {

const std::string boot_dir = "tests/cd/discboot/";

// The system area: header and region in sector 0, the sub program from
// sector 1 on, the main program from sector 4 on, a pattern elsewhere.
std::vector<u8> boot_system_area(const std::vector<u8> &sp, const std::vector<u8> &ip)
{
    std::vector<u8> area = disc_system_area(disc_region::usa);
    std::copy(sp.begin(), sp.end(), area.begin() + 1 * 2048);
    std::copy(ip.begin(), ip.end(), area.begin() + 4 * 2048);
    return area;
}

// The 16-bit sum of the big-endian words of bytes [from, to) of the image.
u16 sum_words(const std::vector<u8> &image, size_t from, size_t to)
{
    u16 s = 0;
    for (size_t i = from; i < to; i += 2) s = u16(s + (image[i] << 8 | image[i + 1]));
    return s;
}

struct DiscBoot : mcd_machine {
    static const disc_images &discs()
    {
        static temp_dir dir; // removed at the program's end
        static disc_images made;
        static bool tried = false;
        if (!tried && !dir.path.empty()) {
            tried = true;
            const std::vector<u8> sp = read_bytes(build_path(boot_dir + "disc_sp.bin"));
            const std::vector<u8> ip = read_bytes(build_path(boot_dir + "disc_ip.bin"));
            if (!sp.empty() && !ip.empty()) made = make_disc_set(dir.path, boot_system_area(sp, ip));
        }
        return made;
    }
    static u16 result(int i) { return mem_load16(Kesu.ram + 0x100 + 2 * i); }
};

TEST_F(DiscBoot, TheBiosLoadsAndRunsTheDiscsProgramsFromEveryImageForm)
{
    const disc_images &d = discs();
    if (d.dir.empty()) GTEST_SKIP() << "the disc tools or the cross tools are missing";
    const std::vector<u8> &img = d.iso_bytes;
    struct { const std::string *path; int bin; } forms[] = {{&d.iso, 0}, {&d.bin, 1}, {&d.cso, 0}, {&d.zip, 0}};
    for (const auto &form : forms) {
        SCOPED_TRACE(*form.path);
        TearDown();
        SetUp();
        picture::start();
        load_bios(0, 0, build_path(boot_dir + "us_scd1_9210.bin"));
        KesuCdBufferSize = 8;
        KesuCdBufferInit();
        ASSERT_EQ(Insert_CD(form.path->c_str(), form.bin), 0);
        for (int frame = 0; frame < 300 && result(0) != 0x600D; frame++) picture::run_frame();
        picture::run_frame();
        KesuCdBufferFree();
        ASSERT_EQ(result(0), 0x600D) << "sub status " << std::hex << mem_load16(st().s68k_regs + 0x20);
        EXPECT_EQ(result(5), 0) << "an exception of the main CPU";
        // The disc's programs' sums of what the BIOS loaded.
        EXPECT_EQ(result(1), sum_words(img, 0, 4 * 2048)) << "PRG RAM: sector 0 by host reads, 1-3 by DMA";
        EXPECT_EQ(result(2), sum_words(img, 4 * 2048, 6 * 2048)) << "Word RAM by DMA";
        EXPECT_EQ(result(3), sum_words(img, 7 * 2048, 8 * 2048)) << "main-CPU host reads";
        EXPECT_EQ(result(4), sum_words(img, 4 * 2048, 6 * 2048)) << "the main program's copy";
        // The memories themselves.
        for (u32 a = 0; a < 4 * 2048; a++) ASSERT_EQ(st().prg_ram[(0x10000 + a) ^ 1], img[a]) << a;
        for (u32 a = 0; a < 2 * 2048; a++) ASSERT_EQ(st().word_ram2M[a ^ 1], img[4 * 2048 + a]) << a;
        for (u32 a = 0; a < 2048; a++) ASSERT_EQ(st().pcm_ram[a], img[6 * 2048 + a]) << a;
        for (u32 a = 0; a < 2048; a++) ASSERT_EQ(Kesu.ram[(0x2000 + a) ^ 1], img[7 * 2048 + a]) << a;
        // The main program's green screen.
        const u16 c = picture::colour_of(picture::row8(picture::first_row() + 100)[160]);
        EXPECT_EQ(c & 0xf81f, 0) << std::hex << c;
        EXPECT_GT((c >> 5) & 0x3f, 0x30) << std::hex << c;
    }
}

}  // namespace
