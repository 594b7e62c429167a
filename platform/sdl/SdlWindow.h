#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/Math.h"

struct SDL_Renderer;
struct SDL_Window;

namespace quorin {

struct Image;

// The game's window: portrait, resizable, drawn by SDL's accelerated renderer in step with the
// display (vsync), at the full pixel density of high-density screens. On SDL's software
// renderer, which has no vsync, presenting waits out the display's refresh instead, so the
// game neither spins a core nor draws frames nobody sees. Full screen is the
// desktop's own resolution, so switching is instant and the canvas letterboxes into it.
class SdlWindow {
public:
    struct Options {
        int width = 540;
        int height = 960;
        // A size the player did not choose is made smaller, in the same proportions, where the
        // screen's usable area (less the panels) cannot hold it, as on a laptop 768 pixels high.
        bool shrinkToFit = true;
        // Where full screen cannot be had (FullscreenPossible), the window opens windowed.
        bool fullscreen = false;
        // Opened hidden, to be shown (Show) once its first picture is ready, so that nothing
        // half-built ever shows.
        bool hidden = false;
        std::string title = "Quorin Dance";
        // The window's class on X11 and its app id on Wayland: the desktop entry's name (its
        // file name without ".desktop", and its StartupWMClass), by which the desktop finds
        // the game's icon and name for the window. A class the player's environment already
        // gives SDL (SDL_VIDEO_X11_WMCLASS, SDL_VIDEO_WAYLAND_WMCLASS) is kept.
        std::string appId = "com.quorin.dance";
    };

    // nullptr and the reason when no window opens. `noDisplay` is set when the reason is that
    // there is no display at all (no X or Wayland to reach), as on a server or in CI.
    static std::unique_ptr<SdlWindow> Open(const Options& options, std::string& error, bool& noDisplay);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Renderer* Renderer() const { return renderer_; }
    SDL_Window* Window() const { return window_; }
    // In the units pointer events come in (points on high-density screens).
    Vec2 Size() const;
    // In output pixels: what the renderer draws.
    Vec2 DrawableSize() const;
    bool Fullscreen() const;
    // Leaving full screen gives the window back the size it had before. Full screen needs a
    // window manager on X11 (it is the one that makes the window cover the screen): without
    // one the window stays as it is and this answers false, as it does when SDL refuses.
    bool SetFullscreen(bool fullscreen);
    bool ToggleFullscreen() { return SetFullscreen(!Fullscreen()); }
    // False on an X server without a window manager; true elsewhere.
    bool FullscreenPossible() const;
    // Shows a window opened hidden; nothing when it shows already.
    void Show();
    // The picture the desktop shows for the window (its title bar, the task switcher) where no
    // desktop entry gives one, as when the game runs from its build folder. An X server takes
    // a window property of about a megabyte at most: 128 pixels square is the size to give.
    void SetIcon(const Image& icon);
    // Shows the frame drawn; paced to the display's refresh.
    void Present();
    // Waits as long as showing a frame would, for frames that show nothing (the window still
    // hidden), so the game's time runs as it does on screen.
    void WaitForNextRefresh();
    // The renderer SDL picked ("opengl", "software", ...).
    std::string RendererName() const;

private:
    SdlWindow(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {}

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    // The size to go back to when full screen ends (see SetFullscreen).
    int windowedWidth_ = 0;
    int windowedHeight_ = 0;
    bool restoreSize_ = false;
    bool vsync_ = false;
    uint64_t nextRefresh_ = 0;  // SDL performance counter
};

}  // namespace quorin
