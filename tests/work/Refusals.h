#pragma once
// Real refusals of the file system for tests, whoever runs them (root
// writes through permission bits, so those cannot be used):
//   FileSizeLimit      RLIMIT_FSIZE for this process: a write past the limit
//                      stops where the limit is (EFBIG), as on a full disk
//   RefusedRegistry    a directory where the registry's temporary copy goes,
//                      so every save of base.ini by this process fails
// Both undo themselves when they go out of scope.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace kv::work::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Without this the process is killed by SIGXFSZ instead of the write
        // returning its error.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = old_;
        l.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

class RefusedRegistry {
public:
    // registryPath: the base.ini of the installation.
    explicit RefusedRegistry(const QString& registryPath)
        : blocker_(registryPath + QLatin1Char('.') + QString::number(::getpid()) + QStringLiteral(".tmp"))
    {
        ok_ = QDir().mkpath(blocker_);
    }
    ~RefusedRegistry() { lift(); }
    RefusedRegistry(const RefusedRegistry&) = delete;
    RefusedRegistry& operator=(const RefusedRegistry&) = delete;
    bool ok() const { return ok_; }
    // The fault removed: saves go through again.
    void lift() { QDir(blocker_).removeRecursively(); }

private:
    QString blocker_;
    bool ok_ = false;
};

} // namespace kv::work::test
