#pragma once

// While one of these lives, X protocol errors are ignored instead of ending
// the process. On a bare X server (Xvfb with no window manager) JUCE sets
// window properties whose atoms no window manager has made; Xlib's default
// handler would exit over that, though nothing is wrong with the editor.
// libX11 is loaded at run time, as JUCE itself does.
class XErrorGuard
{
public:
    XErrorGuard();
    ~XErrorGuard();

    XErrorGuard (const XErrorGuard&) = delete;
    XErrorGuard& operator= (const XErrorGuard&) = delete;

private:
    void* library = nullptr;
    void* previousHandler = nullptr;
};
