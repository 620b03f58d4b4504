/*
 * Stands in for the screen: each output call stores its argument in its own field and, for most
 * calls, adds a tagged line to the shared events list. A test can therefore check both the latest
 * values and the order of calls across status, splash, map, tiles, messages and log. The label,
 * timer and progress calls leave events alone.
 */
#pragma once
// A WorkUi for tests: keeps every call in order, so a test can ask what was
// shown and in which sequence.
#include "work/core/WorkUi.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace kv::work::test {

class RecordingUi : public WorkUi {
public:
    void ShowStatus(const QString& text) override
    {
        statuses << text;
        // Each entry is a prefix naming the call, then a colon, then its text. For example, status
        // "X" is stored as "status:X".
        events << QStringLiteral("status:") + text;
        statusVisible = true;
    }
    void HideStatus() override
    {
        events << QStringLiteral("hide");
        statusVisible = false;
    }
    void SplashStatus(const QString& text) override
    {
        splash << text;
        events << QStringLiteral("splash:") + text;
    }
    void SplashStatusColour(const QColor& colour) override
    {
        splashColour = colour;
        events << QStringLiteral("colour:") + colour.name();
    }
    void DebugLabel(int number, const QString& text) override
    {
        labels[number] = text;
        // Runs after the label is stored, so the hook can already read it from labels.
        if (onLabel)
            onLabel(number, text);
    }
    void SetReadTimer(bool enabled) override { timer = enabled; }
    void DrawMap() override
    {
        ++maps;
        events << QStringLiteral("map");
    }
    void DrawInfoTiles() override
    {
        ++tiles;
        events << QStringLiteral("tiles");
    }
    void ShowMessage(const QString& text) override
    {
        messages << text;
        events << QStringLiteral("message:") + text;
    }
    bool LogLine(const QString& text) override
    {
        logLines << text;
        events << QStringLiteral("log:") + text;
        // A test sets logWritable to false to make every log write report failure.
        return logWritable;
    }
    void ShowTrackProgress(bool visible) override { progressShown = visible; }
    void TrackProgress(qint64 done, qint64 total) override
    {
        ++progressCalls;
        lastDone = done;
        lastTotal = total;
    }

    // One entry per recorded call, in call order, across all tagged calls.
    QStringList events;
    QStringList statuses;
    QStringList splash;
    QStringList messages;
    QStringList logLines;
    bool logWritable = true;
    QColor splashColour;
    // Keeps only the latest text per label number.
    std::map<int, QString> labels;
    std::function<void(int, const QString&)> onLabel;
    bool statusVisible = false;
    bool timer = false;
    int maps = 0;
    int tiles = 0;
    bool progressShown = false;
    int progressCalls = 0;
    // Stays at -1 until TrackProgress is first called.
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
};

} // namespace kv::work::test
