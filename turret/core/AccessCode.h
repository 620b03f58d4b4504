#pragma once
// The access-code screen's entry: digits keyed in so far and the stars the
// field shows. Nothing ever clears a wrong entry while the program runs, so
// a mistyped code keeps the control screen locked until a restart.
#include <QString>

namespace kv::turret {

class AccessCodeEntry {
public:
    explicit AccessCodeEntry(QString code);

    // The screen was shown: the digits keyed in are dropped, the stars stay.
    void restart() { keyed_.clear(); }
    // A digit key: one more star and one more digit.
    void key(QChar digit);
    // "->": whether the digits keyed in are the access code, compared as text.
    bool accepted() const { return keyed_ == code_; }

    QString field() const { return field_; }

private:
    QString code_;
    QString keyed_;
    QString field_ = QStringLiteral(" ");
};

} // namespace kv::turret
