/*
 * Event filter that swallows input while depth_ > 0 and replays it in order once the outermost
 * step ends. eventFilter counts each input event and keeps a clone of it unless passes lets it
 * through. end() calls deliver, which sends each clone with sendEvent while passing_ marks it, so
 * the filter lets it pass.
 */
#include "DeferredInput.h"

#include <QCoreApplication>
#include <QEvent>

namespace kv {
namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

DeferredInput::DeferredInput(QObject* parent)
    : QObject(parent)
{
}

DeferredInput::~DeferredInput() = default;

void DeferredInput::watch(QObject* target)
{
    target->installEventFilter(this);
}

void DeferredInput::begin()
{
    ++depth_;
}

void DeferredInput::end()
{
    if (depth_ > 0 && --depth_ == 0)
        deliver();
}

bool DeferredInput::eventFilter(QObject* watched, QEvent* event)
{
    // A replayed clone reaches this filter again through sendEvent; it must go through uncounted
    // and must not be held a second time.
    if (event == passing_ || !isInput(event->type()))
        return QObject::eventFilter(watched, event);
    ++arrived_;
    if (depth_ > 0 && !(passes && passes(*event))) {
        // The original event is not owned here, so a clone is kept. Returning true stops the
        // original from reaching its target now.
        held_.push_back({watched, std::unique_ptr<QEvent>(event->clone()), arrived_});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DeferredInput::deliver()
{
    // A delivered key may start another step; input held during it queues
    // behind what is still here, and this loop goes on once it has ended.
    if (delivering_)
        return;
    // delivering_ makes an end() reached from inside a delivered event return at once; this loop
    // then picks up whatever was queued meanwhile.
    delivering_ = true;
    // If a delivered event leaves a step open (begin without end), delivery stops and resumes at
    // that step's end().
    while (!held_.empty() && depth_ == 0) {
        Held h = std::move(held_.front());
        held_.pop_front();
        QObject* to = h.target;
        if (to && route)
            to = route(to, *h.event);
        // The QPointer turns null if the target was destroyed while the event was held, and route
        // may return null; either way the event is dropped.
        if (!to)
            continue;
        QEvent* const outer = passing_;
        const quint64 outerArrival = passingArrival_;
        passing_ = h.event.get();
        passingArrival_ = h.arrival;
        QCoreApplication::sendEvent(to, h.event.get());
        passing_ = outer;
        passingArrival_ = outerArrival;
    }
    delivering_ = false;
}

} // namespace kv
