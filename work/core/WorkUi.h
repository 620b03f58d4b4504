#pragma once
// What the core tells the screens. The splash and the work screen implement
// it; tests record it. Every call has a harmless default, so a headless run
// needs to override nothing.
#include "common/Platform.h"

#include <QColor>
#include <QString>

namespace kv::work {

class WorkUi {
public:
    virtual ~WorkUi() = default;

    // The red status bar over the map; stays until HideStatus.
    virtual void ShowStatus(const QString& text) { (void)text; }
    virtual void HideStatus() {}

    // The splash screen's status line and its colour (start-up messages).
    virtual void SplashStatus(const QString& text) { (void)text; }
    virtual void SplashStatusColour(const QColor& colour) { (void)colour; }

    // Debug labels l1 .. l10 of the work screen. Only called in debug mode,
    // where they are visible, so the hot path formats nothing otherwise.
    virtual void DebugLabel(int number, const QString& text)
    {
        (void)number;
        (void)text;
    }

    // The 10 ms reader timer tGPSread on or off.
    virtual void SetReadTimer(bool enabled) { (void)enabled; }

    // The drawing half of the map redraw (the storing half is the core's).
    virtual void DrawMap() {}
    virtual void DrawInfoTiles() {}

    // One line of the program's log (logFile.txt); false when it could not
    // be written. Headless, nothing is logged.
    virtual bool LogLine(const QString& text)
    {
        (void)text;
        return false;
    }

    // A modal message (the platform's error box unless the screen has its own).
    virtual void ShowMessage(const QString& text) { platform().reportError(text); }

    // The splash progress bar while the saved track is read.
    virtual void ShowTrackProgress(bool visible) { (void)visible; }
    virtual void TrackProgress(qint64 done, qint64 total)
    {
        (void)done;
        (void)total;
    }
};

} // namespace kv::work
