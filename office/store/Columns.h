#pragma once
// The columns of a result by name, looked up once per query, so a row is
// read by what its values are, not by where they stand in the statement.
#include "office/store/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace kv::office {

class Columns {
public:
    explicit Columns(const QSqlQuery& q)
        : record_(q.record())
    {
    }
    // Throws DbError for a name the result does not have.
    int operator()(const char* name) const
    {
        const int i = record_.indexOf(QLatin1String(name));
        if (i < 0)
            throw DbError(std::string("no column ") + name + " in the result");
        return i;
    }

private:
    QSqlRecord record_;
};

} // namespace kv::office
