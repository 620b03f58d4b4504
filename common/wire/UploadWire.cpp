/*
 * Names uploaded files and builds and parses the record request that follows each one. FileKind
 * values are the record's `type` numbers, so conversion is a cast. uploadFileName and
 * readUploadFileName share uploadNamePrefix, and the second undoes the first for a known kind.
 * writeWorkQuery and readWorkQuery both walk kWorkKeys, so the keys and their order are set in one
 * place. The writer escapes only a few bytes, and readQuery decodes %XX and "+".
 */
#include "UploadWire.h"

#include <QStringDecoder>

#include <stdexcept>

namespace kv::wire {
namespace {

// The record's keys, in the order they are sent.
struct Key {
    const char* name;
    QString WorkQuery::*value;
};
// The writer emits keys in this order. The reader looks each one up by name, so a query with its
// keys reordered still reads.
constexpr Key kWorkKeys[] = {
    {"file", &WorkQuery::file},   {"type", &WorkQuery::type},     {"fileType", &WorkQuery::fileType},
    {"name", &WorkQuery::name},   {"val", &WorkQuery::val},       {"num", &WorkQuery::num},
    {"date_begin", &WorkQuery::date_begin}, {"date_end", &WorkQuery::date_end}, {"area", &WorkQuery::area},
};

// Only date_begin and date_end match, so only those two values skip queryValue.
bool isDate(const char* key) { return QByteArrayView(key).startsWith("date_"); }

QByteArray queryValue(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass unchanged, keeping UTF-8 names as raw bytes. "+" is escaped
        // because readQuery would turn it into a blank; "a b+c" becomes "a%20b%2Bc".
        if (b < 0x20 || b == 0x7F || b == ' ' || b == '#' || b == '%' || b == '&' || b == '+') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            // High nibble, then low: '&' (0x26) gives "%26".
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX decoded ("%" without two hex digits stays as it is), "+" as a blank.
QByteArray decoded(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both following bytes must be hex digits: a trailing "%4" or "%G1" is copied unchanged.
        if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            // Skips the two digits; the loop's ++i then moves past them.
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

} // namespace

std::optional<FileKind> fileKindOf(int type)
{
    // Only -1, 0 and 1 name a kind; 2 or -2 give nothing.
    if (type < -1 || type > 1)
        return std::nullopt;
    return FileKind(type);
}

int typeOf(FileKind kind) { return int(kind); }

QString fileTypeOf(FileKind kind) { return kind == FileKind::Track ? QStringLiteral("TXT") : QStringLiteral("KML"); }

std::optional<DocumentKind> documentKindOfName(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return DocumentKind::Track;
    if (fileName.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive))
        return DocumentKind::Kml;
    return std::nullopt;
}

DocumentKind documentKindOf(FileKind kind) { return kind == FileKind::Track ? DocumentKind::Track : DocumentKind::Kml; }

QString uploadNamePrefix(const QString& val, const QString& num) { return val + u'_' + num + u'_'; }

// With val "A", num "7", n "3", T "Field": Track gives "A_7_3_Field.txt", Strips
// "A_7_3_Field.kml", Measurement with k 2 "A_7_3_Field_2.kml".
QString uploadFileName(const QString& val, const QString& num, const QString& n, const QString& T, FileKind kind, int k)
{
    const QString base = uploadNamePrefix(val, num) + n + u'_' + T;
    switch (kind) {
    case FileKind::Track:
        return base + QStringLiteral(".txt");
    case FileKind::Strips:
        return base + QStringLiteral(".kml");
    case FileKind::Measurement:
        break;
    }
    // Measurement leaves the switch and lands here, as would any value outside the enumeration.
    return base + QStringLiteral("_%1.kml").arg(k);
}

UploadName readUploadFileName(const QString& file, const QString& val, const QString& num, FileKind kind)
{
    const QString prefix = uploadNamePrefix(val, num);
    if (!file.startsWith(prefix))
        throw std::invalid_argument("the file name does not begin with val_num_");
    const QString rest = file.mid(prefix.size());
    const qsizetype underscore = rest.indexOf(u'_');
    bool okNumber = false;
    UploadName out;
    // For "A_7_3_Field_2.kml" with prefix "A_7_", rest is "3_Field_2.kml" and number is 3. A rest
    // with no "_", or one starting with "_", leaves okNumber false and throws.
    out.number = underscore > 0 ? rest.left(underscore).toInt(&okNumber) : 0;
    if (!okNumber || out.number < 0)
        throw std::invalid_argument("the file name carries no field number");
    if (kind == FileKind::Measurement) {
        // k is the digits after the last "_" of the name without its last four characters, so
        // "A_7_3_Field_2" gives 2. That "_" may not lie before the one ending the field number.
        const QString stem = file.left(file.size() - 4); // without ".kml"
        const qsizetype last = stem.lastIndexOf(u'_');
        bool okK = false;
        out.k = stem.mid(last + 1).toInt(&okK);
        if (!okK || out.k < 1 || last < prefix.size() + underscore)
            throw std::invalid_argument("the file name carries no measurement number");
    }
    return out;
}

QByteArray writeWorkQuery(const WorkQuery& record)
{
    QByteArray out = kAddWorkPath;
    char separator = '?';
    for (const Key& key : kWorkKeys) {
        // Values go out as their UTF-8 bytes, escaped byte by byte.
        const QByteArray value = (record.*key.value).toUtf8();
        out += separator;
        out += key.name;
        out += '=';
        // The dates carry the "%20" the export wrote: already escaped.
        out += isDate(key.name) ? value : queryValue(value);
        // The first key follows "?", and every later one follows "&".
        separator = '&';
    }
    return out;
}

QByteArrayView queryOf(QByteArrayView target)
{
    const qsizetype question = target.indexOf('?');
    // "/trek_addWork.php?file=a" gives "file=a"; a target ending in "?" gives an empty query.
    return question < 0 ? QByteArrayView() : target.sliced(question + 1);
}

std::map<QByteArray, QByteArray> readQuery(QByteArrayView query)
{
    std::map<QByteArray, QByteArray> out;
    while (!query.isEmpty()) {
        qsizetype end = query.indexOf('&');
        if (end < 0)
            end = query.size();
        const QByteArrayView pair = query.first(end);
        // After the last pair the view becomes empty, ending the loop. An empty pair, as from
        // "&&", is skipped.
        query = end < query.size() ? query.sliced(end + 1) : QByteArrayView();
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = decoded(eq < 0 ? pair : pair.first(eq));
        // emplace leaves an existing key untouched, so "a=1&a=2" keeps "1". A pair without "="
        // maps its key to an empty value.
        out.emplace(key, eq < 0 ? QByteArray() : decoded(pair.sliced(eq + 1)));
    }
    return out;
}

WorkQuery readWorkQuery(QByteArrayView query)
{
    const auto values = readQuery(query);
    WorkQuery out;
    for (const Key& key : kWorkKeys) {
        const auto it = values.find(QByteArray(key.name));
        if (it == values.end())
            throw std::invalid_argument(std::string("missing field: ") + key.name);
        // A fresh decoder for each value, so hasError reports this value alone.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.*key.value = utf8.decode(it->second);
        if (utf8.hasError())
            throw std::invalid_argument(std::string(key.name) + " is not UTF-8");
    }
    return out;
}

} // namespace kv::wire
