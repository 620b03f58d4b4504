/*
 * Wraps a GDAL dataset created on GDAL's in-memory file system. The constructor makes the folder
 * and the dataset, layer and write add content, close flushes it, and files and bytes read what
 * the driver left in memory. The object owns the in-memory folder and removes it on destruction,
 * so bytes must be copied out before that.
 */
#include "office/exports/OgrDataset.h"

#include "office/exports/ZipArchive.h"

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <ogr_spatialref.h>

#include <mutex>
#include <stdexcept>

namespace kv::office {

OgrDataset::OgrDataset(const char* driverName, const QString& name)
{
    static std::once_flag registered;
    // Registration is global to the process; call_once keeps concurrent first exports from
    // registering twice.
    std::call_once(registered, [] { GDALAllRegister(); });
    path_ = memoryPath(name);
    // folder_ is the path up to its last slash; it is created before the dataset so the driver can
    // write into it, and the destructor removes it.
    folder_ = path_.left(path_.lastIndexOf(u'/'));
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    if (!driver)
        throw std::runtime_error(std::string("GDAL has no driver ") + driverName);
    VSIMkdirRecursive(folder_.toUtf8().constData(), 0755);
    // Zero sizes and GDT_Unknown: a vector dataset has no raster bands.
    dataset_ = driver->Create(path_.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!dataset_)
        throw std::runtime_error(std::string("cannot make a dataset: ") + CPLGetLastErrorMsg());
}

OgrDataset::~OgrDataset()
{
    if (dataset_)
        GDALClose(dataset_);
    VSIRmdirRecursive(folder_.toUtf8().constData());
}

OGRLayer* OgrDataset::layer(const char* name, OGRwkbGeometryType type, const std::vector<OGRFieldDefn*>& fields,
                            const std::vector<const char*>& options)
{
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // Traditional GIS order makes the layer read x as longitude and y as latitude, as callers add
    // their points.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    CPLStringList list;
    for (const char* o : options)
        list.AddString(o);
    OGRLayer* l = dataset_->CreateLayer(name, &wgs84, type, list.List());
    if (!l)
        throw std::runtime_error(std::string("cannot make the layer ") + name + ": " + CPLGetLastErrorMsg());
    for (OGRFieldDefn* f : fields)
        if (l->CreateField(f) != OGRERR_NONE)
            throw std::runtime_error(std::string("cannot make the attribute ") + f->GetNameRef() + ": " + CPLGetLastErrorMsg());
    return l;
}

void OgrDataset::write(OGRLayer* layer, OGRFeature& feature)
{
    if (layer->CreateFeature(&feature) != OGRERR_NONE)
        throw std::runtime_error(std::string("cannot write a feature: ") + CPLGetLastErrorMsg());
}

void OgrDataset::close()
{
    if (!dataset_)
        return;
    // GDAL of Debian 12 tells a failed close only through its error state.
    CPLErrorReset();
    GDALClose(dataset_);
    dataset_ = nullptr;
    if (CPLGetLastErrorType() >= CE_Failure)
        throw std::runtime_error(std::string("cannot finish the dataset: ") + CPLGetLastErrorMsg());
}

std::vector<QString> OgrDataset::files() const
{
    std::vector<QString> out;
    char** names = VSIReadDir(path_.toUtf8().constData());
    // VSIReadDir gives null when the path is not a folder, so the dataset is the one file named at
    // the path's end.
    if (!names) // a single file, not a folder
        return {path_.mid(path_.lastIndexOf(u'/') + 1)};
    for (char** n = names; *n; ++n)
        if (QByteArrayView(*n) != "." && QByteArrayView(*n) != "..")
            out.push_back(QString::fromUtf8(*n));
    CSLDestroy(names);
    return out;
}

QByteArray OgrDataset::bytes(const QString& name) const
{
    // A single-file dataset such as the GeoJSON matches when the path already ends with name;
    // otherwise name is a file inside the dataset's folder.
    const QString file = path_.endsWith(name) ? path_ : path_ + u'/' + name;
    vsi_l_offset length = 0;
    // FALSE leaves the buffer with the memory file; the QByteArray made from it is a copy, so the
    // result outlives the dataset.
    const GByte* data = VSIGetMemFileBuffer(file.toUtf8().constData(), &length, FALSE);
    if (!data)
        throw std::runtime_error("GDAL wrote no " + name.toStdString());
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
}

} // namespace kv::office
