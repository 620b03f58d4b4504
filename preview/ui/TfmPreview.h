#pragma once
// The track preview's screen: the current field's coverage map, heading-up
// around the replayed point as the field-work program draws it, the
// replayed point's date, time, speed, path and area in info tiles, and
// large buttons for the replay. Thin: the field and the replay clock live in
// PreviewField and Replay.
#include "preview/core/PreviewField.h"
#include "preview/core/Replay.h"
#include "work/map/CoverageMap.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>

class QLabel;
class QPushButton;
class QTimer;

namespace kv::work {
class ImageBox;
}

namespace kv::preview {

class TfmPreview : public QWidget {
public:
    static constexpr int kTickMs = 50; // tReplay: replay step and redraw

    // installDir: the installation folder (the current directory in the program).
    explicit TfmPreview(const QString& installDir, QWidget* parent = nullptr);

    // Reads the field and draws its first point. False when there is nothing to replay.
    bool LoadField();

    // Key-down handling by Windows key code (also the buttons' way in).
    void FormKeyDown(int vk);

    const PreviewField& field() const { return field_; }
    const Replay& replay() const { return replay_; }
    // What the tiles show now.
    const PointReadout& shown() const { return shown_; }
    double zoom() const { return zoom_; }
    bool dayMode() const { return map_.DayMode; }
    QString stateText() const;

    // tReplay's handler, public so tests step the replay without waiting.
    void tReplayTimer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void layoutControls();
    void TogglePlay();
    void SwitchPalette();
    void ShowPoint();
    void DrawMap();
    void DrawTiles();
    void ShowState();

    QString installDir_;
    PreviewSettings settings_;
    PreviewField field_;
    Replay replay_;
    work::CoverageMap map_;
    double zoom_ = 4.0;
    bool loaded_ = false;
    QString message_;
    PointReadout shown_;
    QImage bPanel;

    work::ImageBox* Map = nullptr;
    std::array<work::ImageBox*, 5> Tiles{};
    QLabel* lState = nullptr;
    QPushButton* bPlay = nullptr;
    QPushButton* bSlower = nullptr;
    QPushButton* bFaster = nullptr;
    QPushButton* bZoomIn = nullptr;
    QPushButton* bZoomOut = nullptr;
    QPushButton* bRestart = nullptr;
    QPushButton* bDayNight = nullptr;
    QPushButton* bExit = nullptr;
    QTimer* tReplay = nullptr;
};

} // namespace kv::preview
