#pragma once
// The access-code screen, the program's first and main screen: digit keys,
// stars, "->" to open the control screen, "X" to end the program.
#include "turret/core/AccessCode.h"
#include "turret/core/TurretSettings.h"

#include <QSize>
#include <QWidget>
#include <array>
#include <memory>

class QLineEdit;

namespace kv::turret {

class PanelButton;
class TfrmControl;

class TfrmPass : public QWidget {
public:
    static constexpr QSize kSize{450, 250}; // px

    // screen is the display size (px); installDir holds Settings.ini.
    TfrmPass(const QString& installDir, QSize screen, QWidget* parent = nullptr);
    ~TfrmPass() override;

    void digit(int d);  // a digit key 0..9
    void go();          // "->"
    TfrmControl* control() const { return control_.get(); }
    QLineEdit* field() const { return ePass_; }
    PanelButton* digitKey(int d) const { return keys_[d]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TurretSettings settings_;
    QSize screen_;
    AccessCodeEntry entry_;
    QLineEdit* ePass_ = nullptr;
    std::array<PanelButton*, 10> keys_{};
    std::unique_ptr<TfrmControl> control_;
};

} // namespace kv::turret
