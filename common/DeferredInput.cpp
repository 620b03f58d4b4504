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

bool isKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease;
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
    if (event != passing_ && depth_ > 0 && isInput(event->type()) && !(passes && passes(*event))) {
        QObject* target = isKey(event->type()) && keyReceiver_ ? keyReceiver_.data() : watched;
        held_.push_back({target, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DeferredInput::deliver()
{
    keyReceiver_ = nullptr;
    // A delivered key may start another step; input held during it queues
    // behind what is still here, and this loop goes on once it has ended.
    if (delivering_)
        return;
    delivering_ = true;
    while (!held_.empty() && depth_ == 0) {
        Held h = std::move(held_.front());
        held_.pop_front();
        if (!h.target)
            continue;
        QEvent* const outer = passing_;
        passing_ = h.event.get();
        QCoreApplication::sendEvent(h.target, h.event.get());
        passing_ = outer;
    }
    delivering_ = false;
}

} // namespace kv
