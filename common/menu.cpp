// The menu framework: table operations, text writers, the selection bar,
// the skin, the menu background and the pad wait with key repeat.

#include "common/menu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/config.h"
#include "common/loader.h"
#include "common/port.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "platform/platform.h"

// Draws menu screens into back_fb and turns pad samples into repeated key presses. A screen starts
// with menu_bg_draw, gets its bar and text on top, and is shown by menu_flip, which swaps the
// framebuffers. Text and bar pixels go through fb_pixel, which does the clipping. menu_init has to
// run before menu_font text is drawn, because it fills the glyphs and reads the skin colours used
// by the text writers and the bar. menu_session_begin records the engine state; once that state
// changes, menu_wait_input and menu_wait_release stop waiting.
u8 menu_font[256 * MENU_GLYPH_BYTES];
int menu_text_color = 0xffff;
int menu_sel_color = -1;
alignas(16) u16 menu_bg[MENU_BG_WIDTH * MENU_BG_HEIGHT];

// The repeat state outlives a call: a held button is recognised by comparing the next sample with
// the word the previous call kept.
int menu_repeat_delay = 50;
int menu_repeat_count;
u32 menu_last_pad;

namespace {

constexpr int FB_ROWS = PLAT_SCREEN_HEIGHT;
constexpr int LINE_HEIGHT = 10;
// 216 pixels are 27 characters of 8, so a longer name runs into its value.
constexpr int VALUE_COLUMN = 216;

// The framebuffer pixel at (x, y), or NULL outside the framebuffer.
u16 *fb_pixel(int x, int y)
{
    // Without the x check, a pixel at x = 512 would land at the start of the next row.
    if (x < 0 || x >= FB_PITCH || y < 0 || y >= FB_ROWS) return nullptr;
    return back_fb + y * FB_PITCH + x;
}

// One glyph of a one-bit font: `width` columns, the leftmost at bit
// `left_bit` of each of the 8 row bytes.
void draw_bit_glyph(int x, int y, const u8 *rows, int width, int left_bit, u16 color)
{
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < width; c++)
            if (rows[r] & (1 << (left_bit - c)))
                if (u16 *p = fb_pixel(x + c, y + r)) *p = color;
}

// The advance is also the glyph width, so neighbouring cells touch without overlapping. Codes from
// 128 up have no rows in the font; they draw nothing but still take their space.
void draw_bit_text(int x, int y, const char *text, int max_chars, const u8 (*font)[8], int advance,
                   int left_bit, u16 color)
{
    for (int i = 0; text[i] && i < max_chars; i++, x += advance) {
        const u8 code = (u8)text[i];
        if (code < 128) draw_bit_glyph(x, y, font[code], advance, left_bit, color);
    }
}

// 5-6-5 channels spread to 8 bits and packed back.
int blue8(int v) { return (v & 0xf800) >> 8; }
int green8(int v) { return (v & 0x7e0) >> 3; }
int red8(int v) { return (v & 0x1f) << 3; }
// Inverse of the three functions above: white splits into 0xf8, 0xfc, 0xf8 and packs back to
// 0xffff. The channels must lie within 0-255, as nothing is clamped here.
u16 pack565(int blue, int green, int red)
{
    return u16(((blue << 8) & 0xf800) | ((green << 3) & 0x7e0) | (red >> 3));
}

// Intensity 15 gives exactly c. Both terms round down, so the sum never exceeds the larger of d
// and c and cannot overflow its channel; 248 over 248 at intensity 7 gives 132 + 115 = 247.
int blend(int d, int c, int a) { return d * (15 - a) / 15 + c * a / 15; }

// One menu-font glyph, every pixel of its 8x10 cell blended.
void draw_glyph_aa(int x, int y, u8 code, int color)
{
    const u8 *glyph = menu_font + code * MENU_GLYPH_BYTES;
    const int cb = blue8(color), cg = green8(color), cr = red8(color);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 8; c++) {
            // Row 3, column 5 is byte 3 * 4 + 2 = 14, and the odd column takes its low nibble.
            const u8 pair = glyph[r * 4 + c / 2];
            const int a = (c & 1) ? pair & 0xf : pair >> 4;
            u16 *p = fb_pixel(x + c, y + r);
            if (!p || a == 0) continue;
            const int d = *p;
            *p = pack565(blend(blue8(d), cb, a), blend(green8(d), cg, a), blend(red8(d), cr, a));
        }
}

