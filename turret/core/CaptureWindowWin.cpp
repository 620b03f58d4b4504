// Windows: the Video for Windows capture window of the camera driver.
#include "CaptureWindow.h"

#include <windows.h>
#include <vfw.h>

namespace kv::turret {

bool CaptureWindow::start(QSize size)
{
    HWND w = capCreateCaptureWindowA("My Own Capture Window", WS_CHILD | WS_VISIBLE, 10000, 10000,
                                     size.width(), size.height(), GetDesktopWindow(), 0);
    handle_ = reinterpret_cast<std::uintptr_t>(w);
    if (!w)
        return false;
    SendMessageA(w, WM_CAP_DRIVER_CONNECT, 0, 0);
    return true;
}

void CaptureWindow::stop()
{
    if (handle_)
        SendMessageA(reinterpret_cast<HWND>(handle_), WM_CAP_DRIVER_DISCONNECT, 0, 0);
    handle_ = 0;
}

} // namespace kv::turret
