#include "platform/sdl/SdlWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/assets/Image.h"

namespace quorin {
namespace {

// SDL falls back to its offscreen or dummy video driver when no display answers; a window
// there shows nothing to anyone, so unless they were asked for by name, there is no display.
bool OnlyAnInvisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    const std::string_view name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || name != asked;
}

// The part of the first screen that windows may take, less the desktop's panels; empty when
// SDL cannot tell.
SDL_Rect UsableArea() {
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) return {};
    return area;
}

// Scales width and height down, keeping their proportions, until they fit the area with a
// margin for the window's frame; sizes that fit stay as they are.
void FitInto(const SDL_Rect& area, int& width, int& height) {
    constexpr double kFrameShare = 0.92;
    if (area.w <= 0 || area.h <= 0 || (width <= area.w && height <= area.h)) return;
    const double scale = std::min(area.w * kFrameShare / width, area.h * kFrameShare / height);
    width = std::max(1, static_cast<int>(width * scale));
    height = std::max(1, static_cast<int>(height * scale));
}

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const Options& options, std::string& error, bool& noDisplay) {
    noDisplay = false;
    // Asked first, so that a machine without any display hears one line from us rather than
    // the display libraries' own complaints as SDL tries them in turn.
    if (!Set("SDL_VIDEODRIVER") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        noDisplay = true;
        error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    // SDL reads the window class when its video starts; without it the class would be the
    // program's file name, which names no desktop entry.
    setenv("SDL_VIDEO_X11_WMCLASS", options.appId.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.appId.c_str(), 0);
    SDL_SetHintWithPriority(SDL_HINT_APP_NAME, options.title.c_str(), SDL_HINT_DEFAULT);
    // Without Wayland, SDL would still try it first, and its library complains on stderr when
    // it finds no session; X11 is the one display there is.
    if (!Set("SDL_VIDEODRIVER") && !Set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // SDL finds no video driver when neither X nor Wayland can be reached.
        noDisplay = true;
        error = Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER")
                    ? SDL_GetError()
                    : std::string("the X display \"") + std::getenv("DISPLAY") + "\" does not answer";
        return nullptr;
    }
    if (OnlyAnInvisibleDriver()) {
        noDisplay = true;
        error = "no X11 or Wayland display answers";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    int width = options.width;
    int height = options.height;
    if (options.shrinkToFit) FitInto(UsableArea(), width, height);
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, flags);
    if (!window) {
        error = std::string("the window does not open: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 180, 320);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without a GPU driver the window still plays on SDL's software renderer.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        error = std::string("the window has no renderer: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    error.clear();
    std::unique_ptr<SdlWindow> opened(new SdlWindow(window, renderer));
    // Started in full screen, the window leaves it at the size asked for.
    opened->windowedWidth_ = width;
    opened->windowedHeight_ = height;
    opened->restoreSize_ = true;
    // Asked to start in full screen where none can be had: the window it would have been.
    if (options.fullscreen && !opened->FullscreenPossible()) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, width, height);
    }
    SDL_RendererInfo info{};
    opened->vsync_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // Making the renderer may hide and show the window again; that is no news to the game,
    // which would take it for the window going away and back.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    return opened;
}

SdlWindow::~SdlWindow() {
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Vec2 SdlWindow::Size() const {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return {static_cast<float>(width), static_cast<float>(height)};
}

Vec2 SdlWindow::DrawableSize() const {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    return {static_cast<float>(width), static_cast<float>(height)};
}

bool SdlWindow::Fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

bool SdlWindow::FullscreenPossible() const {
#if defined(QUORIN_HAS_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // A window manager of our time says so on the root window (EWMH): without it, nobody would
    // resize the window, and SDL would lay the picture out for the screen inside it.
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return status == Success && type != None && count > 0;
#else
    return true;
#endif
}

bool SdlWindow::SetFullscreen(bool fullscreen) {
    if (fullscreen == Fullscreen()) return true;
    if (fullscreen) {
        if (!FullscreenPossible()) return false;
        const Uint32 flags = SDL_GetWindowFlags(window_);
        restoreSize_ = (flags & SDL_WINDOW_MAXIMIZED) == 0;
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    SDL_SetWindowFullscreen(window_, 0);
    // Without a window manager (a bare X server, a kiosk) nobody gives the window its size back,
    // and SDL goes on reporting the screen's size while the window is small again: the game
    // would be drawn and pointed at as if it filled the screen. A window manager restores the
    // same size, so asking for it does nothing there; a maximised window is left to it.
    if (restoreSize_ && windowedWidth_ > 0 && windowedHeight_ > 0)
        SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    return true;
}

void SdlWindow::Show() {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0) SDL_ShowWindow(window_);
}

void SdlWindow::SetIcon(const Image& icon) {
    // SDL copies the pixels; the surface only lends them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

void SdlWindow::Present() {
    SDL_RenderPresent(renderer_);
    if (!vsync_) WaitForNextRefresh();
}

void SdlWindow::WaitForNextRefresh() {
    SDL_DisplayMode mode{};
    const int rate = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 now = SDL_GetPerformanceCounter();
    if (nextRefresh_ > now) {
        SDL_Delay(static_cast<Uint32>((nextRefresh_ - now) * 1000 / frequency));
        now = SDL_GetPerformanceCounter();
    }
    // A late frame starts the count again rather than hurrying the next ones.
    nextRefresh_ = std::max(now, nextRefresh_) + frequency / static_cast<Uint64>(rate);
}

std::string SdlWindow::RendererName() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
    return info.name;
}

}  // namespace quorin
