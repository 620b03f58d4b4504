// Shutdown: the exit command, the strip of Timer2, the windows closing on
// the tenth tick and what the work form's close leaves.
#include "WorkFixture.h"

#include "common/SignalExit.h"
#include "work/ui/WorkCommands.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QKeyEvent>
#include <csignal>

using namespace kv::work;
using kv::work::test::WorkFixture;

TEST(WorkShutdown, ExitKeyRunsTheStripAndClosesOnTheTenthTick)
{
    WorkFixture f;
    f.create();
    bool ended = false;
    f.splash().onProgramEnd = [&] { ended = true; };
    f.startUp();
    f.work().RunPendingCommand();
    f.work().FormKeyDown(54); // spraying on, so Spray=1 stands in the registry
    f.work().RunPendingCommand();
    ASSERT_TRUE(f.readCp1251("_base/base.ini").contains(QStringLiteral("Spray=1")));

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&f.work(), &esc);
    EXPECT_TRUE(f.work().isVisible()) << "nothing happens before the command tick";
    f.work().RunPendingCommand();

    EXPECT_FALSE(f.work().tAction->isActive());
    EXPECT_FALSE(f.work().isVisible());
    EXPECT_TRUE(f.splash().isVisible());
    EXPECT_TRUE(f.splash().Timer2->isActive());
    EXPECT_EQ(f.splash().StageCounter, 0);
    EXPECT_EQ(f.splash().shape2Width(), 0);
    EXPECT_TRUE(f.readCp1251("logFile.txt").contains(QStringLiteral(",\"Завершение программы обработки\";")));

    for (int tick = 1; tick <= 9; ++tick) {
        f.splash().Timer2Timer();
        EXPECT_EQ(f.splash().shape2Width(), 20 * tick);
        EXPECT_EQ(f.splash().status(), QStringLiteral("Завершение работы..."));
        EXPECT_FALSE(f.work().closed()) << tick;
        EXPECT_FALSE(ended);
    }
    f.splash().Timer2Timer();
    EXPECT_EQ(f.splash().shape2Width(), 200);
    EXPECT_FALSE(f.splash().Timer2->isActive());
    EXPECT_TRUE(f.work().closed());
    EXPECT_FALSE(f.splash().isVisible());
    EXPECT_TRUE(ended);
    EXPECT_EQ(f.splash().status(), QStringLiteral("Закрываем форму Splash..."));

    // The close: Spray 0, timers off, everything released.
    EXPECT_TRUE(f.readCp1251("_base/base.ini").contains(QStringLiteral("Spray=0")));
    EXPECT_TRUE(f.work().work.aView.empty());
    EXPECT_EQ(f.work().work.aGBASE.length(), 0u);
    EXPECT_FALSE(f.work().map.hasBuffer());
    EXPECT_TRUE(f.work().bPanel.isNull());
    EXPECT_TRUE(f.fake.errors.empty());

    // Start line then end line, in order.
    const QString log = f.readCp1251("logFile.txt");
    EXPECT_LT(log.indexOf(QStringLiteral("Включение программы обработки")),
              log.indexOf(QStringLiteral("Завершение программы обработки")));
}

TEST(WorkShutdown, CloseReportsAFailedReleaseAndGoesOn)
{
    struct FailingPois : WorkFeatures {
        void ReleasePois() override { throw std::runtime_error("boom"); }
    } features;
    WorkFixture f;
    f.create();
    f.work().setFeatures(&features);
    f.startUp();
    f.work().FormClose();
    EXPECT_EQ(f.fake.errors, (std::vector<QString>{QStringLiteral("SetLength(aPOI, 0)")}));
    EXPECT_EQ(f.work().work.aGBASE.length(), 0u) << "the steps after it still ran";
    EXPECT_FALSE(f.work().map.hasBuffer());
    // A second close (the window system's) does nothing more.
    f.work().FormClose();
    EXPECT_EQ(f.fake.errors.size(), 1u);
    f.work().setFeatures(nullptr);
}