// A glyph of the menu font from the 8 rows of a one-bit font: set bits at
// intensity 15, rows 8 and 9 empty.
void glyph_from_bits(u8 *glyph, const u8 rows[8])
{
    // The loop only ORs nibbles in, so the cell must start at zero. A row 0x81 becomes the bytes
    // f0 00 00 0f.
    std::memset(glyph, 0, MENU_GLYPH_BYTES);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            if (rows[r] & (0x80 >> c)) glyph[r * 4 + c / 2] |= (c & 1) ? 0x0f : 0xf0;
}

void read_skin_txt(void)
{
    // Without the file the colours keep the values they had.
    FILE *f = std::fopen("skin/skin.txt", "r");
    if (!f) return;
    log_printf("found skin.txt\n");
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#' || line[0] == '/' || line[0] == '\r' || line[0] == '\n') continue;
        struct {
            const char *name;
            int *target;
        } const settings[] = {{"text_color", &menu_text_color}, {"selection_color", &menu_sel_color}};
        bool known = false;
        for (const auto &s : settings) {
            const size_t len = std::strlen(s.name);
            // The '=' must follow the name directly; "text_color =" is logged as an unknown line.
            // The index len is in bounds because the comparison has just matched that many
            // characters.
            if (std::strncmp(line, s.name, len) != 0 || line[len] != '=') continue;
            known = true;
            const int color = parse_hex_color(line + len + 1);
            if (color >= 0) *s.target = color;
            else log_printf("skin.txt: parse error for %s\n", s.name);
        }
        if (!known) log_printf("skin.txt: parse error: %s\n", line);
    }
    std::fclose(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Menu tables.

int me_count_enabled(const menu_entry *table, int count)
{
    int n = 0;
    for (int i = 0; i < count; i++) n += table[i].enabled != 0;
    return n;
}

// Only enabled entries use up n: with the middle one of three hidden, n = 1 gives the third. This
// is the same numbering as the rows of me_draw. A negative n also ends at the table's last id,
// even if that entry is hidden.
int me_index2id(const menu_entry *table, int count, int n)
{
    if (count <= 0) return 0;
    for (int i = 0; i < count; i++)
        if (table[i].enabled && n-- == 0) return table[i].id;
    return table[count - 1].id;
}

int me_id2offset(const menu_entry *table, int count, int id)
{
    for (int i = 0; i < count; i++)
        if (table[i].id == id) return i;
    log_printf("%s: id %i not found\n", "me_id2offset", id);
    return 0;
}

// The id must be in the table: for an unknown one me_id2offset answers 0, and the first entry
// would be changed.
int me_process(menu_entry *table, int count, int id, int is_next)
{
    if (count <= 0) return 0;
    menu_entry &e = table[me_id2offset(table, count, id)];
    switch (e.kind) {
    case ME_ONOFF:
        *e.var ^= (int)e.mask;
        return 1;
    case ME_RANGE:
        *e.var += is_next ? 1 : -1;
        // The range stops at its ends without wrapping, and a value that was outside it beforehand
        // is pulled in too.
        if (*e.var < e.min) *e.var = e.min;
        if (*e.var > e.max) *e.var = e.max;
        return 1;
    default:
        return 0;
    }
}

void me_enable(menu_entry *table, int count, int id, int enable)
{
    if (count <= 0) return;
    table[me_id2offset(table, count, id)].enabled = (u8)enable;
}

void me_draw(const menu_entry *table, int count, int x, int y, me_draw_custom_f custom_draw, void *param)
{
    for (int i = 0; i < count; i++) {
        const menu_entry &e = table[i];
        if (!e.enabled) continue;
        if (e.name) {
            text_out16_fmt(x, y, "%s", e.name);
            if (e.kind == ME_ONOFF) text_out16_fmt(x + VALUE_COLUMN, y, "%s", (*e.var & (int)e.mask) ? "ON" : "OFF");
            else if (e.kind == ME_RANGE) text_out16_fmt(x + VALUE_COLUMN, y, "%i", *e.var);
        } else if (custom_draw) {
            custom_draw(&e, x, y, param);
        }
        // A hidden entry takes no row, but an enabled nameless one does even without a callback,
        // so the n-th enabled entry stays at y + 10 * n.
        y += LINE_HEIGHT;
    }
}

// ---------------------------------------------------------------------------
// Text writers.

void text_out16(int x, int y, const char *text)
{
    draw_bit_text(x, y, text, FB_PITCH, builtin_font8x8, 8, 7, 0xffff);
}

void text_out_small(int x, int y, const char *text, int color)
{
    draw_bit_text(x, y, text, FB_PITCH, builtin_font6x8, 6, 5, (u16)color);
}

void text_out_small_len(int x, int y, const char *text, int color, int len)
{
    if (len < 0) len = 0;
    // 85 characters of 6 pixels are 510, the most that fit in a 512-pixel row.
    if (len > 85) len = 85;
    draw_bit_text(x, y, text, len, builtin_font6x8, 6, 5, (u16)color);
}

void text_out16_aa(int x, int y, const char *text, int color)
{
    for (; *text; text++, x += 8) draw_glyph_aa(x, y, (u8)*text, color);
}

void text_out16_fmt(int x, int y, const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    text_out16_aa(x, y, line, menu_text_color);
}

// The bar is solid and overwrites what lies under it, so it has to be drawn before the line's
// text. For y = 20 it covers rows 19 to 29; at y = 0 it starts at row 0 and keeps its 11 rows.
void menu_draw_selection(int x, int y, int width)
{
    if (menu_sel_color < 0) {
        draw_glyph_aa(x, y, 0, menu_text_color);
        return;
    }
    draw_glyph_aa(x, y, 0, menu_sel_color);
    const int top = y > 0 ? y - 1 : 0;
    for (int r = top; r < top + 11; r++)
        for (int c = x + 14; c < x + 14 + width; c++)
            if (u16 *p = fb_pixel(c, r)) *p = (u16)menu_sel_color;
}

// ---------------------------------------------------------------------------
// Skin and start-up.

void menu_init(void)
{
    for (int code = 0; code < 256; code++) {
        static const u8 blank[8] = {};
        glyph_from_bits(menu_font + code * MENU_GLYPH_BYTES, code < 128 ? builtin_font8x8[code] : blank);
    }
    readpng(menu_font, "skin/font.png", READPNG_FONT);
    // The order matters: font.png replaces all 256 glyphs, glyph 0 included, so '>' is copied
    // there afterwards, in the skin's own shape. selector.png then overrides the copy, which
    // remains if that picture cannot be read.
    std::memcpy(menu_font, menu_font + '>' * MENU_GLYPH_BYTES, MENU_GLYPH_BYTES);
    readpng(menu_font, "skin/selector.png", READPNG_SELECTOR);
    read_skin_txt();
}

int parse_hex_color(const char *text)
{
    while (*text == ' ' || *text == '\t') text++;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    u32 v = 0;
    int digits = 0;
    for (;; text++, digits++) {
        const char c = *text;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Older digits shift out at the top and the result uses the low 24 bits, so of a longer
        // number the last six digits count.
        v = (v << 4) | (u32)d;
    }
    if (!digits) return -1;
    // Blue goes to the top bits and red to the bottom: FF8000 gives 0 | 0x400 | 0x1f = 0x41f. The
    // result is at most 0xffff, so it cannot be confused with -1.
    return (int)(((v << 8) & 0xf800) | ((v >> 5) & 0x7e0) | ((v >> 19) & 0x1f));
}

// ---------------------------------------------------------------------------
// Backgrounds and screens.

void dim_image16(u16 *dst, const u16 *src, int pixels, int darker)
{
    for (int i = 0; i < pixels; i++) {
        const u16 p = src[i];
        // The mask clears the lowest bit of each channel, so the shift moves nothing into the
        // channel below.
        const u16 half = u16((p & 0xf79e) >> 1);
        // An eighth, taken from the top two bits of each channel, is subtracted from the half. It
        // is never larger than that channel's half, so no borrow crosses over: 0xffff gives 0x7bcf
        // - 0x18c3 = 0x630c.
        dst[i] = darker ? u16(half - ((p & 0xc618) >> 3)) : half;
    }
}

void menu_bg_load(int from_game, int from_shown)
{
    if (from_game) {
        const u16 *src = from_shown ? psp_active_fb() : back_fb;
        for (int y = 0; y < MENU_BG_HEIGHT; y++)
            dim_image16(menu_bg + y * MENU_BG_WIDTH, src + y * FB_PITCH, MENU_BG_WIDTH, 1);
    } else {
        // Black is laid down first, because readpng leaves the buffer untouched when it fails.
        std::memset(menu_bg, 0, sizeof menu_bg);
        readpng(menu_bg, "skin/background.png", READPNG_BG);
    }
    // The graphics engine reads menu_bg from memory.
    plat_dcache_writeback_all();
}

void menu_bg_draw(void)
{
    plat_gu_sync();
    plat_gu_start();
    plat_gu_copy_image(PLAT_PSM_5650, 0, 0, MENU_BG_WIDTH, MENU_BG_HEIGHT, MENU_BG_WIDTH, menu_bg, 0, 0, FB_PITCH,
                       back_fb);
    plat_gu_finish();
    // The copy must be finished before returning: the text writers then store into back_fb
    // directly, and a late copy would cover their pixels.
    plat_gu_sync();
}

void menu_flip(void)
{
    psp_video_flip(1);
}

void menu_bg_refresh(void)
{
    // With a game loaded the source is whatever is on the screen at this moment, so a menu still
    // shown would be darkened into the background.
    menu_bg_load(rom_data != nullptr, 1);
    menu_bg_draw();
    menu_flip();
}

// ---------------------------------------------------------------------------
// Input and configuration.

namespace {
int menu_session_state = KGS_Menu;
}

void menu_session_begin(void)
{
    menu_session_state = engine_state;
}

bool menu_leave_requested(void)
{
    return engine_state != menu_session_state;
}

void menu_wait_release(u32 buttons)
{
    while ((psp_pad_read(0) & buttons) && !menu_leave_requested()) psp_msleep(50);
}

u32 menu_wait_input(u32 keys, int raw)
{
    constexpr u32 DPAD = PLAT_BTN_UP | PLAT_BTN_RIGHT | PLAT_BTN_DOWN | PLAT_BTN_LEFT;
    // The nub's four pseudo-buttons sit 24 bits above the d-pad bits, in the same order.
    if (!raw) keys |= (keys & DPAD) << 24;

    // The count grows once per call with an unchanged word. For a held button the sleeps of
    // successive calls add up to 300, 300, 150, 150, 72 and 72 ms, then 90 ms each.
    if (menu_repeat_count == 2 || menu_repeat_count == 4) menu_repeat_delay /= 2;
    else if (menu_repeat_count == 6) menu_repeat_delay = 15;

    // Held buttons: wait six delays before they count again.
    u32 word = psp_pad_read(1);
    for (int sleeps = 0; word == menu_last_pad && !menu_leave_requested();) {
        if (sleeps == 0) menu_repeat_count++;
        psp_msleep(menu_repeat_delay);
        if (++sleeps == 6) break;
        word = psp_pad_read(1);
    }

    // New buttons, for about five seconds at most.
    word = psp_pad_read(1);
    int waits = 0;
    while (!(word & keys) && waits < 100 && !menu_leave_requested()) {
        psp_msleep(50);
        waits++;
        word = psp_pad_read(1);
    }
    if (menu_leave_requested()) return 0;

    // A fresh press, or any time spent waiting for one, puts the repeat back to its slow start.
    if (waits > 0 || word != menu_last_pad) {
        menu_repeat_delay = 50;
        menu_repeat_count = 0;
    }
    // Kept before the nub and diagonal changes below, since the next call compares it with an
    // unaltered sample; otherwise a held diagonal would look like a new press each time.
    menu_last_pad = word;

    if (!raw) word |= (word >> 24) & DPAD;
    // Diagonals count as vertical.
    if ((word & PLAT_BTN_UP) && (word & PLAT_BTN_LEFT)) word &= ~PLAT_BTN_LEFT;
    if ((word & PLAT_BTN_UP) && (word & PLAT_BTN_RIGHT)) word &= ~PLAT_BTN_RIGHT;
    if ((word & PLAT_BTN_DOWN) && (word & PLAT_BTN_LEFT)) word &= ~PLAT_BTN_LEFT;
    if ((word & PLAT_BTN_DOWN) && (word & PLAT_BTN_RIGHT)) word &= ~PLAT_BTN_RIGHT;
    return word;
}

void menu_apply_config(void)
{
    KesuSoundRate = current_config.sound_rate;
    KesuOptions = current_config.kesu_opt;
    KesuRegionOverride = current_config.region_override;
    // An override of 0 leaves the pal flag as it is; 2 and 8 set it, other values clear it.
    if (current_config.region_override) {
        const int r = current_config.region_override;
        Kesu.m.pal = (r == 2 || r == 8) ? 1 : 0;
    }
    // This edits current_config itself, so switching the option on again does not bring the
    // cleared bindings back.
    if (!(current_config.kesu_opt & KOPT_6BUTTON)) keybinds_clear_bits(0xf00);
}

void keybinds_clear_bits(u32 bits)
{
    for (u32 &bind : current_config.key_binds) bind &= ~bits;
}
