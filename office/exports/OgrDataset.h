#pragma once
// A vector dataset that OGR writes into memory (GDAL's in-memory file
// system), read back as bytes once it is closed: the shapefile and the
// GeoJSON are written by GDAL's own drivers, not by hand.
#include <QByteArray>
#include <QString>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <vector>

namespace kv::office {

class OgrDataset {
public:
    // driver: "ESRI Shapefile", "GeoJSON"; name: the file (or the folder of a
    // shapefile's files). Throws std::runtime_error.
    OgrDataset(const char* driver, const QString& name);
    ~OgrDataset(); // drops its files

    // A layer in WGS 84 longitude, latitude.
    OGRLayer* layer(const char* name, OGRwkbGeometryType type, const std::vector<OGRFieldDefn*>& fields,
                    const std::vector<const char*>& options = {});
    // Writes the feature or throws.
    static void write(OGRLayer* layer, OGRFeature& feature);

    // Closes the dataset; then the bytes of the files it wrote, by name.
    void close();
    // The names of its files in the in-memory folder (after close).
    std::vector<QString> files() const;
    QByteArray bytes(const QString& name) const;
    QString path() const { return path_; }

private:
    QString folder_, path_;
    GDALDataset* dataset_ = nullptr;
};

} // namespace kv::office
