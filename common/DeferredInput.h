#pragma once
// Keys and touches that arrive while a screen's long step runs. The step
// (an export, a network request, an area computation) blocks the screen
// and lets window events run only so that it stays painted; what the
// operator pressed meanwhile is held here and handed on, in order, once
// the outermost step has ended (to its widget, or where route says). So
// nothing pressed is lost, and no step can start inside another.
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

#include <QEvent>

namespace kv {

class DeferredInput : public QObject {
public:
    explicit DeferredInput(QObject* parent = nullptr);
    ~DeferredInput() override;

    // Key presses and releases and mouse button events sent to target are
    // held while a step runs.
    void watch(QObject* target);

    // A step starts / ends (steps may nest). At the end of the outermost
    // one, the held input is delivered.
    void begin();
    void end();
    bool holding() const { return depth_ > 0; }
    // Drops what is held (the program is closing).
    void discard() { held_.clear(); }

    // Input that acts at once even while a step runs (the exit key that
    // breaks a slow request off); none unless set.
    std::function<bool(const QEvent&)> passes;

    // Where a held event goes when its turn comes: the object it was sent
    // to, another one, or nullptr to drop it. Asked at delivery, not when
    // the event was held, so it follows what the events before it did (a
    // screen they opened or closed). None set: the object it was sent to.
    std::function<QObject*(QObject* target, const QEvent& event)> route;

    // Input events that have reached the watched objects so far, each
    // counted once when it arrives (not again when it is delivered later).
    quint64 arrivals() const { return arrived_; }
    // Whether the event being handled now is a held one delivered late, and
    // the arrival number it got when the operator gave it. Lets a screen
    // tell a press made before something it shows from one made after.
    bool replaying() const { return passing_ != nullptr; }
    quint64 replayedArrival() const { return passingArrival_; }

    // Holds input for the life of the object.
    class Step {
    public:
        explicit Step(DeferredInput& input)
            : input_(input)
        {
            input_.begin();
        }
        ~Step() { input_.end(); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        DeferredInput& input_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
        quint64 arrival = 0;
    };
    void deliver();

    std::deque<Held> held_;
    int depth_ = 0;
    bool delivering_ = false;
    quint64 arrived_ = 0;
    QEvent* passing_ = nullptr; // the held event being delivered right now
    quint64 passingArrival_ = 0;
};

} // namespace kv
