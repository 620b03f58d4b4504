#pragma once
// Which file system holds a path, from the kernel's table of mounts, and
// whether that file system writes a file's data before a rename that puts
// the file in another's place. Where it does, a replace-by-rename needs no
// flush of its own to leave the old file or the new one after a power cut;
// elsewhere an unflushed copy may be renamed in and come back empty.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kv {

struct MountEntry {
    QByteArray point;   // where it is mounted
    QByteArray type;    // "ext4", "tmpfs", ...
    QByteArray options; // "rw,relatime,..."
};

// The mount holding an absolute, canonical path: the entry with the longest
// mount point that is the path or one of its parent folders (the last such
// entry when one is mounted over another). mounts: the text of
// /proc/self/mounts, whose fields escape blanks as octal (\040).
std::optional<MountEntry> mountHolding(QByteArrayView path, QByteArrayView mounts);

// ext4 with its default replace-by-rename rule (not "noauto_da_alloc"), and
// file systems in memory, which a power cut empties anyway.
bool renameWritesDataFirst(const MountEntry& mount);

// The same for the folder that holds path, read from this machine; false
// when the table cannot be read. Asked once per folder by the caller.
bool renameWritesDataFirstFor(const QString& path);

} // namespace kv
