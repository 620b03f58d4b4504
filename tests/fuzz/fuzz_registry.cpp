// The field registry _base/base.ini as both programs meet it, on arbitrary
// bytes (a file edited by hand, a damaged Count or Current): the field-work
// program's start-up reads and per-point writes, the calendar's list and
// its field operations. Loops over counts read from the file end where the
// file's sections end; every write leaves a registry that reads again with
// the keys that were written.
#include "FuzzSupport.h"

#include "calendar/core/FieldRegistry.h"
#include "common/IniFile.h"
#include "work/core/FieldRegistry.h"

#include <QDate>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::app();
    kv::fuzz::fakePlatform();
    kv::fuzz::scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kv::fuzz::Scratch& dir = kv::fuzz::scratch();
    dir.reset();
    dir.write(QStringLiteral("_base/base.ini"), kv::fuzz::bytesOf(data, size));

    // The field-work program.
    {
        kv::work::FieldRegistry reg(dir.path());
        const int field = reg.FieldNumber();
        if (field < 0)
            std::abort();
        reg.Zoom(field);
        const auto saves = reg.LoadSaves(QDate(2026, 12, 11));
        if (saves.field < 0 || !saves.FieldDir.startsWith(dir.path()))
            std::abort();
        kv::work::StoredPointTotals t;
        t.Put = 1234;
        t.Ploshad = 0.5;
        t.Size = 7;
        reg.writeStoredPoint(saves.field, t);
        const kv::IniDocument after = kv::IniFile(reg.path()).load();
        if (after.readInteger(QString::number(saves.field), u"SIZE", -1) != 7)
            std::abort();
    }

    // The calendar, on what the field-work program left.
    {
        const kv::calendar::FieldRegistry reg;
        const kv::calendar::FieldListing list = reg.loadList();
        for (const auto& row : list.rows)
            if (row.number < 0)
                std::abort();
        const int n = reg.createField();
        reg.renameCurrent(QStringLiteral("Поле"));
        if (reg.currentNumber() != n)
            std::abort();
        reg.hideField(n);
        reg.loadList();
    }
    return 0;
}
