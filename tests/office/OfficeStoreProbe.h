#pragma once
// Looks into a kvOffice store from the test: the rows of its tables and the
// files of its data folder, whichever database it uses.
#include "office/store/Database.h"
#include "office/store/OfficeStore.h"

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <map>

namespace kv::test {

class StoreProbe {
public:
    // options: the backend options the server was started with ({} or {"--db", url}).
    StoreProbe(const QString& dataDir, const QStringList& options)
        : dataDir_(dataDir)
        , db_(config(dataDir, options))
    {
    }
    kv::office::Database& db() { return db_; }

    std::int64_t rows(const QString& table)
    {
        QSqlDatabase c = db_.connection();
        return kv::office::scalar(c, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
    // Every table the office writes, with its row count.
    std::map<QString, std::int64_t> allRows()
    {
        std::map<QString, std::int64_t> out;
        for (const char* t : {"units", "received_files", "fields", "field_files", "shapes", "positions"})
            out[QString::fromLatin1(t)] = rows(QString::fromLatin1(t));
        return out;
    }
    // Files under files/ and tmp/ of the data folder.
    int storedFiles(const QString& sub = QStringLiteral("files")) const
    {
        int n = 0;
        for (QDirIterator it(dataDir_ + QLatin1Char('/') + sub, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++n;
        return n;
    }

private:
    static kv::office::DbConfig config(const QString& dataDir, const QStringList& options)
    {
        if (options.size() >= 2 && options[0] == u"--db")
            return kv::office::parsePostgresUrl(options[1]);
        kv::office::DbConfig c;
        c.sqlitePath = QDir(dataDir).filePath(QStringLiteral("office.sqlite"));
        return c;
    }
    QString dataDir_;
    kv::office::Database db_;
};

} // namespace kv::test
