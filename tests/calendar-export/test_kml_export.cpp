// The KML export: golden documents for a small track, the copies in _mail
// and the upload list, and how the export stops on bad tracks.
#include "ExportFixture.h"

#include "calendar/export/ExportText.h"
#include "calendar/export/KmlExport.h"
#include "calendar/core/PolygonArea.h"

#include <QDir>

#include <cmath>
#include <map>

using kv::calendar::KmlExport;
using kv::calendar::TFiles;

namespace {

// The fixture builds the exporter with the test gauge and an area callback. The callback logs each
// measurement number it is asked for and answers from areas, giving 0 for any number not set.
class KmlExportTest : public kv::test::ExportTest {
protected:
    KmlExportTest()
        : exporter(gauge, [this](int k) {
            // Calls are logged in order, so tests can check which measurements had an area
            // computed and that none was asked twice.
            areaCalls.push_back(k);
            return areas.count(k) ? areas[k] : 0.0;
        })
    {
    }
    // Writes the field's entry under number n with the given name, then copies the sample track
    // into that field's _base folder.
    void useFixture(int n, const QString& name)
    {
        writeField(n, name);
        install.write(QStringLiteral("_base/%1/GBASE.txt").arg(n), data(QStringLiteral("GBASE.txt")));
    }
    // Only files are listed, sorted by name, so expected lists compare in a fixed order.
    QStringList mailFiles() const
    {
        return QDir(install.file(QStringLiteral("_mail"))).entryList(QDir::Files, QDir::Name);
    }
    // This is the fixed opening of every document, with CRLF line ends. An empty document is this
    // head plus the closing tags.
    static QByteArray kmlHead()
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://earth.google.com/kml/2.2\">\r\n  <Document>\r\n";
    }

    std::map<int, double> areas;
    std::vector<int> areaCalls;
    // The exporter is declared after areas and areaCalls, so both are constructed before the
    // exporter that reaches them through its callback.
    KmlExport exporter;
};

