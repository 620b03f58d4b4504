#pragma once
// Keys and touches that arrive while a screen's long step runs. The step
// (an export, a network request, an area computation) blocks the screen
// and lets window events run only so that it stays painted; what the
// operator pressed meanwhile is held here and handed to its widget, in
// order, once the outermost step has ended. So nothing pressed is lost, and
// no step can start inside another.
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

    // Key events held from now on go to receiver instead when they are
    // delivered (a step that ends by opening another screen hands that
    // screen the keys pressed while it worked). Reset after delivery.
    void sendKeysTo(QObject* receiver) { keyReceiver_ = receiver; }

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
    };
    void deliver();

    std::deque<Held> held_;
    QPointer<QObject> keyReceiver_;
    int depth_ = 0;
    bool delivering_ = false;
    QEvent* passing_ = nullptr; // the held event being delivered right now
};

} // namespace kv
