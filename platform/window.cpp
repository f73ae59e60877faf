// The SDL window (the 480x272 screen scaled up by a whole factor, aspect
// kept), its events, and the live input from keyboard and game controllers.

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ctrl.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/internal.h"

namespace plat {
namespace {

// Owns the SDL handles; a null pointer means that the object does not exist. window_open and
// open_pad fill it, and window_close releases everything and puts it back to this empty state.
struct Window {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    std::vector<SDL_GameController *> pads;
};

Window g_window;

// Scancodes name a key's place on the keyboard, not its letter, so the layout under the fingers is
// the same on every host. Several keys may share one button, as Return and keypad Enter do.
struct KeyBinding {
    SDL_Scancode key;
    u32 button;
};

// The default keyboard mapping (README.md lists it).
constexpr KeyBinding KEYS[] = {
    {SDL_SCANCODE_UP, PLAT_BTN_UP},         {SDL_SCANCODE_DOWN, PLAT_BTN_DOWN},
    {SDL_SCANCODE_LEFT, PLAT_BTN_LEFT},     {SDL_SCANCODE_RIGHT, PLAT_BTN_RIGHT},
    {SDL_SCANCODE_X, PLAT_BTN_CROSS},       {SDL_SCANCODE_C, PLAT_BTN_CIRCLE},
    {SDL_SCANCODE_Z, PLAT_BTN_SQUARE},      {SDL_SCANCODE_S, PLAT_BTN_TRIANGLE},
    {SDL_SCANCODE_A, PLAT_BTN_L},           {SDL_SCANCODE_D, PLAT_BTN_R},
    {SDL_SCANCODE_RETURN, PLAT_BTN_START},  {SDL_SCANCODE_KP_ENTER, PLAT_BTN_START},
    {SDL_SCANCODE_BACKSPACE, PLAT_BTN_SELECT}, {SDL_SCANCODE_LSHIFT, PLAT_BTN_SELECT},
    {SDL_SCANCODE_RSHIFT, PLAT_BTN_SELECT}, {SDL_SCANCODE_H, PLAT_BTN_HOME},
    {SDL_SCANCODE_N, PLAT_BTN_NOTE},
};

// Works like KeyBinding for a controller; window_buttons merges the bits of both tables.
struct PadBinding {
    SDL_GameControllerButton pad_button;
    u32 button;
};

constexpr PadBinding PAD_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PLAT_BTN_UP},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PLAT_BTN_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PLAT_BTN_LEFT},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PLAT_BTN_RIGHT},
    {SDL_CONTROLLER_BUTTON_A, PLAT_BTN_CROSS},          {SDL_CONTROLLER_BUTTON_B, PLAT_BTN_CIRCLE},
    {SDL_CONTROLLER_BUTTON_X, PLAT_BTN_SQUARE},         {SDL_CONTROLLER_BUTTON_Y, PLAT_BTN_TRIANGLE},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PLAT_BTN_L},   {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PLAT_BTN_R},
    {SDL_CONTROLLER_BUTTON_START, PLAT_BTN_START},      {SDL_CONTROLLER_BUTTON_BACK, PLAT_BTN_SELECT},
    {SDL_CONTROLLER_BUTTON_GUIDE, PLAT_BTN_HOME},
};

// Keys I, J, K, L push the nub fully up, left, down, right.
constexpr SDL_Scancode NUB_UP = SDL_SCANCODE_I, NUB_LEFT = SDL_SCANCODE_J, NUB_DOWN = SDL_SCANCODE_K,
                       NUB_RIGHT = SDL_SCANCODE_L;

// True from a successful SDL_Init until sdl_shutdown. window_close tests it before it gives
// subsystems back.
bool g_sdl_started = false;

}  // namespace

// The argument may combine several subsystem flags. The core is started once, on the first call,
// and the subsystems are added as they are asked for.
bool sdl_init(u32 subsystem)
{
    if (!g_sdl_started) {
        // Our own handler turns SIGINT and SIGTERM into exit requests.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(0) != 0)
            return false;
        g_sdl_started = true;
    }
    // The whole mask is compared, so having only one of two requested subsystems still leads to a
    // start. If all are running, SDL is not called and its reference counts do not grow.
    return SDL_WasInit(subsystem) == subsystem || SDL_InitSubSystem(subsystem) == 0;
}

namespace {

// Leaves 32 pixels of width and 64 of height free. A usable area of 1920x1040 gives min(1888 /
// 480, 976 / 272) = 3; an area too small for one screen gives 0, which the clamp raises to 1. If
// the desktop cannot be measured the scale is 2.
int fit_scale()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 2;
    int fit = std::min((usable.w - 32) / PLAT_SCREEN_WIDTH, (usable.h - 64) / PLAT_SCREEN_HEIGHT);
    return std::clamp(fit, 1, 4);
}

