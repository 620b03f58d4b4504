#pragma once
// A fresh folder per test, made the current directory while the guard lives
// (the programs find every file relative to it).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QByteArray>
#include <QString>

namespace kv::test {

class TempInstall {
public:
    TempInstall()
        : old_(QDir::currentPath())
    {
        QDir::setCurrent(dir_.path());
    }
    ~TempInstall() { QDir::setCurrent(old_); }
    QString path() const { return dir_.path(); }
    QString file(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }
    void write(const QString& rel, const QByteArray& bytes) const
    {
        const QString p = file(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    QByteArray read(const QString& rel) const
    {
        QFile f(file(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QString old_;
};

} // namespace kv::test
