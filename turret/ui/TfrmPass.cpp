/*
 * Builds the fixed-size access-code screen, centred on the display, with ten digit keys, a
 * read-only display field, a close key and a go key. Each digit goes to the AccessCodeEntry, and
 * the entry's field text is shown after every key. Go opens the control screen only when the entry
 * is accepted. The control screen is created on the first success and reused after that, and
 * closing it also closes this screen.
 */
#include "TfrmPass.h"

#include "PanelButton.h"
#include "TfrmControl.h"

#include "common/InstallPath.h"

#include <QLabel>
#include <QLineEdit>

namespace kv::turret {
namespace {

const QColor kFrame(0, 0, 160);
const QColor kPanel(0, 128, 192);
const QColor kKey(240, 240, 240);
const QColor kLightRed(255, 128, 128);
const QColor kLightGreen(128, 255, 128);

QFont calibri(int pixelSize)
{
    QFont f(QStringLiteral("Calibri"));
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace

TfrmPass::TfrmPass(const QString& installDir, QSize screen, QWidget* parent)
    : QWidget(parent)
    , settings_(readTurretSettings(installPath(installDir, u"\\Settings.ini")))
    , screen_(screen)
    , entry_(settings_.accessCode)
{
    setObjectName(QStringLiteral("frmPass"));
    setWindowTitle(QStringLiteral("ТУРЕЛЬ"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, kFrame);
    setPalette(p);
    setAutoFillBackground(true);
    // Centred: on a 1024 x 600 display the 450 x 250 window sits at (287, 175).
    setGeometry(QRect(QPoint((screen.width() - kSize.width()) / 2, (screen.height() - kSize.height()) / 2), kSize));

    auto* panel = new QWidget(this);
    // The panel leaves a 1 px border in the frame colour around it.
    panel->setGeometry(1, 1, kSize.width() - 2, kSize.height() - 2);
    p.setColor(QPalette::Window, kPanel);
    panel->setPalette(p);
    panel->setAutoFillBackground(true);

    auto* label = new QLabel(QStringLiteral("Введите пароль:"), panel);
    label->setObjectName(QStringLiteral("Label1"));
    label->setFont(calibri(27));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(lp);
    label->move(8, 0);
    label->adjustSize();

    ePass_ = new QLineEdit(QStringLiteral(" "), panel);
    ePass_->setObjectName(QStringLiteral("ePass"));
    ePass_->setReadOnly(true);
    ePass_->setFrame(false);
    // Without focus the field cannot be edited from the keyboard; only the digit keys change it.
    ePass_->setFocusPolicy(Qt::NoFocus);
    ePass_->setFont(calibri(53));
    ePass_->setGeometry(8, 40, 353, 49);

    const int lefts[] = {8, 80, 152, 224, 296};
    for (int i = 0; i < 10; ++i) {
        const int d = (i + 1) % 10; // keys 1..9 then 0
        auto* key = new PanelButton(QStringLiteral("p%1").arg(d), QString::number(d), kKey, panel);
        key->setFont(calibri(27));
        // Keys 1 to 5 fill the top row and 6 to 9 then 0 the second; i = 9 gives d = 0 at (296,
        // 176).
        key->setGeometry(lefts[i % 5], i < 5 ? 104 : 176, 65, 65);
        key->onClick = [this, d] { digit(d); };
        // keys_ is indexed by the digit, not by button order.
        keys_[d] = key;
    }
    auto* close = new PanelButton(QStringLiteral("pClose"), QStringLiteral("X"), kLightRed, panel);
    close->setFont(calibri(27));
    close->setGeometry(376, 8, 65, 65);
    // this->close() is needed because the local pointer named close hides the member function; the
    // same applies to go below.
    close->onClick = [this] { this->close(); };
    auto* go = new PanelButton(QStringLiteral("pGo"), QStringLiteral("->"), kLightGreen, panel);
    go->setFont(calibri(27));
    go->setGeometry(376, 104, 65, 137);
    go->onClick = [this] { this->go(); };
}

TfrmPass::~TfrmPass() = default;

void TfrmPass::showEvent(QShowEvent*)
{
    // Every show restarts the entry, so any partial code is cleared.
    entry_.restart();
}

void TfrmPass::digit(int d)
{
    entry_.key(QChar(u'0' + d));
    ePass_->setText(entry_.field());
}

void TfrmPass::go()
{
    if (!entry_.accepted())
        return; // no message: the code is not even hinted at
    if (!control_) {
        control_ = std::make_unique<TfrmControl>(settings_);
        // Closing the control screen also closes this one.
        control_->onClosed = [this] { close(); };
    }
    // The geometry is recomputed on every successful go, including when the screen is reused.
    control_->setGeometry(controlScreenRect(screen_));
    control_->show();
    control_->raise();
    // The pass screen is only hidden, so it can close itself later through onClosed.
    hide();
}

} // namespace kv::turret
