#pragma once
// What the programs' fuzz targets share: a Qt application on the offscreen
// platform (pictures and fonts need one), a fake platform whose clock moves
// only when told, and a scratch installation folder made the current
// directory, emptied before every input so no run sees the last one's files.
#include "support/FakePlatform.h"

#include <QApplication>
#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kv::fuzz {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *a;
}

inline kv::test::FakePlatform& fakePlatform()
{
    static kv::test::FakePlatform p;
    return p;
}

// The scratch folder (under /dev/shm when there, so file work stays in memory).
class Scratch {
public:
    Scratch()
        : dir_(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/kv-fuzz-XXXXXX")
                                                                 : QDir::tempPath() + QStringLiteral("/kv-fuzz-XXXXXX"))
    {
        // Not made current yet: libFuzzer still reads its inputs by the
        // paths it was given after the targets' initialisation.
        if (!dir_.isValid())
            std::abort();
    }
    QString path() const { return dir_.path(); }
    QString file(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }
    // Empties the folder and makes it current again.
    void reset() const
    {
        QDir d(dir_.path());
        for (const QString& e : d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString p = d.filePath(e);
            if (QFileInfo(p).isDir())
                QDir(p).removeRecursively();
            else
                QFile::remove(p);
        }
        QDir::setCurrent(dir_.path());
    }
    void write(const QString& rel, QByteArrayView bytes) const
    {
        const QString p = file(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes.data(), bytes.size());
    }
    QByteArray read(const QString& rel) const
    {
        QFile f(file(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};

inline Scratch& scratch()
{
    static Scratch s;
    return s;
}

inline QByteArrayView bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace kv::fuzz
