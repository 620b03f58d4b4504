#pragma once
// Text from the installation's files that ends up in a path or a file name.
// Whatever a file says, the path stays inside the installation folder: the
// current field is a number, and a name part taken from a setting is one
// path component.
#include "IniFile.h"

#include <QString>
#include <optional>

namespace kv {

// [Fields] Current of the registry as the field-work program reads it: empty
// when missing or blank; otherwise a whole number, 0 when it is not one or
// is negative.
std::optional<int> currentFieldNumber(const IniDocument& registry);

// text as one file name component: every character a file name cannot
// safely hold here or on the panel (path separators, ":*?"<>|", control
// characters) becomes "_", and so does a name made only of dots.
QString fileNamePart(const QString& text);

} // namespace kv
