#pragma once
// The look the suite's screens share: a borderless black window that takes
// the panel's keys itself, texts in bold Arial.
#include <QFont>
#include <QString>

class QWidget;

namespace kv {

void makeBlackScreen(QWidget& window, const QString& objectName, const QString& title);
QFont boldArial(int pixelSize);

} // namespace kv
