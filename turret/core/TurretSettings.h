#pragma once
// What panTiltBench takes from Settings.ini ([Turret]), and where its
// control screen stands.
#include <QRect>
#include <QSize>
#include <QString>

namespace kv::turret {

inline constexpr char16_t kDefaultAccessCode[] = u"58617";

struct TurretSettings {
    QString accessCode; // [Turret] AccessCode
    QString frameFile;  // [Turret] FrameFile: the camera's latest frame (BMP)
};

// The frame file when none is configured: "c:\cam.bmp" on Windows, "/tmp/cam.bmp" elsewhere.
QString defaultFrameFile();

// Missing or empty keys take the defaults.
TurretSettings readTurretSettings(const QString& settingsPath);

// The control screen: as large as the screen but at most 1024 x 600, centred (px).
QRect controlScreenRect(QSize screen);

} // namespace kv::turret
