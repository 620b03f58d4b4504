/*
 * Checks the log line format and the log file: logLine writes the date as day.month.year, the hour
 * without padding, the text in quotes, then ";" and CRLF. appendLogLine creates the file if
 * needed, appends one line per call, and returns 0 on success or nonzero on failure.
 */
#include "common/Cp1251.h"
#include "common/LogLine.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(LogLine, BytesOfOneLine)
{
    const QDateTime at(QDate(2026, 12, 11), QTime(9, 5, 7));
    EXPECT_EQ(kv::logLine(at, at, "Port COM4 4800"), QByteArray("11.12.2026,9:05:07,\"Port COM4 4800\";\r\n"));
    EXPECT_EQ(kv::logLine(at, at, ""), QByteArray("11.12.2026,9:05:07,\"\";\r\n"));
    // Quotes, semicolons and newlines inside the text go out as they are, with no escaping.
    EXPECT_EQ(kv::logLine(at, at, "say \"hi\";\nnext"), QByteArray("11.12.2026,9:05:07,\"say \"hi\";\nnext\";\r\n"));
}

TEST(LogLine, AppendsWindows1251LinesAndCreatesTheFile)
{
    kv::test::TempInstall dir;
    kv::test::FakePlatform fake;
    const QString path = kv::logFilePath();
    EXPECT_EQ(kv::appendLogLine(path, kv::toCp1251(u"Запуск программы")), 0);
    // One hour on the fake clock moves the second line's time from 9:05:07 to 10:05:07.
    fake.advance(3600 * 1000);
    EXPECT_EQ(kv::appendLogLine(path, "second"), 0);
    EXPECT_EQ(dir.read("logFile.txt"), kv::toCp1251(u"11.12.2026,9:05:07,\"Запуск программы\";\r\n")
                                           + QByteArray("11.12.2026,10:05:07,\"second\";\r\n"));
}

TEST(LogLine, FailureIsReportedAndLeavesNothing)
{
    kv::test::TempInstall dir;
    dir.write("file", "x");
    // A regular file stands where a folder is needed, so the append fails and that file keeps its
    // one byte.
    EXPECT_NE(kv::appendLogLine(dir.file("file/logFile.txt"), "lost"), 0);
    EXPECT_EQ(dir.read("file"), QByteArray("x"));
}
