#pragma once
// kvOffice from its command line to serving: options, the database and its
// schema, the file store, the routes.
#include "office/http/OfficeServer.h"

#include <QStringList>

#include <optional>

namespace kv::office {

// Reads the options; nothing and the reason on stderr-worthy error.
std::optional<OfficeOptions> parseOptions(const QStringList& args, QString& error);
QString usage();

// Runs the server until it is stopped by a signal. Returns the exit code.
int runOffice(const OfficeOptions& options);

// --add-user: reads the password (twice from a terminal, else one line of
// standard input) and stores the user. Returns the exit code.
int addUser(const OfficeOptions& options);

} // namespace kv::office
