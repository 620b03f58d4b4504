/*
 * Builds NMEA sentence bytes for tests, with the checksum worked out here.
 */
#pragma once
// NMEA sentences for tests, with their checksums computed here.
#include <QByteArray>
#include <cstdio>

namespace kv::work::test {

// "$" + body + "*" + checksum (upper case unless told) + CR LF.
inline QByteArray nmea(const QByteArray& body, bool lowerCase = false, bool crlf = true)
{
    unsigned sum = 0;
    // The checksum is the XOR of every body byte. For example, body "AB" gives 0x41 ^ 0x42 = 0x03,
    // written as "03".
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char hex[3];
    // The buffer holds two hex digits plus the terminator.
    std::snprintf(hex, sizeof hex, lowerCase ? "%02x" : "%02X", sum & 0xFF);
    QByteArray s = "$" + body + "*" + hex;
    if (crlf)
        s += "\r\n";
    return s;
}

inline QByteArray rmc(const char* time, const char* status, const char* lat, const char* lon, const char* knots,
                      const char* date)
{
    // Course 0.0, no magnetic variation and mode A are fixed, as are the N and E hemispheres.
    return nmea(QByteArray("GPRMC,") + time + "," + status + "," + lat + ",N," + lon + ",E," + knots + ",0.0,"
                + date + ",,,A");
}

inline QByteArray gga(const char* time, const char* lat, const char* lon, const char* quality, const char* hdop,
                      const char* height)
{
    // Eight satellites and a geoid separation of 14.0 m are fixed.
    return nmea(QByteArray("GPGGA,") + time + "," + lat + ",N," + lon + ",E," + quality + ",08," + hdop + ","
                + height + ",M,14.0,M,,");
}

} // namespace kv::work::test