TEST_F(KmlExportTest, GoldenDocumentsCopiesAndUploadList)
{
    // Val and Num form the first two parts of every mail file name, here KV_0042.
    writeSettings({QStringLiteral("[Install]"), QStringLiteral("Val=KV"), QStringLiteral("Num=0042")});
    useFixture(3, QStringLiteral("ПОЛЕ 2"));
    // Areas are given for measurements 1 and 2. The sample track tags no third, so no poligon_3 is
    // written.
    areas = {{1, 1234.99}, {2, 0.7}};

    ASSERT_TRUE(exporter.ExportKml());
    EXPECT_TRUE(fake.errors.empty());

    // Each document is compared byte for byte with its golden file.
    EXPECT_EQ(install.read(QStringLiteral("_base/3/lines.kml")), data(QStringLiteral("lines.kml")));
    EXPECT_EQ(install.read(QStringLiteral("_base/3/poligon_1.kml")), data(QStringLiteral("poligon_1.kml")));
    EXPECT_EQ(install.read(QStringLiteral("_base/3/poligon_2.kml")), data(QStringLiteral("poligon_2.kml")));
    EXPECT_FALSE(exists(QStringLiteral("_base/3/poligon_3.kml")));

    // Mail names join Val, Num, the field number and the transliterated name: KV, 0042, 3 and
    // POLE_2.
    const QString B = QStringLiteral("KV_0042_3_POLE_2");
    // The copies carry the mail prefix: .txt for the raw track, .kml for the lines and _k.kml for
    // measurement k.
    EXPECT_EQ(mailFiles(), (QStringList{B + ".kml", B + ".txt", B + "_1.kml", B + "_2.kml"}));
    EXPECT_EQ(install.read("_mail/" + B + ".txt"), data(QStringLiteral("GBASE.txt")));
    EXPECT_EQ(install.read("_mail/" + B + ".kml"), data(QStringLiteral("lines.kml")));
    EXPECT_EQ(install.read("_mail/" + B + "_1.kml"), data(QStringLiteral("poligon_1.kml")));
    EXPECT_EQ(install.read("_mail/" + B + "_2.kml"), data(QStringLiteral("poligon_2.kml")));

    // SQUARES holds the largest measurement number found in the track, 2 here.
    EXPECT_EQ(reg(QStringLiteral("3"), QStringLiteral("SQUARES")), QStringLiteral("2"));
    EXPECT_EQ(exporter.maxSquare(), 2);
    // Areas are asked once per measurement, in ascending order.
    EXPECT_EQ(areaCalls, (std::vector<int>{1, 2}));

    // The upload list holds the track first with type -1, then the lines document with type 0,
    // then one type-1 entry per measurement. Area texts are whole numbers, so 1234.99 gives "1234"
    // and 0.7 gives "0".
    const struct {
        QString file;
        int type;
        const char* fileType;
        const char* area;
    } want[] = {
        {B + ".txt", -1, "TXT", "0"},
        {B + ".kml", 0, "KML", "645"}, // Ploshad 0,0645 ha
        {B + "_1.kml", 1, "KML", "1234"},
        {B + "_2.kml", 1, "KML", "0"},
    };
    const auto& files = exporter.files();
    ASSERT_EQ(files.size(), std::size(want));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TFiles& e = files[i];
        EXPECT_EQ(e.file, want[i].file);
        // Paths are compared in canonical form, so a relative or linked install path still
        // matches.
        EXPECT_EQ(QFileInfo(e.path).canonicalFilePath(), QFileInfo(install.file("_mail/" + want[i].file)).canonicalFilePath());
        EXPECT_EQ(e.type, want[i].type);
        EXPECT_EQ(e.fileType, QLatin1String(want[i].fileType));
        EXPECT_EQ(e.area, QLatin1String(want[i].area)) << i;
        EXPECT_EQ(e.val, QStringLiteral("KV"));
        EXPECT_EQ(e.num, QStringLiteral("0042"));
        EXPECT_EQ(e.name, QStringLiteral("ПОЛЕ_2"));
        // Both times keep %20 in place of the blank between date and time.
        EXPECT_EQ(e.date_begin, QStringLiteral("11.12.2026%209:05:07"));
        EXPECT_EQ(e.date_end, QStringLiteral("11.12.2026%2010:15:00"));
    }

    // The panel: centred and shown for each pass, left on screen for the upload.
    EXPECT_TRUE(gauge.shown);
    EXPECT_EQ(gauge.hides, 0);
    // There are three passes, the lines and two polygons, and each centres the panel once.
    EXPECT_EQ(gauge.centres, 3);
    EXPECT_EQ(gauge.texts, (std::vector<QString>{QStringLiteral("Преобразование линий..."), QStringLiteral("Преобразование полигона 1..."),
                                                 QStringLiteral("Преобразование полигона 2...")}));
    EXPECT_EQ(gauge.ranges, (std::vector<qint64>{9, 9, 9})); // header and eight records, for each pass
    EXPECT_GE(gauge.events, 3 * 8);     // events run after every track line of every pass

    // A track that changed since the export is counted anew.
    install.write(QStringLiteral("_base/3/GBASE.txt"), data(QStringLiteral("GBASE.txt")) + "\r\n");
    exporter.WritePolygonKml(1);
    EXPECT_EQ(gauge.ranges.back(), 10);
    EXPECT_EQ(install.read(QStringLiteral("_base/3/poligon_1.kml")), data(QStringLiteral("poligon_1.kml")));
}

// Each name is written as field 5 in turn and the export rerun. File names take the
// transliteration, while the upload list keeps the Cyrillic name with underscores.
TEST_F(KmlExportTest, FieldNamesGiveTheLatinFileNames)
{
    const struct {
        const char* name;
        const char* latin;
    } cases[] = {{"ЖУК", "GUK"}, {"ЙОД 1", "OD_1"}, {"Поле", "POLE"}};
    for (const auto& c : cases) {
        useFixture(5, QString::fromUtf8(c.name));
        ASSERT_TRUE(exporter.ExportKml()) << c.name;
        const QString B = QStringLiteral("0_0_5_") + QLatin1String(c.latin); // no Settings.ini: both identifications "0"
        EXPECT_TRUE(exists("_mail/" + B + ".txt")) << c.name;
        EXPECT_TRUE(exists("_mail/" + B + ".kml")) << c.name;
        EXPECT_TRUE(exists("_mail/" + B + "_2.kml")) << c.name;
        // The transliterated name is also the lines placemark's name, and with the measurement
        // suffix it names each polygon.
        EXPECT_TRUE(install.read(QStringLiteral("_base/5/lines.kml")).contains("      <name>" + QByteArray(c.latin) + "</name>\r\n"));
        EXPECT_TRUE(install.read(QStringLiteral("_base/5/poligon_1.kml")).contains("        <name>" + QByteArray(c.latin) + "_1</name>\r\n"));
        EXPECT_EQ(exporter.files().front().name, kv::calendar::SpacesToUnderscores(QString::fromUtf8(c.name)));
    }
}

