/*
 * Clears the group bits from the process umask; umask can only be read by replacing it.
 */
#include "GroupAccess.h"

#include <sys/stat.h>

namespace kv {

unsigned shareNewFilesWithGroup()
{
    const mode_t old = ::umask(0);
    ::umask(old & ~mode_t(S_IRWXG));
    return old;
}

} // namespace kv
