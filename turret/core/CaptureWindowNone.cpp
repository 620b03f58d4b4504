// Platforms without a video capture window: nothing is ever created.
#include "CaptureWindow.h"

namespace kv::turret {

bool CaptureWindow::start(QSize)
{
    handle_ = 0;
    return false;
}

void CaptureWindow::stop()
{
    handle_ = 0;
}

} // namespace kv::turret