TEST_F(KmlExportTest, TrackWithoutRecordsGivesAnEmptyDocumentAndTwoEntries)
{
    // An empty Val falls back to "0" just like a missing one, so names start 0_7.
    writeSettings({QStringLiteral("[Install]"), QStringLiteral("Val="), QStringLiteral("Num=7")});
    // SQUARES=4 is set before the export, and the pass over a header-only track must overwrite it
    // with 0.
    writeField(0, QStringLiteral("Поле"), QStringLiteral("SQUARES=4"));
    install.write(QStringLiteral("_base/0/GBASE.txt"), header());

    ASSERT_TRUE(exporter.ExportKml());
    // With no records the document is only the head and the closing tags.
    EXPECT_EQ(install.read(QStringLiteral("_base/0/lines.kml")), kmlHead() + "  </Document>\r\n</kml>\r\n");
    EXPECT_EQ(reg(QStringLiteral("0"), QStringLiteral("SQUARES")), QStringLiteral("0"));
    // No measurement exists, so no area is asked and no polygon entry is added.
    EXPECT_TRUE(areaCalls.empty());
    ASSERT_EQ(exporter.files().size(), 2u);
    EXPECT_EQ(exporter.files()[0].file, QStringLiteral("0_7_0_POLE.txt")); // an empty Val counts as not configured
    EXPECT_EQ(exporter.files()[1].file, QStringLiteral("0_7_0_POLE.kml"));
    // The range counts the header line alone.
    EXPECT_EQ(gauge.ranges.front(), 1);
}

TEST_F(KmlExportTest, NoTrackDoesNothing)
{
    // The field exists but has no GBASE.txt. The export returns false with no error box, no panel,
    // no _mail folder and no SQUARES key.
    writeField(2, QStringLiteral("ПОЛЕ"));
    EXPECT_FALSE(exporter.ExportKml());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_TRUE(gauge.texts.empty());
    EXPECT_FALSE(gauge.shown);
    EXPECT_FALSE(exists(QStringLiteral("_mail")));
    EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("SQUARES")), QStringLiteral("<absent>"));
}

// The longitudes and latitudes of the ring of lines.kml's first strip.
std::vector<std::pair<double, double>> firstRing(const QByteArray& kml)
{
    std::vector<std::pair<double, double>> out;
    // Without a coordinates block the ring comes back empty, which the caller's size check then
    // reports.
    const qsizetype from = kml.indexOf("<coordinates>\r\n");
    if (from < 0)
        return out;
    // 15 is the length of "<coordinates>\r\n". The text up to the closing tag is trimmed and split
    // at blanks into longitude, latitude, altitude triples.
    const QByteArray ring = kml.mid(from + 15, kml.indexOf("</coordinates>") - from - 15).trimmed();
    for (const QByteArray& c : ring.split(' '))
        if (const QList<QByteArray> v = c.split(','); v.size() == 3)
            out.emplace_back(v[0].toDouble(), v[1].toDouble());
    return out;
}

