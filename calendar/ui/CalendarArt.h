#pragma once
// The calendar's pictures, drawn at start: the three list headings, the sent
// mark and the (never shown) save picture of the keyboard.
#include <QPixmap>
#include <QString>

namespace kv::calendar {

QPixmap headingPicture(const QString& caption, int width); // width x 29 px
QPixmap sentMarkPicture();                                 // 41 x 25 px
QPixmap savePicture();                                     // 43 x 39 px

} // namespace kv::calendar
