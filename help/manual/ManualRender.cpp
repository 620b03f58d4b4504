// Renders the operator's manual pages (Markdown, one file per page named
// <n>.md) to the PNG pages the help program shows: <out>/<n>.png.
// Usage: kvManualRender <out dir> <page.md>...
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cstdio>

namespace {

constexpr int kPageWidth = 800;   // px; fits the help window of a 1024 px panel
// Short pages are stretched to this height, so every picture is at least this tall.
constexpr int kMinPageHeight = 560;
constexpr int kPadding = 28;      // px of paper around the text

const QColor kHeading(0, 64, 128);
const QColor kKeyBack(222, 226, 232);
const QColor kHeaderBack(214, 228, 240);

// Markdown gives plain formats; dress them: headings in blue with room
// above, key names as bold key caps, tables ruled and full width.
void dress(QTextDocument& doc)
{
    // Walks every block once. Headings get blue text, with no top margin at level 1 and 18 px at
    // deeper levels, while plain paragraphs outside lists and tables get 10 px below.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level > 0) {
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            bf.setTopMargin(level == 1 ? 0 : 18);
            bf.setBottomMargin(8);
            c.setBlockFormat(bf);
            c.select(QTextCursor::BlockUnderCursor);
            QTextCharFormat cf;
            cf.setForeground(kHeading);
            c.mergeCharFormat(cf);
        } else if (!b.textList() && !QTextCursor(b).currentTable()) {
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            bf.setBottomMargin(10);
            c.setBlockFormat(bf);
        }
        // Fixed-pitch fragments, which is how the Markdown reader marks code spans, become bold 19
        // px key caps on a grey background. Each fragment's range is selected through a separate
        // cursor on the document.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().fontFixedPitch())
                continue;
            QTextCursor c(&doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            QTextCharFormat cf;
            cf.setFontFamilies({QStringLiteral("Liberation Mono")});
            cf.setProperty(QTextFormat::FontPixelSize, 19);
            cf.setFontWeight(QFont::Bold);
            cf.setBackground(kKeyBack);
            c.mergeCharFormat(cf);
        }
    }
    // Only tables that are direct children of the root frame are styled; a table nested inside
    // another keeps the formats Markdown gave it.
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat tf = table->format();
        tf.setCellPadding(5);
        tf.setCellSpacing(0);
        tf.setBorder(1);
        tf.setBorderBrush(QColor(150, 160, 170));
        tf.setBorderCollapse(true);
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        tf.setTopMargin(6);
        tf.setBottomMargin(6);
        table->setFormat(tf);
        // Row 0 is the Markdown table's header row, and its cells get a light blue background.
        for (int col = 0; col < table->columns(); ++col) {
            QTextTableCell cell = table->cellAt(0, col);
            QTextCharFormat cf = cell.format();
            cf.setBackground(kHeaderBack);
            cell.setFormat(cf);
        }
    }
}

bool renderPage(const QString& source, const QString& target, int number)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(source));
        return false;
    }
    QTextDocument doc;
    // The default font is set before setMarkdown so the parsed text inherits it. The margin is 0
    // because the padding comes from translating the painter.
    QFont body(QStringLiteral("Liberation Sans"));
    body.setPixelSize(19);
    doc.setDefaultFont(body);
    doc.setDocumentMargin(0);
    doc.setMarkdown(QString::fromUtf8(in.readAll()));
    dress(doc);
    // The layout width is fixed only after dress, so the height read next reflects the final
    // margins and fonts.
    doc.setTextWidth(kPageWidth - 2 * kPadding);

    const int textHeight = int(doc.size().height());
    // 30 px are kept below the text for the page number. Example: 700 px of text gives 700 + 56 +
    // 30 = 786 px, while 300 px of text gives 386, raised to 560.
    const int height = std::max(kMinPageHeight, textHeight + 2 * kPadding + 30);
    QImage page(kPageWidth, height, QImage::Format_RGB32);
    page.fill(QColor(250, 248, 240));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(QColor(0, 128, 192), 3));
    // The 3 px pen is centred on the path, so the 1.5 px inset puts the border's outer edge on the
    // image's edge.
    p.drawRect(QRectF(1.5, 1.5, kPageWidth - 3, height - 3));
    p.translate(kPadding, kPadding);
    doc.drawContents(&p);
    p.resetTransform();
    QFont foot(QStringLiteral("Liberation Sans"));
    foot.setPixelSize(14);
    p.setFont(foot);
    p.setPen(QColor(90, 90, 90));
    // The footer counts from 1, so file 0.png shows page 1.
    p.drawText(QRect(0, height - 30, kPageWidth - kPadding, 22), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("стр. %1").arg(number + 1));
    // Painting ends before saving, so the painter no longer holds the image.
    p.end();
    if (!page.save(target, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kvManualRender <out dir> <page.md>...\n");
        return 2;
    }
    const QString outDir = args[1];
    QDir().mkpath(outDir);
    for (int i = 2; i < args.size(); ++i) {
        bool ok = false;
        // completeBaseName drops only the last suffix, so 12.md gives 12, while 12.old.md gives
        // 12.old and is refused.
        const int number = QFileInfo(args[i]).completeBaseName().toInt(&ok);
        if (!ok || number < 0 || number > 99) {
            std::fprintf(stderr, "%s: page files are named 0.md to 99.md\n", qPrintable(args[i]));
            return 2;
        }
        // Pages are rendered in argument order, and the first failure ends the run with code 1,
        // keeping the files already written.
        if (!renderPage(args[i], QDir(outDir).filePath(QStringLiteral("%1.png").arg(number)), number))
            return 1;
    }
    return 0;
}
