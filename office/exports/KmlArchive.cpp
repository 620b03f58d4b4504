#include "office/exports/KmlArchive.h"

#include "office/exports/ZipArchive.h"

#include "common/wire/UploadWire.h"

#include <QFile>

#include <stdexcept>

namespace kv::office {

QByteArray kmlArchive(const std::vector<ExportField>& fields)
{
    ZipArchive zip;
    for (const ExportField& f : fields) {
        // The folder is made of numbers only; the file name was checked to
        // be a plain name when it came, and is made so again here.
        const QString folder = fields.size() == 1 ? QString() : QStringLiteral("field-%1/").arg(f.info.head.id);
        for (const ExportDocument& d : f.documents) {
            if (wire::documentKindOfName(d.file.fileName) != wire::DocumentKind::Kml)
                continue;
            QFile file(d.path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("the file store has lost " + d.file.fileName.toStdString());
            QString name = d.file.fileName;
            name.replace(u'/', u'_').replace(u'\\', u'_');
            zip.add(folder + name, file.readAll());
        }
    }
    return zip.finish();
}

} // namespace kv::office
