#pragma once
// The work screen's commands. A click or a key does not act on the map
// itself: it queues the command's name, and the 50 ms timer tAction runs it,
// so a burst of presses within one tick runs one command.
#include <QString>

namespace kv::work {

namespace command {
inline const QString Measure = QStringLiteral("Измерение");
inline const QString Fill = QStringLiteral("Заливка");
inline const QString ZoomOut = QStringLiteral("Уменьшить масштаб");
inline const QString ZoomIn = QStringLiteral("Увеличить масштаб");
inline const QString DayNight = QStringLiteral("День_и_ночь");
inline const QString Exit = QStringLiteral("Завершение работы");
} // namespace command

// What a panel key does on the work screen (Windows virtual key codes).
struct KeyAction {
    enum Kind { None, Queue, ToggleMenu };
    Kind kind = None;
    QString command; // for Queue
};

// Esc and A: exit; 1: menu; 3: zoom in; 4: zoom out; 6: spraying; E: day/night.
KeyAction workKeyAction(int virtualKey);

// PendingCommand: one name; a later one replaces an earlier one not yet run.
class CommandQueue {
public:
    void queue(const QString& name) { PendingCommand = name; }
    bool empty() const { return PendingCommand.isEmpty(); }
    // The pending name, cleared.
    QString take()
    {
        QString n = PendingCommand;
        PendingCommand.clear();
        return n;
    }

    QString PendingCommand;
};

} // namespace kv::work