// Takes a device index, valid only for opening, while close_pad takes the instance id that SDL
// keeps for the life of the connection. Joysticks without a game controller mapping are ignored,
// and so is a controller that fails to open.
void open_pad(int index)
{
    if (!SDL_IsGameController(index))
        return;
    if (SDL_GameController *pad = SDL_GameControllerOpen(index))
        g_window.pads.push_back(pad);
}

void close_pad(SDL_JoystickID id)
{
    auto &pads = g_window.pads;
    for (auto it = pads.begin(); it != pads.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
            SDL_GameControllerClose(*it);
            // Erasing invalidates the iterator, so the search has to end here.
            pads.erase(it);
            return;
        }
    }
}

// Stick position -32768..32767 to the nub's 0..255.
u8 stick_to_nub(Sint16 value)
{
    // The sum is made in int and cannot overflow: -32768 gives 0, 0 gives 128 and 32767 gives 255.
    // A stick at rest thus matches the centre value used in window_buttons.
    return (u8)((value + 32768) >> 8);
}

}  // namespace

// Ends every subsystem at once, so window_close must come first, while its handles are still
// valid.
void sdl_shutdown(void)
{
    if (g_sdl_started) {
        SDL_Quit();
        g_sdl_started = false;
    }
}

bool window_open(int scale)
{
    if (!sdl_init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER)) {
        std::fprintf(stderr, "morvalune: cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    if (scale <= 0)
        scale = fit_scale();
    // "0" selects nearest-pixel sampling. SDL reads the hint when a texture is created, so it has
    // to be set before that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    g_window.window = SDL_CreateWindow("Morvalune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       PLAT_SCREEN_WIDTH * scale, PLAT_SCREEN_HEIGHT * scale,
                                       SDL_WINDOW_RESIZABLE);
    if (g_window.window)
        g_window.renderer = SDL_CreateRenderer(g_window.window, -1, 0);
    if (g_window.renderer) {
        // BGR565 keeps red in the low bits, as the framebuffers do.
        g_window.texture = SDL_CreateTexture(g_window.renderer, SDL_PIXELFORMAT_BGR565,
                                             SDL_TEXTUREACCESS_STREAMING, PLAT_SCREEN_WIDTH,
                                             PLAT_SCREEN_HEIGHT);
    }
    // Each step runs only if the one before succeeded, so this single test covers window, renderer
    // and texture. The message is printed before the clean-up, whose SDL calls could replace the
    // error text.
    if (!g_window.texture) {
        std::fprintf(stderr, "morvalune: cannot open the window: %s\n", SDL_GetError());
        window_close();
        return false;
    }
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        open_pad(i);
    // A null frame makes the new window black until the first real frame arrives.
    window_present(nullptr, PLAT_SCREEN_WIDTH);
    return true;
}

// Releases in the reverse order of creation and accepts a partly opened window, which window_open
// relies on when it fails.
void window_close(void)
{
    for (SDL_GameController *pad : g_window.pads)
        SDL_GameControllerClose(pad);
    g_window.pads.clear();
    if (g_window.texture)
        SDL_DestroyTexture(g_window.texture);
    if (g_window.renderer)
        SDL_DestroyRenderer(g_window.renderer);
    if (g_window.window)
        SDL_DestroyWindow(g_window.window);
    // Clearing the handles makes window_is_open false and keeps a second close from destroying
    // anything twice.
    g_window = Window{};
    if (g_sdl_started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

bool window_is_open(void)
{
    return g_window.window != nullptr;
}

void window_pump(void)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            request_exit();
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // In this event the field is a device index; in the removal event below it is an
            // instance id, hence the different arguments of the two functions.
            open_pad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            close_pad(event.cdevice.which);
            break;
        default:
            break;
        }
    }
}

