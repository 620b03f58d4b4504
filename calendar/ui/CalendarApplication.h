#pragma once
// kvCalendar's application object: an error no screen handler caught is
// shown in the error box in the calendar's words (a refused registry write
// names the file and the reason in Russian, like the rest of its screens),
// and the program goes on.
#include "common/Application.h"

namespace kv::calendar {

class CalendarApplication : public Application {
public:
    using Application::Application;

protected:
    QString errorText(const std::exception* e) const override;
};

} // namespace kv::calendar
