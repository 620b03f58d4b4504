#include "KeyCodes.h"

#include <QKeyEvent>

namespace kv {

int virtualKeyFromQt(int key, bool keypad)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 96 + (key - Qt::Key_0) : key; // VK_NUMPAD0.. or '0'..'9'
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key; // 'A'..'Z'
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

int virtualKey(const QKeyEvent& event)
{
    return virtualKeyFromQt(event.key(), event.modifiers() & Qt::KeypadModifier);
}

} // namespace kv
