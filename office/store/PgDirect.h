#pragma once
// Statements sent to PostgreSQL through libpq on Qt's own connection, for
// the two places where Qt's driver costs too much: it writes every value
// into the statement's text, so a field's 20 MB of coordinates travel as
// 40 MB of escaped text for the server to parse back, and a batch of
// reports would need one statement per row. Here values go apart from the
// SQL, in binary, and a column of a batch goes as one array.
//
// Runs inside whatever transaction the connection is in (Database's).
#include "office/store/Database.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::office::pg {

// A value as PostgreSQL's binary format has it, with its type.
struct Value {
    unsigned type = 0; // the type's oid
    QByteArray bytes;
    bool null = false;
};

Value text(const QString& s);
Value int4(std::int32_t v);
Value int8(std::int64_t v);
Value float8(double v);
Value bytea(const QByteArray& b);
Value null(unsigned type);
inline Value int8(const std::optional<std::int64_t>& v) { return v ? int8(*v) : null(20); }
inline Value float8(const std::optional<double>& v) { return v ? float8(*v) : null(701); }

// A one-dimensional array of values of one type, built element by element.
class Array {
public:
    explicit Array(unsigned elementType);
    void add(const Value& v);
    Value value() const; // the array as one value
    int size() const { return count_; }

private:
    unsigned elementType_;
    int count_ = 0;
    QByteArray elements_;
};

// Rows of an answer, as text.
using Rows = std::vector<std::vector<QByteArray>>;

// True when db is a PostgreSQL connection whose libpq handle is reachable.
bool available(QSqlDatabase& db);

// Runs sql ($1, $2, ... for the values) and returns its rows. Throws
// DbError with the server's message.
Rows exec(QSqlDatabase& db, const char* sql, const std::vector<Value>& values);

// The same for a statement run again and again: parsed and planned once per
// connection, under name.
Rows execPrepared(QSqlDatabase& db, const char* name, const char* sql, const std::vector<Value>& values);

} // namespace kv::office::pg
