#pragma once
// The pages, their scripts and their style, built into the program (no
// internet needed), and the type each is served as.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv::office {

// The file's bytes; empty when there is none of that name.
QByteArray webFile(const QString& name);
// The names of every file built in.
QStringList webFileNames();
// The Content-Type of a file by its name's extension.
const char* mimeOf(const QString& name);

} // namespace kv::office
