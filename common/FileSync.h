#pragma once
// Making names durable, not just data. A file's fsync keeps its bytes, but
// the folder entry that names a new file (or the one a rename changed) is
// the folder's own data: until the folder is synced, a power cut may leave
// the file unnamed, or the old file under the name.
#include <QByteArray>
#include <QString>

namespace kv {

// Syncs the folder (its entries) to the disk; false when refused.
bool syncFolder(const QByteArray& encodedFolder);
// Syncs the folder that holds the file at encodedPath.
bool syncFolderOf(const QByteArray& encodedPath);

// QDir::mkpath that also makes every folder it creates durable: each new
// folder's parent is synced once the folder is there. True when the folder
// exists at the end.
bool makeFoldersDurably(const QString& path);

} // namespace kv
