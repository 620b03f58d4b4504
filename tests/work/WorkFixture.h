#pragma once
// A field-work core in a fresh installation folder, with a fake clock and a
// recording screen, taken through the start-up stages that need no port.
#include "RecordingUi.h"

#include "tests/support/FakePlatform.h"
#include "tests/support/TempDir.h"
#include "work/core/FieldWork.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv::work::test {

class WorkFixture : public ::testing::Test {
protected:
    // Settings.ini text before the stages run; override in a test's SetUp.
    void start(const QByteArray& settings = QByteArray())
    {
        if (!settings.isEmpty())
            install.write(QStringLiteral("Settings.ini"), settings);
        work = std::make_unique<FieldWork>(ui, install.path());
        work->CreateWorkForm();
        work->LoadSaves();
        work->ReadGnssSettings();
        work->PrepareInterface();
        work->LoadTrack();
    }

    FieldWork& w() { return *work; }
    TView& v(int i) { return work->aView[i]; }

    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    RecordingUi ui;
    std::unique_ptr<FieldWork> work;
};

} // namespace kv::work::test
