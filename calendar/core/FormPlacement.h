#pragma once
// Both calendar forms stand centred in the screen less a strip at the right
// that the panel's launcher keeps: 160 px, or 260 px with BigButtons.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv::calendar {

QPoint formPosition(const QRect& screen, const QSize& form, bool bigButtons);
// [Settings] BigButtons of Settings.ini, false when absent or not an integer.
bool readBigButtons();

} // namespace kv::calendar
