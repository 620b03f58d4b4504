#pragma once
// The work of a period for a spreadsheet of a Russian locale, opened
// without an import dialog: UTF-8 with a byte order mark, ";" between
// values, decimal commas, dates dd.mm.yyyy hh:mm in the farm's time zone.
// One row per field, a total row per unit and one for all units.
#include "office/exports/WorkReport.h"

#include <QByteArray>

namespace kv::office {

QByteArray reportCsv(const WorkReport& report);

// A text cell as it goes into the file: quoted where it holds ";", a quote
// or a line end; and a text a spreadsheet would take for a formula (it
// begins with "=", "+", "-", "@" or a control character) made plain text
// with a leading "'". The names come from the units and from people.
QString csvText(const QString& text);

} // namespace kv::office