TEST_F(KmlExportTest, AStraightFieldTakesItsScaleFromTheProjection)
{
    // Metres per degree on the WGS 84 ellipsoid at latitude 55.5: the strip
    // of an 18 m boom must be 18 m wide in the document.
    const double phi = 55.5 * M_PI / 180, a = 6378137, e2 = 0.0066943800;
    // These are the ellipsoid radii of curvature. The prime vertical a/w times cos(phi) gives
    // metres per degree of longitude, and the meridian a(1-e2)/w³ gives metres per degree of
    // latitude.
    const double w = std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    const double perDegreeLon = a * std::cos(phi) / w * M_PI / 180;
    const double perDegreeLat = a * (1 - e2) / (w * w * w) * M_PI / 180;

    // Each case lays four records in a straight line. In the third the easting stays fixed while
    // the longitude creeps, so the strip's width must follow the projection and not the raw
    // degrees.
    const struct {
        const char* what;
        QByteArray records;
        bool acrossLongitude; // the boom lies east-west (driving north)
    } cases[] = {
        {"north along a meridian",
         record("5530,0", "3700,1", "373000", "6152000") + record("5530,05", "3700,1", "373000", "6152093")
             + record("5530,1", "3700,1", "373000", "6152185") + record("5530,15", "3700,1", "373000", "6152278", "0"),
         true},
        {"east along a parallel",
         record("5530,0", "3700,0", "373000", "6152000", "1", "0", "100") + record("5530,0", "3700,1", "373105", "6152000", "1", "0", "100")
             + record("5530,0", "3700,2", "373210", "6152000", "1", "0", "100") + record("5530,0", "3700,3", "373315", "6152000", "0", "0", "100"),
         false},
        {"north along a grid line, the longitude creeping",
         record("5530,0", "3700,1", "373000", "6152000") + record("5530,05", "3700,1001", "373000", "6152093")
             + record("5530,1", "3700,1002", "373000", "6152185") + record("5530,15", "3700,1003", "373000", "6152278", "0"),
         true},
    };
    for (const auto& c : cases) {
        // The field is rewritten for every case, with Zone=39, so each run starts from the same
        // entry.
        writeField(1, QStringLiteral("ПОЛЕ"), QStringLiteral("Zone=39"));
        install.write(QStringLiteral("_base/1/GBASE.txt"), header() + c.records);
        fake.errors.clear();
        // The first error, if any, is streamed to explain a failed export.
        ASSERT_TRUE(exporter.ExportKml()) << c.what << ": " << (fake.errors.empty() ? "" : fake.errors[0].toStdString());
        EXPECT_TRUE(fake.errors.empty()) << c.what;
        EXPECT_EQ(exporter.files().size(), 2u) << c.what;
        const auto ring = firstRing(install.read(QStringLiteral("_base/1/lines.kml")));
        ASSERT_EQ(ring.size(), 6u) << c.what; // three points out along one edge, back along the other
        // The first point's two edges: one boom width apart.
        const double widthMetres = c.acrossLongitude ? std::abs(ring[0].first - ring[5].first) * perDegreeLon
                                                     : std::abs(ring[0].second - ring[5].second) * perDegreeLat;
        // The width must be 18 m to within 5 cm.
        EXPECT_NEAR(widthMetres, 18.0, 0.05) << c.what;
    }

    // A single point has no extent either way; its field still goes.
    writeField(1, QStringLiteral("ПОЛЕ"));
    install.write(QStringLiteral("_base/1/GBASE.txt"), header() + record("5530,1", "3700,1", "500000", "6152000"));
    fake.errors.clear();
    EXPECT_TRUE(exporter.ExportKml());
    EXPECT_TRUE(fake.errors.empty());
    // Uppercasing catches inf in any spelling, so the document must hold only finite numbers.
    EXPECT_FALSE(install.read(QStringLiteral("_base/1/lines.kml")).toUpper().contains("INF"));
}