// Draws the frame into the window's back buffer, scaled by the largest
// whole factor that fits and centred between black bars.
static void render(const u16 *frame, int pitch)
{
    // The clear also paints the bars around the picture, and is all that is drawn when there is no
    // frame.
    SDL_SetRenderDrawColor(g_window.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_window.renderer);
    int w, h;
    if (!frame || SDL_GetRendererOutputSize(g_window.renderer, &w, &h) != 0)
        return;
    // An output of 1000x600 gives factor 2 and a 960x544 picture at (20, 28). In a window smaller
    // than the screen the factor stays 1 and the offsets turn negative, so the edges are cut off
    // evenly.
    int factor = std::max(1, std::min(w / PLAT_SCREEN_WIDTH, h / PLAT_SCREEN_HEIGHT));
    SDL_Rect to = {(w - PLAT_SCREEN_WIDTH * factor) / 2, (h - PLAT_SCREEN_HEIGHT * factor) / 2,
                   PLAT_SCREEN_WIDTH * factor, PLAT_SCREEN_HEIGHT * factor};
    // The pitch is in 16-bit pixels, while SDL wants the bytes of a row.
    SDL_UpdateTexture(g_window.texture, nullptr, frame, pitch * 2);
    SDL_RenderCopy(g_window.renderer, g_window.texture, nullptr, &to);
}

// The pixels are copied into the texture, so the caller may reuse the frame after the return.
// Without a renderer the call does nothing.
void window_present(const u16 *frame, int pitch)
{
    if (!g_window.renderer)
        return;
    render(frame, pitch);
    SDL_RenderPresent(g_window.renderer);
}

// Draws the shown frame anew and saves the window's output as it appears, scaling and bars
// included. With no frame shown the picture is black.
int window_screenshot(const char *path)
{
    if (!g_window.renderer)
        return -1;
    int pitch;
    const u16 *frame = shown_frame(&pitch);
    int w, h;
    if (SDL_GetRendererOutputSize(g_window.renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return -1;
    // Read back before presenting: after it the back buffer is undefined.
    render(frame, pitch);
    std::vector<u16> pixels((size_t)w * h);
    int rc = SDL_RenderReadPixels(g_window.renderer, nullptr, SDL_PIXELFORMAT_BGR565, pixels.data(), w * 2);
    // Presented before the result is checked, so the window shows the drawn frame even when the
    // read failed.
    SDL_RenderPresent(g_window.renderer);
    if (rc != 0)
        return -1;
    return plat_save_png565(path, pixels.data(), w, h, w);
}

// Merges keyboard and controllers into one button mask and one nub position; without a window it
// reports no buttons and a centred nub.
u32 window_buttons(u8 *nub_x, u8 *nub_y)
{
    *nub_x = *nub_y = 128;
    if (!g_window.window)
        return 0;
    // Refreshes the key and controller state but leaves the events in the queue, where window_pump
    // still finds them.
    SDL_PumpEvents();
    const Uint8 *keys = SDL_GetKeyboardState(nullptr);
    u32 buttons = 0;
    for (const KeyBinding &b : KEYS)
        if (keys[b.key])
            buttons |= b.button;
    // The later test wins when opposite keys are held: right over left, down over up.
    if (keys[NUB_LEFT])
        *nub_x = 0;
    if (keys[NUB_RIGHT])
        *nub_x = 255;
    if (keys[NUB_UP])
        *nub_y = 0;
    if (keys[NUB_DOWN])
        *nub_y = 255;
    for (SDL_GameController *pad : g_window.pads) {
        for (const PadBinding &b : PAD_BUTTONS)
            if (SDL_GameControllerGetButton(pad, b.pad_button))
                buttons |= b.button;
        // Triggers pressed more than half way act as the shoulder buttons.
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384)
            buttons |= PLAT_BTN_L;
        if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384)
            buttons |= PLAT_BTN_R;
        // Each axis is judged separately, and a tie keeps the earlier value. A key held left gives
        // 0, at distance 128, which no stick can exceed; a key held right gives 255, at distance
        // 127, which a stick at 0 overrides.
        u8 x = stick_to_nub(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
        u8 y = stick_to_nub(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
        // The stick furthest from the centre wins.
        if (std::abs(x - 128) > std::abs(*nub_x - 128))
            *nub_x = x;
        if (std::abs(y - 128) > std::abs(*nub_y - 128))
            *nub_y = y;
    }
    return buttons;
}

// A value of -1 means unknown or no battery, which the power calls turn into an error. 5430
// seconds become 90 minutes. Every state other than running on battery counts as external power,
// including an unknown one.
void window_battery(int *percent, int *minutes, int *online)
{
    int seconds = -1, pct = -1;
    SDL_PowerState state = SDL_GetPowerInfo(&seconds, &pct);
    bool has_battery = state == SDL_POWERSTATE_ON_BATTERY || state == SDL_POWERSTATE_CHARGING ||
                       state == SDL_POWERSTATE_CHARGED;
    *percent = has_battery ? pct : -1;
    *minutes = has_battery && seconds >= 0 ? seconds / 60 : -1;
    *online = state != SDL_POWERSTATE_ON_BATTERY;
}

}  // namespace plat
