#pragma once
// The menu framework: menu tables and their operations, the text writers
// and fonts, the selection bar, the skin (font, selector, colours and
// background picture), the menu background, the pad wait with key repeat
// and the hand-over of the edited options to the core.
//
// Everything draws into back_fb (common/port.h): 5-6-5 pixels, 512 pixels a
// row, 480x272 visible. A screen is drawn whole and shown with menu_flip.

#include "core/types.h"

// ---------------------------------------------------------------------------
// Menu tables. One static table per menu; only `enabled` and the values
// behind `var` change at run time. Menus act on ids, never on positions.

constexpr s32 ME_ACTION = 1;  // a plain action or a line the menu draws itself
constexpr s32 ME_ONOFF = 2;   // toggles `mask` in *var, shown "ON"/"OFF"
constexpr s32 ME_RANGE = 3;   // *var stepped by 1 within min..max, shown "%i"

struct menu_entry {
    const char *name;  // NULL: drawn by the menu's custom-draw callback
    s32 kind;          // ME_*
    s32 id;            // the menu's MID_* id, unique within its table
    int *var;          // the value of ME_ONOFF and ME_RANGE lines, else NULL
    u32 mask;          // the bits an ME_ONOFF line toggles
    s8 min, max;       // the range of an ME_RANGE line
    u8 enabled;        // 0 hides the line
};

// Draws the line of a nameless entry at (x, y).
typedef void (*me_draw_custom_f)(const menu_entry *entry, int x, int y, void *param);

int me_count_enabled(const menu_entry *table, int count);
// The id of the n-th enabled entry; past the last one, the table's last id.
int me_index2id(const menu_entry *table, int count, int n);
// The position of the first entry with id (logged and 0 when there is none).
int me_id2offset(const menu_entry *table, int count, int id);
// LEFT/RIGHT (or CIRCLE) on an ME_ONOFF or ME_RANGE line: 1 when handled.
int me_process(menu_entry *table, int count, int id, int is_next);
void me_enable(menu_entry *table, int count, int id, int enable);
// Draws the enabled entries from (x, y) down, 10 pixels apart, the values
// of ME_ONOFF and ME_RANGE lines at x + 216.
void me_draw(const menu_entry *table, int count, int x, int y, me_draw_custom_f custom_draw, void *param);

// ---------------------------------------------------------------------------
// Fonts and colours.

// 128 glyphs of 8 rows, one byte a row: bit 7 (8x8) or bit 5 (6x8) the
// leftmost pixel. Codes 128-255 are blank.
extern const u8 builtin_font8x8[128][8];
extern const u8 builtin_font6x8[128][8];

// The menu font: 256 glyphs of 8x10 pixels, 4-bit intensities (0
// transparent, 15 full colour), two pixels a byte with the left one in the
// high nibble, 4 bytes a row. Glyph 0 is the selector.
constexpr int MENU_GLYPH_BYTES = 40;
extern u8 menu_font[256 * MENU_GLYPH_BYTES];

extern int menu_text_color;  // 5-6-5, white at start
extern int menu_sel_color;   // 5-6-5; negative: no bar, selector in the text colour

// ---------------------------------------------------------------------------
// Text writers. Each character's byte value selects its glyph; pixels
// outside the 512x272 framebuffer are not written.

// 8x8 font, 8 pixels a character, white where a glyph bit is set.
void text_out16(int x, int y, const char *text);
// 6x8 font, 6 pixels a character, the colour where a glyph bit is set.
void text_out_small(int x, int y, const char *text, int color);
// As text_out_small, at most min(len, 85) characters (none for len < 0).
void text_out_small_len(int x, int y, const char *text, int color, int len);
// The menu font, every pixel of each 8x10 cell blended with the colour by
// the glyph's intensity.
void text_out16_aa(int x, int y, const char *text, int color);
// printf-formatted (at most 511 characters) through text_out16_aa in
// menu_text_color.
void text_out16_fmt(int x, int y, const char *format, ...) __attribute__((format(printf, 3, 4)));

// The selector glyph of a menu line at (x, y) and, with a selection colour,
// the bar `width` pixels wide from x + 14, 11 rows from y - 1.
void menu_draw_selection(int x, int y, int width);

// ---------------------------------------------------------------------------
// Skin and start-up.

// Builds the menu font and the selector from the built-in font and reads
// the skin: "skin/font.png", "skin/selector.png", "skin/skin.txt".
void menu_init(void);
// RRGGBB (leading blanks and "0x" allowed) as 5-6-5; -1 without a number.
int parse_hex_color(const char *text);

constexpr int READPNG_BG = 1;        // 480x272 picture, pitch 480, 24-bit source
constexpr int READPNG_FONT = 2;      // the whole menu font from a 128x160 grey image
constexpr int READPNG_SELECTOR = 3;  // one glyph from an 8x10 grey image
// Reads one skin PNG into dest in the form of its kind. On any failure
// dest is left as it was and a line is logged.
void readpng(void *dest, const char *path, int kind);

// ---------------------------------------------------------------------------
// Backgrounds and screens.

constexpr int MENU_BG_WIDTH = 480;
constexpr int MENU_BG_HEIGHT = 272;
// Every menu screen starts with a copy of this picture (pitch 480).
extern u16 menu_bg[MENU_BG_WIDTH * MENU_BG_HEIGHT];

// pixels 5-6-5 pixels halved in brightness, or with darker brought to about
// three eighths; dst may be src.
void dim_image16(u16 *dst, const u16 *src, int pixels, int darker);
// The menu background: a darkened copy of the shown (from_shown) or the
// back framebuffer when from_game, else black with the skin's picture.
void menu_bg_load(int from_game, int from_shown);
// Copies menu_bg into the top-left of back_fb.
void menu_bg_draw(void);
// Shows the drawn screen at the next vertical blank.
void menu_flip(void);
// menu_bg_load(a game is loaded, 1), menu_bg_draw, menu_flip.
void menu_bg_refresh(void);

// ---------------------------------------------------------------------------
// Input and configuration.

// Key repeat, kept between calls of menu_wait_input.
extern int menu_repeat_delay;  // milliseconds
extern int menu_repeat_count;
extern u32 menu_last_pad;

// Waits, with key repeat, for one of the buttons in keys (the nub counts
// as the d-pad unless raw) and returns the button word; 0 after about five
// seconds without a press, or at once when the menus are to be left.
u32 menu_wait_input(u32 keys, int raw);
// The menus run in the engine state of their start (the root menu's, or the
// running game's for the CD tray dialog); when something else changes it (an
// exit request, a power suspend), every menu leaves as with CROSS.
void menu_session_begin(void);
bool menu_leave_requested(void);
// Waits (50 ms polls) until none of the buttons is held.
void menu_wait_release(u32 buttons);

// Hands the sound rate, the core options and the region override of
// current_config to the core.
void menu_apply_config(void);
// Clears bits in every one of the 32 key bindings.
void keybinds_clear_bits(u32 bits);