TEST(WorkShutdown, TerminationSignalQueuesTheExitCommand)
{
    WorkFixture f;
    f.create();
    f.startUp();
    f.work().RunPendingCommand();
    kv::installSignalExit([&f] { f.work().commands.queue(command::Exit); });
    ASSERT_EQ(::raise(SIGTERM), 0);
    // The handler only writes a byte; the event loop runs the rest.
    for (int i = 0; i < 50 && f.work().commands.empty() && !f.splash().Timer2->isActive(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The exit waits in the queue, or the screen's own action timer already
    // ran it within the same round of events (a busy machine's timing).
    if (f.work().commands.PendingCommand == command::Exit)
        f.work().RunPendingCommand();
    EXPECT_TRUE(f.work().commands.empty());
    EXPECT_TRUE(f.splash().Timer2->isActive()) << "the shutdown strip runs";
}

TEST(WorkShutdown, TerminationSignalClosesAnOpenErrorBoxAndExits)
{
    // The platform's own error box (modal) is open and nobody is at the
    // screen: the termination signal closes it and the exit command runs.
    WorkFixture f;
    f.create();
    f.startUp();
    f.work().RunPendingCommand();
    kv::installSignalExit([&f] { f.program->ExitCommand(); });
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    bool stuck = false;
    QTimer guard; // only a broken exit waits this long
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stuck = true;
        WorkProgram::CloseModalWidgets();
    });
    guard.start(5000);
    kv::Platform().reportError(QStringLiteral("Unable to write to _base/base.ini"));
    guard.stop();
    EXPECT_FALSE(stuck) << "the box waited for someone to close it";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The exit waits in the queue, or the screen's own action timer already
    // ran it while the box's loop was closing (a busy machine's timing).
    if (f.work().commands.PendingCommand == command::Exit)
        f.work().RunPendingCommand();
    EXPECT_TRUE(f.work().commands.empty());
    EXPECT_TRUE(f.splash().Timer2->isActive()) << "the shutdown strip runs";
}

TEST(WorkShutdown, CloseModalWidgetsClosesNestedBoxes)
{
    int returned = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { EXPECT_EQ(WorkProgram::CloseModalWidgets(), 2); });
        QMessageBox inner(QMessageBox::Critical, QStringLiteral("kvWork"), QStringLiteral("inner"));
        inner.exec();
        ++returned;
    });
    QMessageBox outer(QMessageBox::Critical, QStringLiteral("kvWork"), QStringLiteral("outer"));
    outer.exec();
    ++returned;
    EXPECT_EQ(returned, 2);
    EXPECT_EQ(WorkProgram::CloseModalWidgets(), 0);
}

TEST(WorkShutdown, ExitQueuedDuringStartUpStopsBeforeTheReaderAndTheScreen)
{
    WorkFixture f;
    f.settings(QStringLiteral("[CommPort]\r\nPort=/dev/null-no-such-port\r\nBaudRate=9600\r\n"));
    f.create();
    for (int i = 0; i < TFormSplash::kStartStages - 1; ++i)
        f.splash().Timer1Timer();
    f.work().commands.queue(command::Exit); // a signal during the stages
    f.splash().Timer1Timer();               // the last stage runs the command at once
    EXPECT_TRUE(f.splash().Timer2->isActive());
    EXPECT_TRUE(f.splash().isVisible());
    EXPECT_FALSE(f.work().isVisible());
    EXPECT_TRUE(f.fake.waits.empty()) << "the receiver was not looked for";
    EXPECT_FALSE(f.work().pError->isVisible());
    for (int i = 0; i < TFormSplash::kStopStages; ++i)
        f.splash().Timer2Timer();
    EXPECT_TRUE(f.work().closed());
}

TEST(WorkShutdown, ProgramEndedWithoutTheStagesStillClosesTheField)
{
    WorkFixture f;
    f.create();
    f.startUp();
    f.work().RunPendingCommand();
    f.work().FormKeyDown(54);
    f.work().RunPendingCommand();
    ASSERT_TRUE(f.readCp1251("_base/base.ini").contains(QStringLiteral("Spray=1")));
    f.program.reset();
    EXPECT_TRUE(f.readCp1251("_base/base.ini").contains(QStringLiteral("Spray=0")));
}
