#pragma once
// The units the office accepts (--units FILE): one unit per line, its two
// identification strings separated by blanks or a tab ("KV 0042"); blank
// lines and lines starting with "#" are ignored; the file is UTF-8. Without
// a list every unit is accepted.
#include <QString>

#include <optional>
#include <set>
#include <utility>

namespace kv::office {

class UnitList {
public:
    UnitList() = default; // accepts every unit
    // Throws std::runtime_error when the file cannot be read or a line is not
    // two strings.
    static UnitList load(const QString& path);

    bool restricted() const { return restricted_; }
    bool accepts(const QString& val, const QString& num) const;
    // A file a unit sends is named val_num_...: true when some accepted unit
    // could have sent it.
    bool acceptsFileName(const QString& fileName) const;

private:
    bool restricted_ = false;
    std::set<std::pair<QString, QString>> units_;
};

} // namespace kv::office