TEST_F(KmlExportTest, TheUploadedAreaIsThatOfTheExportedPolygon)
{
    // A 10 m square of measurement 1 whose fifth record was torn by a power
    // cut: the document leaves it out, and so does the area sent with it.
    KmlExport withAreas(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
    writeField(1, QStringLiteral("ПОЛЕ"));
    const QByteArray fifth = record("5530,5", "3700,5", "500020", "6152020", "0", "1");
    install.write(QStringLiteral("_base/1/GBASE.txt"),
                  header() + record("5530,1", "3700,1", "500000", "6152000", "0", "1") + record("5530,2", "3700,2", "500010", "6152000", "0", "1")
                      + record("5530,3", "3700,3", "500010", "6152010", "0", "1") + record("5530,4", "3700,4", "500000", "6152010", "0", "1")
                      + fifth.left(fifth.indexOf(";0,9;*00")));
    ASSERT_TRUE(withAreas.ExportKml());
    // The count runs one per kept corner: four, with the torn fifth left out.
    EXPECT_EQ(install.read(QStringLiteral("_base/1/poligon_1.kml")).count("150 "), 4);
    ASSERT_EQ(withAreas.files().size(), 3u);
    // The third entry is measurement 1's polygon, and its area comes from PolygonArea over the
    // exported corners, written as a whole number.
    EXPECT_EQ(withAreas.files()[2].area, QStringLiteral("99"));
}

TEST_F(KmlExportTest, UnreadableFieldsStopTheExportAndKeepTheOldDocument)
{
    const QByteArray good = record("5530,1", "3700,1", "500000", "6152000") + record("5530,2", "3700,2", "500010", "6152010");
    const struct {
        QByteArray bad;
        const char* text;
    } cases[] = {
        {record("5530,3", "3700,3", "500020.5", "6152020"), "500020.5"}, // "." is not the decimal separator here
        {record("5530,3", "3700,3", "500020", "6152020", "1", "x"), "x"},  // measurement not an integer
        {record("5530,3", "3700,3", "500020", "6152020", "yes"), "yes"},   // spraying flag
        {record("5530,3", "3700,3", "500020", "6152020", "1", "0", "0", ""), "\"\""}, // width while spraying
        {"$GBASE;V4;12,3;*00\r\n", "\"\""},                                            // a short record
    };
    for (const auto& c : cases) {
        writeField(1, QStringLiteral("ПОЛЕ"));
        // A stale lines.kml is planted so the test can see that a failed export leaves it
        // untouched.
        install.write(QStringLiteral("_base/1/lines.kml"), "old");
        install.write(QStringLiteral("_base/1/GBASE.txt"), header() + good + c.bad + good);
        fake.errors.clear();
        EXPECT_FALSE(exporter.ExportKml()) << c.text;
        ASSERT_EQ(fake.errors.size(), 1u) << c.text;
        // The message quotes the unreadable text, and an empty field shows as "".
        EXPECT_TRUE(fake.errors[0].contains(QLatin1String(c.text))) << fake.errors[0].toStdString();
        EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("строка 4"))) << fake.errors[0].toStdString();
        // The log keeps the whole message, its quotes made single so the
        // line's own quoting holds.
        EXPECT_EQ(logMessages().value(logMessages().size() - 1),
                  QStringLiteral("Экспорт не выполнен: ") + QString(fake.errors[0]).replace(QLatin1Char('"'), QLatin1Char('\'')));
        EXPECT_EQ(install.read(QStringLiteral("_base/1/lines.kml")), QByteArray("old"));
        EXPECT_FALSE(exists(QStringLiteral("_mail")));
    }
    // Width is not read while spraying is off.
    install.write(QStringLiteral("_base/1/GBASE.txt"), header() + good + record("5530,3", "3700,3", "500020", "6152020", "0", "0", "0", "") + good);
    // The same empty width passes when the spraying flag is 0, so this export succeeds.
    EXPECT_TRUE(exporter.ExportKml());
}

TEST_F(KmlExportTest, AFailedMeasurementDocumentKeepsWhatWasDoneBefore)
{
    useFixture(3, QStringLiteral("ПОЛЕ 2"));
    // A folder in place of poligon_2.kml makes only that write fail, after lines and poligon_1 are
    // done.
    QDir().mkpath(install.file(QStringLiteral("_base/3/poligon_2.kml"))); // a folder where the document should go
    EXPECT_FALSE(exporter.ExportKml());
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(fake.errors[0], QStringLiteral("Не удалось записать файл %1: на месте файла стоит папка")
                                  .arg(install.file(QStringLiteral("_base/3/poligon_2.kml"))));
    EXPECT_EQ(logMessages(), QStringList{QStringLiteral("Экспорт не выполнен: ") + fake.errors[0]});
    // Documents finished before the failure stay as written.
    EXPECT_EQ(install.read(QStringLiteral("_base/3/lines.kml")), data(QStringLiteral("lines.kml")));
    EXPECT_EQ(install.read(QStringLiteral("_base/3/poligon_1.kml")), data(QStringLiteral("poligon_1.kml")));
    EXPECT_TRUE(exporter.files().empty()); // nothing of it can be sent and marked
    // SQUARES is written only when the whole export succeeds.
    EXPECT_EQ(reg(QStringLiteral("3"), QStringLiteral("SQUARES")), QStringLiteral("<absent>"));
    // No temporary files are left beside the documents.
    EXPECT_TRUE(QDir(install.file(QStringLiteral("_base/3"))).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

TEST_F(KmlExportTest, ATornLastRecordIsLeftOut)
{
    // The field-work program lost power while appending its last record.
    useFixture(3, QStringLiteral("ПОЛЕ 2"));
    // An unterminated, cut record appended after the sample track must be dropped without an
    // error, leaving the documents equal to the golden ones.
    install.write(QStringLiteral("_base/3/GBASE.txt"), data(QStringLiteral("GBASE.txt")) + "$GBASE;V4;12,3;10,4;0,1;5530,08;3700,0");
    ASSERT_TRUE(exporter.ExportKml());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(install.read(QStringLiteral("_base/3/lines.kml")), data(QStringLiteral("lines.kml")));
    EXPECT_EQ(install.read(QStringLiteral("_base/3/poligon_2.kml")), data(QStringLiteral("poligon_2.kml")));
    // The strips' bar counts lines with text, the measurements' bars every line.
    EXPECT_EQ(gauge.ranges, (std::vector<qint64>{9, 10, 10}));
}

TEST_F(KmlExportTest, MeasurementTextMustMatchExactly)
{
    // "01" raises the largest number to 1 but belongs to no document.
    writeField(1, QStringLiteral("А"));
    install.write(QStringLiteral("_base/1/GBASE.txt"), header() + record("5530,1", "3700,1", "500000", "6152000", "0", "01")
                      + record("5530,2", "3700,2", "500010", "6152010", "0", "01"));
    ASSERT_TRUE(exporter.ExportKml());
    // "01" reads as the number 1, so SQUARES becomes 1.
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("SQUARES")), QStringLiteral("1"));
    // poligon_1 holds an empty coordinates block, because no record's text is exactly "1".
    EXPECT_TRUE(install.read(QStringLiteral("_base/1/poligon_1.kml")).contains("              <coordinates>\r\n              </coordinates>\r\n"));
    ASSERT_EQ(exporter.files().size(), 3u);
    // The entry still carries the _1 suffix.
    EXPECT_EQ(exporter.files()[2].file, QStringLiteral("0_0_1_A_1.kml"));
}

