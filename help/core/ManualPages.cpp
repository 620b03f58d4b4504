/*
 * Finds and decodes the manual's page images: manualPagePath maps a page number to its file under
 * the installation folder, and loadManualPages tries the numbers in ascending order, so the pages
 * come out sorted by number.
 */
#include "ManualPages.h"

#include "common/InstallPath.h"

#include <QFileInfo>

namespace kv::help {

QString manualPagePath(const QString& installDir, int number)
{
    return installPath(installDir, QStringLiteral("\\_imgs\\Manual\\_scr\\%1.png").arg(number));
}

ManualPages loadManualPages(const QString& installDir)
{
    ManualPages result;
    for (int n = 0; n <= kLastPageNumber; ++n) {
        const QString path = manualPagePath(installDir, n);
        // isFile also rejects a folder that carries a page's name.
        if (!QFileInfo(path).isFile())
            continue;
        QImage image;
        if (!image.load(path, "PNG")) {
            result.error = QStringLiteral("Не удается прочитать страницу руководства %1").arg(path);
            break;
        }
        result.pages.push_back({n, std::move(image)});
    }
    return result;
}

} // namespace kv::help
