/*
 * Makes itself the platform while it lives; the previous one returns after.
 */
#include "ErrorCapture.h"

namespace kv::sync {

ErrorCapture::ErrorCapture()
    : outer_(platform())
    , installed_(&platform())
{
    setPlatform(this);
}

ErrorCapture::~ErrorCapture()
{
    setPlatform(installed_);
}

} // namespace kv::sync
