/*
 * Maps panel key codes to what the work screen should do with them: queue a named command, toggle
 * the menu, or nothing.
 */
#include "WorkCommands.h"

namespace kv::work {

KeyAction workKeyAction(int vk)
{
    switch (vk) {
    case 27: // Esc
    case 65: // A
        return {KeyAction::Queue, command::Exit};
    case 49: // 1
        return {KeyAction::ToggleMenu, {}};
    case 51: // 3
        return {KeyAction::Queue, command::ZoomIn};
    case 52: // 4
        return {KeyAction::Queue, command::ZoomOut};
    case 54: // 6
        return {KeyAction::Queue, command::Fill};
    case 69: // E
        return {KeyAction::Queue, command::DayNight};
    // Any other key yields the default KeyAction, of kind None with an empty command.
    default:
        return {};
    }
}

} // namespace kv::work
