#pragma once
// Writes refused while recording (a full disk, a read-only folder, a field
// folder gone). Nothing of that is worth stopping the field for: the error
// goes to the status bar on every fix that meets it, to the log once per
// spell of failures, and the next fix simply writes again. A message box
// would wait for an operator who is driving, and the recording with it.
#include <QString>

namespace kv::work {

class WorkUi;

class WriteErrors {
public:
    explicit WriteErrors(WorkUi& ui)
        : ui_(ui)
    {
    }

    // The write of the file at path was refused with errno `error`: the
    // status bar shows it; the first failure of a spell is logged (one try,
    // so a log on the same full disk costs one attempt, not one per fix).
    void failed(const QString& path, int error);
    // A fix whose track record was refused: lost for the field. Counted for
    // the line that ends the spell.
    void fixLost() { ++lostFixes_; }
    // Everything a fix or a redraw wrote went through: the spell is over
    // (logged once, with the fixes it lost and how long it lasted), and a
    // later failure starts a new one.
    void succeeded();

    // Whether the latest writes were refused.
    bool failing() const { return failing_; }
    // Failures so far, so a caller can tell whether a step of its own failed.
    int failures() const { return failures_; }
    // The status bar text of the latest failure.
    const QString& statusText() const { return status_; }

    // The status bar text for an errno: one line, the cause when it is one
    // the operator can act on.
    static QString statusFor(int error);

private:
    WorkUi& ui_;
    bool failing_ = false;
    int failures_ = 0;
    int lostFixes_ = 0;       // in the current spell
    qint64 spellStart_ = 0;   // tick of its first failure, ms
    QString status_;
};

} // namespace kv::work
