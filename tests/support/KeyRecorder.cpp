// KeyRecorder of XKeyboard.h, apart from the Xlib calls, whose macros
// (KeyPress among them) clash with Qt's names.
#include "XKeyboard.h"

#include "common/KeyCodes.h"

#include <QKeyEvent>
#include <QWidget>

namespace kv::test {

KeyRecorder::KeyRecorder(QWidget& window, bool swallow)
    : window_(window)
    , swallow_(swallow)
{
    window.installEventFilter(this);
}

// Records the scan code, virtual key and text only for key presses sent to the window itself, not
// to its children. Returning swallow_ keeps the key from the window when that was asked for.
bool KeyRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        keycode = k->nativeScanCode();
        vk = kv::virtualKey(*k);
        text = k->text();
        return swallow_;
    }
    return false;
}

bool KeyRecorder::focus(const XKeyboard& keyboard)
{
    window_.show();
    window_.activateWindow();
    if (!XKeyboard::waitFor([&] { return window_.isActiveWindow(); }))
        return false;
    keyboard.focus(window_.winId());
    return true;
}

bool KeyRecorder::press(const XKeyboard& keyboard, unsigned code)
{
    // Clearing the last record first means the wait ends only when this press's own scan code
    // arrives, never on a stale one.
    keycode = 0;
    vk = -1;
    text.clear();
    keyboard.press(code);
    return XKeyboard::waitFor([&] { return keycode == code; });
}

bool KeyRecorder::layoutReached(const XKeyboard& keyboard, unsigned code, const QString& typed)
{
    // Presses the key again and again until it types the expected text, or until waitFor gives up.
    return XKeyboard::waitFor([&] { return press(keyboard, code) && text == typed; });
}

} // namespace kv::test
