#pragma once
// The camera driver's capture window, kept off screen while the camera
// picture runs. Where the platform has no capture window (Linux), start()
// reports that none was created and the picture still comes from the frame
// file.
#include <QSize>
#include <cstdint>

namespace kv::turret {

class CaptureWindow {
public:
    CaptureWindow() = default;
    CaptureWindow(const CaptureWindow&) = delete;
    CaptureWindow& operator=(const CaptureWindow&) = delete;

    // Creates the window "My Own Capture Window" at 10000,10000 with the
    // picture's size and connects capture driver 0; false when no window
    // was created (then no driver is connected).
    bool start(QSize size);
    // Disconnects the driver and forgets the window (it is not destroyed).
    void stop();
    bool exists() const { return handle_ != 0; }

private:
    std::uintptr_t handle_ = 0;
};

} // namespace kv::turret
