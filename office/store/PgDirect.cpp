/*
 * Encodes values in PostgreSQL's binary format and runs statements through the libpq handle behind
 * Qt's PostgreSQL connection. The builder functions each return a Value that carries its type oid.
 * Array packs values of one type into a single array value. exec and execPrepared send every Value
 * in binary with its oid, then pass the result to rowsOf, which turns failures into DbError.
 * execPrepared keeps a per-thread set of (connection, name) pairs, so a statement is prepared once
 * per connection.
 */
#include "office/store/PgDirect.h"

#include <QSqlDriver>

#include <libpq-fe.h>

#include <bit>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace kv::office::pg {
namespace {

// Type oids of PostgreSQL's catalogue (pg_type), fixed since forever.
constexpr unsigned kBytea = 17, kInt8 = 20, kInt4 = 23, kText = 25, kFloat8 = 701;

// Maps an element's type oid to its one-dimensional array type oid, which Array::value stamps on
// its result. Any other element type throws, so Array::value only works for these five element
// types.
unsigned arrayTypeOf(unsigned element)
{
    switch (element) {
    case kBytea:
        return 1001;
    case kInt4:
        return 1007;
    case kText:
        return 1009;
    case kInt8:
        return 1016;
    case kFloat8:
        return 1022;
    }
    throw DbError("no array type known for type " + std::to_string(element));
}

template <typename T>
void appendBigEndian(QByteArray& out, T v)
{
    static_assert(std::is_unsigned_v<T>);
    // Writes the most significant byte first, as the binary format requires. For a uint32_t
    // 0x01020304, shift runs 24, 16, 8, 0 and appends 01 02 03 04.
    for (int shift = int(sizeof(T) * 8) - 8; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

PGconn* handleOf(QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's driver names the type by the typedef or by the struct behind it.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The QVariant stores the pointer itself, and constData points at that stored pointer, hence
    // the extra dereference.
    return *static_cast<PGconn* const*>(h.constData());
}

} // namespace

Value text(const QString& s) { return {kText, s.toUtf8(), false}; }

Value int4(std::int32_t v)
{
    Value out{kInt4, {}, false};
    // The cast to unsigned keeps the two's-complement bits, so -1 goes as ff ff ff ff.
    appendBigEndian(out.bytes, std::uint32_t(v));
    return out;
}

Value int8(std::int64_t v)
{
    Value out{kInt8, {}, false};
    appendBigEndian(out.bytes, std::uint64_t(v));
    return out;
}

Value float8(double v)
{
    Value out{kFloat8, {}, false};
    // The double's bit pattern goes unchanged, big-endian, which is float8's binary form.
    appendBigEndian(out.bytes, std::bit_cast<std::uint64_t>(v));
    return out;
}

Value bytea(const QByteArray& b) { return {kBytea, b, false}; }

// A null keeps its type oid, so the parameter type and Array::add's element check still match. Its
// bytes stay empty.
Value null(unsigned type) { return {type, {}, true}; }

Array::Array(unsigned elementType)
    : elementType_(elementType)
{
}

void Array::add(const Value& v)
{
    // The array header names one element type for every element, so a value of another type is
    // refused.
    if (v.type != elementType_)
        throw DbError("an array of type " + std::to_string(elementType_) + " given a value of type " + std::to_string(v.type));
    if (v.null) {
        // Each element is a 4-byte length followed by its bytes. A null is length -1 with no
        // bytes. Text of two bytes adds 00 00 00 02, then those two bytes.
        appendBigEndian(elements_, std::uint32_t(0xffffffffu)); // length -1
    } else {
        appendBigEndian(elements_, std::uint32_t(v.bytes.size()));
        elements_.append(v.bytes);
    }
    ++count_;
}

Value Array::value() const
{
    Value out{arrayTypeOf(elementType_), {}, false};
    QByteArray& b = out.bytes;
    // The header is dimensions, flags and element oid, then a length and lower bound per
    // dimension. An empty array has 0 dimensions and stops at 12 bytes. Three elements give 1
    // dimension, length 3 and lower bound 1, followed by the elements.
    appendBigEndian(b, std::uint32_t(count_ ? 1 : 0)); // dimensions
    appendBigEndian(b, std::uint32_t(0));             // flags: the server works out the nulls
    appendBigEndian(b, std::uint32_t(elementType_));
    if (count_) {
        appendBigEndian(b, std::uint32_t(count_));
        appendBigEndian(b, std::uint32_t(1)); // lower bound
        b.append(elements_);
    }
    return out;
}

bool available(QSqlDatabase& db) { return handleOf(db) != nullptr; }

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Serves both the prepare and the execute step. A null result counts as fatal and takes its
// message from the connection. Cells are copied by their length.
Rows rowsOf(QSqlDatabase& db, PGconn* conn, const Result& result)
{
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const std::string why = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn);
        // A connection that is gone is opened again on its next use.
        if (PQstatus(conn) != CONNECTION_OK)
            db.close();
        throw DbError("SQL: " + why);
    }
    Rows rows;
    const int n = PQntuples(result.get()), columns = PQnfields(result.get());
    rows.reserve(std::size_t(n));
    for (int r = 0; r < n; ++r) {
        std::vector<QByteArray> row;
        for (int c = 0; c < columns; ++c)
            row.emplace_back(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

Rows execPrepared(QSqlDatabase& db, const char* name, const char* sql, const std::vector<Value>& values)
{
    PGconn* conn = handleOf(db);
    if (!conn)
        throw DbError("not a PostgreSQL connection");
    // The statements prepared on each connection of this thread; a
    // connection opened again starts with none.
    thread_local std::set<std::pair<PGconn*, std::string>> prepared;
    const auto key = std::make_pair(conn, std::string(name));
    // Only the first call for a (connection, name) pair sends PQprepare, using this call's value
    // types. Later calls reuse that plan, so their values must keep the same count and types.
    if (!prepared.count(key)) {
        std::vector<Oid> types;
        for (const Value& v : values)
            types.push_back(v.type);
        const Result made(PQprepare(conn, name, sql, int(types.size()), types.data()), &PQclear);
        // rowsOf is called here only to throw on a failed prepare. The key is recorded only after
        // the prepare succeeds.
        rowsOf(db, conn, made);
        prepared.insert(key);
    }
    std::vector<const char*> data;
    std::vector<int> lengths, formats;
    for (const Value& v : values) {
        // A null data pointer is how libpq receives a SQL NULL parameter.
        data.push_back(v.null ? nullptr : v.bytes.constData());
        lengths.push_back(int(v.bytes.size()));
        formats.push_back(1); // binary
    }
    // The final 0 asks for the result in text format.
    const Result result(PQexecPrepared(conn, name, int(values.size()), data.data(), lengths.data(), formats.data(), 0), &PQclear);
    if (!result || PQresultStatus(result.get()) == PGRES_FATAL_ERROR) {
        // Prepared again next time, should the connection have been reset
        // or be a new one at the old one's address.
        const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        // Dropping the key when the connection is down, or when the server returns this SQLSTATE,
        // makes the next call prepare the statement again.
        if (PQstatus(conn) != CONNECTION_OK || (state && qstrcmp(state, "26000") == 0))
            prepared.erase(key);
    }
    return rowsOf(db, conn, result);
}

// Runs as an unnamed statement in one round trip, with the parameter types sent on every call.
Rows exec(QSqlDatabase& db, const char* sql, const std::vector<Value>& values)
{
    PGconn* conn = handleOf(db);
    if (!conn)
        throw DbError("not a PostgreSQL connection");
    std::vector<Oid> types;
    std::vector<const char*> data;
    std::vector<int> lengths, formats;
    for (const Value& v : values) {
        types.push_back(v.type);
        data.push_back(v.null ? nullptr : v.bytes.constData());
        lengths.push_back(int(v.bytes.size()));
        formats.push_back(1); // binary
    }
    const Result result(PQexecParams(conn, sql, int(values.size()), types.data(), data.data(), lengths.data(), formats.data(), 0),
                        &PQclear);
    return rowsOf(db, conn, result);
}

} // namespace kv::office::pg
