#pragma once
// The track information screen with the on-screen keyboard on which the
// operator renames the current field. Thin: the key table, cursor, colours
// and name live in KeyboardModel; leaving always stores the name.
#include "calendar/core/FieldInfo.h"
#include "calendar/core/KeyboardModel.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QFrame;

namespace kv::calendar {

class ClickLabel;

class TfmKeyboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 874;  // client area, pixels
    static constexpr int kHeight = 553;
    static constexpr int kFlashMs = 200; // a pressed key stays green this long

    explicit TfmKeyboard(QWidget* parent = nullptr);

    // Fills the information lines and the name, then shows the screen in front.
    void showInfo(const FieldInfo& info);
    // Stores the name as the current field's Name, lets the calendar rebuild
    // its list, hides this screen.
    void SaveName();
    // Called after SaveName has stored the name (the calendar reloads its list).
    void setNameSaved(std::function<void()> handler) { nameSaved_ = std::move(handler); }

    const KeyboardModel& model() const { return model_; }
    ClickLabel* keyPanel(int key) const { return keys_[std::size_t(key)]; }
    // A touch on the hidden save picture.
    void Image14Click();

    // Controls, named as on the form.
    QLabel* lForm = nullptr;
    QLabel* Label1 = nullptr; // track size
    QLabel* Label2 = nullptr; // last processing
    QLabel* Label3 = nullptr; // distance
    QLabel* Label4 = nullptr; // worked area
    QLabel* Label5 = nullptr; // measured areas
    QLabel* lSync = nullptr;  // last export
    QLabel* lName = nullptr;  // the name being edited
    QFrame* Panel12 = nullptr;
    QFrame* Panel36 = nullptr;
    ClickLabel* Image14 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handleKey(QKeyEvent* event);
    void keyTouched(int key); // a character key or "< X"
    void paintKeys();
    void showName();

    KeyboardModel model_;
    std::vector<ClickLabel*> keys_;
    std::function<void()> nameSaved_;
};

} // namespace kv::calendar
