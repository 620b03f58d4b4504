#pragma once
// The installation folder is shared by every account of the operators'
// group (the kiosk user, a second operator, a dealer): what one program
// creates there, another account's program must be able to write. The
// programs clear the group's bits from their umask at start, so every file
// and folder they create is readable and writable by the group whatever the
// account's umask (the folder's set-group-ID bit gives them the group); the
// creation modes in the programs leave the rest to the umask.
namespace kv {

// Clears the group's read, write and search bits from the process's umask
// (022 becomes 002, 077 becomes 007). Returns the umask it replaced.
unsigned shareNewFilesWithGroup();

} // namespace kv