TEST_F(KmlExportTest, EmptyAndDamagedMeasurementNumbersCostNoTrackPass)
{
    // Measurement 2 was started and ended without moving: its document is
    // empty and read from no track. 150612 and 1000 are damaged records: they
    // tag no measurement, so the export does not walk every number below them.
    writeField(1, QStringLiteral("А"));
    QByteArray track = header();
    int i = 0;
    // Nine records are tagged 1, 1, 1, 150612, 3, 3, 3, 1000 and 0. Measurement 2 has no record at
    // all.
    for (const char* square : {"1", "1", "1", "150612", "3", "3", "3", "1000", "0"}) {
        const QByteArray d = QByteArray::number(++i);
        // The record's number i ends each coordinate, so every record lies apart. For example, i =
        // 4 gives 5530,4, 3700,4, 50004 and 615204.
        track += record("5530," + d, "3700," + d, "5000" + d, "61520" + d, "0", square);
    }
    install.write(QStringLiteral("_base/1/GBASE.txt"), track);
    areas = {{1, 10.5}, {3, 30.5}};

    ASSERT_TRUE(exporter.ExportKml());
    EXPECT_TRUE(fake.errors.empty());
    // The largest number counted is 3, because 150612 and 1000 are not taken as measurements.
    EXPECT_EQ(exporter.maxSquare(), 3);
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("SQUARES")), QStringLiteral("3"));
    // Areas are asked only for measurements that have records, so 2 is skipped.
    EXPECT_EQ(areaCalls, (std::vector<int>{1, 3}));
    EXPECT_FALSE(exists(QStringLiteral("_base/1/poligon_4.kml")));

    // The empty document is the one a full pass over the track writes.
    const QByteArray empty = install.read(QStringLiteral("_base/1/poligon_2.kml"));
    EXPECT_TRUE(empty.contains("              <coordinates>\r\n              </coordinates>\r\n"));
    // Rewriting measurement 2 by a full pass must reproduce the same bytes.
    exporter.WritePolygonKml(2);
    EXPECT_EQ(install.read(QStringLiteral("_base/1/poligon_2.kml")), empty);

    const auto& files = exporter.files();
    ASSERT_EQ(files.size(), 5u);
    // The entries are the track, the lines, then measurements 1, 2 and 3. 10.5 gives "10", the
    // empty 2 gives "0", and 30.5 gives "30".
    const char* const areaTexts[] = {"0", "645", "10", "0", "30"};
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i].area, QLatin1String(areaTexts[i])) << i;
    EXPECT_EQ(files[3].file, QStringLiteral("0_0_1_A_2.kml"));
}

} // namespace
