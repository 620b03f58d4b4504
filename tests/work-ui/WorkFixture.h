#pragma once
// The field-work program in a test: a fresh installation folder as the
// current directory, the fake platform (no real waits, a clock that moves
// only when told) and the program's three windows, driven through their
// handlers instead of their timers.
#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include "common/Cp1251.h"
#include "work/ui/ImageBox.h"
#include "work/ui/TFGPS.h"
#include "work/ui/TFormSplash.h"
#include "work/ui/TFormWork.h"
#include "work/ui/WorkProgram.h"

#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace kv::work::test {

struct WorkFixture {
    kv::test::FakePlatform fake;
    kv::test::TempInstall dir;
    std::unique_ptr<WorkProgram> program;

    ~WorkFixture() { program.reset(); }

    // Settings.ini as text (written in Windows-1251).
    void settings(const QString& text) const { dir.write(QStringLiteral("Settings.ini"), toCp1251(text)); }
    QString readCp1251(const QString& rel) const { return fromCp1251(dir.read(rel)); }

    WorkProgram& create(QSize screen = QSize(1024, 768))
    {
        program = std::make_unique<WorkProgram>(screen);
        return *program;
    }
    TFormSplash& splash() { return *program->splash; }
    TFormWork& work() { return *program->work; }
    TFGPS& gps() { return *program->gps; }

    // Timer1's ticks up to and including the last start-up stage.
    void startUp()
    {
        for (int i = 0; i < TFormSplash::kStartStages; ++i)
            splash().Timer1Timer();
    }
};

} // namespace kv::work::test
