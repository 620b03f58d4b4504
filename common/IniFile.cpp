#include "IniFile.h"

#include "Cp1251.h"
#include "NumberForm.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

IniWriteError::IniWriteError(const QString& path)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString())
    , path_(path)
{
}

// ---------------------------------------------------------------- parsing

IniDocument IniDocument::parse(QByteArrayView bytes)
{
    IniDocument doc;
    doc.sections_.push_back(Section{}); // lines before the first header
    const QString text = fromCp1251(bytes);
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        qsizetype stop = end;
        if (stop > start && text[stop - 1] == QLatin1Char('\r'))
            --stop;
        QString raw = text.mid(start, stop - start);
        start = end + 1;

        const QStringView t = QStringView(raw).trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            if (close > 0) {
                Section s;
                s.name = t.mid(1, close - 1).trimmed().toString();
                s.lines.push_back(Line{raw, QString(), 0});
                doc.sections_.push_back(std::move(s));
                continue;
            }
        }
        Line line{raw, QString(), 0};
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (eq > 0) {
            const QStringView key = QStringView(raw).left(eq).trimmed();
            if (!key.isEmpty() && !key.startsWith(QLatin1Char(';'))) {
                line.key = key.toString().toLower();
                line.valueFrom = eq + 1;
            }
        }
        doc.sections_.back().lines.push_back(std::move(line));
    }
    doc.reindex();
    return doc;
}

void IniDocument::reindex()
{
    index_.clear();
    for (int i = 1; i < int(sections_.size()); ++i) {
        const QString k = sections_[i].name.toLower();
        if (!index_.contains(k))
            index_.insert(k, i);
    }
}

QByteArray IniDocument::serialize() const
{
    QString out;
    for (const Section& s : sections_)
        for (const Line& l : s.lines) {
            out += l.raw;
            out += QLatin1String("\r\n");
        }
    return toCp1251(out);
}

const IniDocument::Section* IniDocument::find(QStringView section) const
{
    const auto it = index_.constFind(section.toString().toLower());
    return it == index_.constEnd() ? nullptr : &sections_[*it];
}

IniDocument::Section* IniDocument::find(QStringView section)
{
    const auto it = index_.constFind(section.toString().toLower());
    return it == index_.constEnd() ? nullptr : &sections_[*it];
}

const IniDocument::Line* IniDocument::findLine(const Section& s, QStringView key) const
{
    for (const Line& l : s.lines)
        if (!l.key.isEmpty() && QStringView(l.key).compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

// ---------------------------------------------------------------- reading

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const
{
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    const Line* l = findLine(*s, key);
    if (!l)
        return std::nullopt;
    QString v = QStringView(l->raw).mid(l->valueFrom).trimmed().toString();
    if (v.size() > kMaxValueLength)
        v.truncate(kMaxValueLength);
    return v;
}

QString IniDocument::readString(QStringView section, QStringView key, const QString& def) const
{
    return value(section, key).value_or(def);
}

int IniDocument::readInteger(QStringView section, QStringView key, int def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    return parseInteger(*v).value_or(def);
}

bool IniDocument::readBool(QStringView section, QStringView key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniDocument::readFloat(QStringView section, QStringView key, double def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    return parseReal(QStringView(*v)).value_or(def);
}

bool IniDocument::hasSection(QStringView section) const
{
    return find(section) != nullptr;
}

bool IniDocument::hasKey(QStringView section, QStringView key) const
{
    const Section* s = find(section);
    return s && findLine(*s, key);
}

QStringList IniDocument::sectionNames() const
{
    QStringList out;
    for (std::size_t i = 1; i < sections_.size(); ++i)
        out << sections_[i].name;
    return out;
}

QStringList IniDocument::keyNames(QStringView section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty())
                out << QStringView(l.raw).left(l.valueFrom - 1).trimmed().toString();
    return out;
}

// ---------------------------------------------------------------- writing

void IniDocument::writeString(QStringView section, QStringView key, const QString& value)
{
    Section* s = find(section);
    if (!s) {
        Section fresh;
        fresh.name = section.toString();
        fresh.lines.push_back(Line{QLatin1Char('[') + fresh.name + QLatin1Char(']'), QString(), 0});
        sections_.push_back(std::move(fresh));
        index_.insert(section.toString().toLower(), int(sections_.size()) - 1);
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (!l.key.isEmpty() && QStringView(l.key).compare(key, Qt::CaseInsensitive) == 0) {
            const QString name = QStringView(l.raw).left(l.valueFrom - 1).trimmed().toString();
            l.raw = name + QLatin1Char('=') + value;
            l.valueFrom = name.size() + 1;
            return;
        }
    }
    // A new key goes after the section's last non-blank line.
    std::size_t at = s->lines.size();
    while (at > 1 && QStringView(s->lines[at - 1].raw).trimmed().isEmpty())
        --at;
    const QString k = key.toString();
    s->lines.insert(s->lines.begin() + std::ptrdiff_t(at), Line{k + QLatin1Char('=') + value, k.toLower(), k.size() + 1});
}

void IniDocument::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniDocument::writeBool(QStringView section, QStringView key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniDocument::writeFloat(QStringView section, QStringView key, double value)
{
    writeString(section, key, formatGeneral(value));
}

void IniDocument::eraseSection(QStringView section)
{
    const QString k = section.toString().toLower();
    for (std::size_t i = sections_.size(); i-- > 1;)
        if (sections_[i].name.toLower() == k)
            sections_.erase(sections_.begin() + std::ptrdiff_t(i));
    reindex();
}

void IniDocument::deleteKey(QStringView section, QStringView key)
{
    if (Section* s = find(section))
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
            if (!it->key.isEmpty() && QStringView(it->key).compare(key, Qt::CaseInsensitive) == 0) {
                s->lines.erase(it);
                return;
            }
}

// ---------------------------------------------------------------- files

bool writeFileAtomically(const QString& path, QByteArrayView bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // One temporary name per process, so two programs saving the same file
    // at the same instant never write into each other's copy.
    const QByteArray temp = target + '.' + QByteArray::number(qint64(::getpid())) + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else {
            p += n;
            left -= n;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

IniFile::IniFile(QString path)
    : path_(std::move(path))
{
}

IniDocument IniFile::load() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return IniDocument::parse(QByteArrayView());
    return IniDocument::parse(f.readAll());
}

void IniFile::save(const IniDocument& doc) const
{
    if (!writeFileAtomically(path_, doc.serialize()))
        throw IniWriteError(path_);
}

QString IniFile::readString(QStringView s, QStringView k, const QString& def) const { return load().readString(s, k, def); }
int IniFile::readInteger(QStringView s, QStringView k, int def) const { return load().readInteger(s, k, def); }
bool IniFile::readBool(QStringView s, QStringView k, bool def) const { return load().readBool(s, k, def); }
double IniFile::readFloat(QStringView s, QStringView k, double def) const { return load().readFloat(s, k, def); }

void IniFile::writeString(QStringView s, QStringView k, const QString& v) const
{
    update([&](IniDocument& d) { d.writeString(s, k, v); });
}
void IniFile::writeInteger(QStringView s, QStringView k, int v) const
{
    update([&](IniDocument& d) { d.writeInteger(s, k, v); });
}
void IniFile::writeBool(QStringView s, QStringView k, bool v) const
{
    update([&](IniDocument& d) { d.writeBool(s, k, v); });
}
void IniFile::writeFloat(QStringView s, QStringView k, double v) const
{
    update([&](IniDocument& d) { d.writeFloat(s, k, v); });
}

} // namespace kv
