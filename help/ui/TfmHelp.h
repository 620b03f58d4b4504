#pragma once
// The help window: the manual's pages, the about text and the start of the
// synchronisation program. Keys: Esc closes, 2 and 3 scroll, 6 starts kvSync
// and closes, 1 shows or hides the about text.
#include "help/core/HelpSettings.h"

#include <QLabel>
#include <QString>
#include <QWidget>
#include <vector>

namespace kv::help {

class PageView;

class TfmHelp : public QWidget {
public:
    // installDir holds Settings.ini and _imgs; screen is the display size (px).
    TfmHelp(const QString& installDir, QSize screen, QWidget* parent = nullptr);

    PageView* pageView() const { return pView_; }
    bool aboutShown() const { return !aboutLabels_.empty(); }
    const std::vector<QLabel*>& aboutLabels() const { return aboutLabels_; }
    const HelpSettings& settings() const { return settings_; }

    void showAbout();
    void hideAbout();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
    void buildPages();

    QString installDir_;
    HelpSettings settings_;
    QLabel* lFon_;
    PageView* pView_;
    QLabel* lVersion_;
    std::vector<QLabel*> aboutLabels_;
    bool pagesBuilt_ = false;
};

} // namespace kv::help
