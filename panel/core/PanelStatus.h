#pragma once
// What the launcher shows above its buttons: the current field and whether
// a receiver is set up. Read afresh from the installation folder every time
// the panel comes back, since the programs it ran may have changed both.
#include <QString>

namespace kv::panel {

struct PanelStatus {
    QString fieldName;         // [n] Name of [Fields] Current; empty without a registry
    bool receiverSet = false;  // [CommPort] Port is not empty
    QString port;              // [CommPort] Port
    int baudRate = 0;          // [CommPort] BaudRate
    QString receiverName;      // [GPS] NAME

    QString fieldText() const;    // "Поле: ..." or "Поле не создано"
    QString receiverText() const; // "Приёмник: ..." or "Приёмник не настроен"
};

PanelStatus readPanelStatus(const QString& installDir);

} // namespace kv::panel
