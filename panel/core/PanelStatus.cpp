/*
 * Gathers what the launcher shows about the current field and the GPS receiver from base.ini and
 * Settings.ini, and formats both as Russian status lines.
 */
#include "PanelStatus.h"

#include "common/FieldFiles.h"
#include "common/IniFile.h"
#include "common/InstallPath.h"

namespace kv::panel {

QString PanelStatus::fieldText() const
{
    return fieldName.isEmpty() ? QStringLiteral("Поле не создано") : QStringLiteral("Поле: ") + fieldName;
}

QString PanelStatus::receiverText() const
{
    // Example: name "R1", port "COM3", baud 9600 gives "Приёмник: R1, COM3, 9600". An empty name
    // drops "R1, ", and a baud of 0 drops ", 9600".
    if (!receiverSet)
        return QStringLiteral("Приёмник не настроен");
    QString text = QStringLiteral("Приёмник: ");
    if (!receiverName.isEmpty())
        text += receiverName + QStringLiteral(", ");
    text += port;
    if (baudRate > 0)
        text += QStringLiteral(", %1").arg(baudRate);
    return text;
}

PanelStatus readPanelStatus(const QString& installDir)
{
    PanelStatus status;
    // The field's name is read from the section named by the current field's number. Without a
    // current number, fieldName stays empty and fieldText reports that no field exists.
    const IniDocument registry = IniFile(installPath(installDir, u"\\_base\\base.ini")).load();
    // The field the other programs work on: Current read as a number, as they read it.
    if (const std::optional<int> current = currentFieldNumber(registry))
        status.fieldName = registry.readString(QString::number(*current), u"Name", QString());

    const IniDocument settings = IniFile(installPath(installDir, u"\\Settings.ini")).load();
    status.port = settings.readString(u"CommPort", u"Port", QString());
    // The receiver counts as set only by its port; a missing BaudRate reads as 0, which
    // receiverText leaves out.
    status.receiverSet = !status.port.isEmpty();
    status.baudRate = settings.readInteger(u"CommPort", u"BaudRate", 0);
    status.receiverName = settings.readString(u"GPS", u"NAME", QString());
    return status;
}

} // namespace kv::panel
