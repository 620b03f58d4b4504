#pragma once
// The manual's page pictures: _imgs\Manual\_scr\<n>.png for n = 0..99 under
// the installation folder. Missing numbers are skipped; the first file that
// exists but cannot be decoded ends the list, keeping the pages before it.
#include <QImage>
#include <QString>
#include <vector>

namespace kv::help {

inline constexpr int kLastPageNumber = 99;

struct ManualPage {
    int number;
    QImage image;
};

struct ManualPages {
    std::vector<ManualPage> pages;
    QString error; // empty when every existing page was read
};

// The path of page n under installDir.
QString manualPagePath(const QString& installDir, int number);

ManualPages loadManualPages(const QString& installDir);

} // namespace kv::help
