// The receiver catalogue and its command encoding on arbitrary gps.ini bytes.
#include "common/ReceiverCatalogue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kv::IniDocument gps = kv::IniDocument::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    const int count = kv::receiverCount(gps);
    // Loops over a count read from the file stop where the file's sections end.
    for (int n = 1; n <= count && n <= 64; ++n) {
        const kv::ReceiverType r = kv::readReceiver(gps, n);
        for (const QString& label : r.rates)
            kv::encodeCommand(kv::rateCommand(gps, n, label));
        for (const QString& c : r.baseConfig) {
            const auto bytes = kv::encodeCommand(c);
            if (bytes && !c.isEmpty() && !c.startsWith(QLatin1Char('#')) && !bytes->endsWith("\r\n"))
                std::abort();
        }
        for (const QString& c : r.testConfig)
            kv::encodeCommand(c);
    }
    const QString raw = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    kv::DecodeHexCommand(raw);
    kv::parseFreqList(raw);
    return 0;
}
