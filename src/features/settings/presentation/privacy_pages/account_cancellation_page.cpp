/*
 * Shows what cancelling an account clears and, once the user confirms, signs out and moves to the
 * welcome page. The button starts confirmCancellation, which awaits the dialog and hands over to
 * performLogout. That runs the three steps of AccountSignOutSteps in a fixed order, with the route
 * change between the logout and the restore. Each step goes through tolerant, so a failed one is
 * logged and does not stop the rest. The page may be destroyed during an await, so its members are
 * touched afterwards only behind a guard.
 */
#include "features/settings/presentation/privacy_pages/account_cancellation_page.h"

#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/desktop_auth_window_util.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/page_title_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace velora {

namespace {

// A red disc with a white exclamation mark.
class WarningMark : public QWidget {
public:
    explicit WarningMark(QWidget* parent) : QWidget(parent) { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x4D, 0x4F));
        p.drawEllipse(rect());
        p.setBrush(Qt::white);
        const qreal cx = width() / 2.0;
        // With the 72 pixel size cx is 36: the bar covers x 32 to 40 and y 14 to 44, and the dot
        // below it y 49 to 59.
        p.drawRoundedRect(QRectF(cx - 4, 14, 8, 30), 4, 4);
        p.drawEllipse(QPointF(cx, 54), 5, 5);
    }
};

// Runs one step; whatever goes wrong in it is logged and passed over.
QCoro::Task<> tolerant(const std::function<QCoro::Task<>()>& step, const char* what) {
    if (!step) co_return;
    try {
        // Both the call and the await sit inside the try, so an exception thrown while the task is
        // being created is caught as well.
        auto running = step();
        co_await running;
    } catch (const std::exception& e) {
        Log::w(QStringLiteral("[注销账号] %1 失败: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (...) {
        Log::w(QStringLiteral("[注销账号] %1 失败").arg(QLatin1String(what)));
    }
}

}  // namespace

AccountSignOutSteps AccountSignOutSteps::standard(ProviderContainer* container) {
    AccountSignOutSteps steps;
    steps.prepareForAuth = DesktopAuthWindowUtil::prepareForAuthNavigation;
    // Held weakly, because the steps can be copied and run after the container is gone; logout
    // then does nothing.
    QPointer<ProviderContainer> holders(container);
    steps.logout = [holders]() -> QCoro::Task<> {
        if (!holders) co_return;
        auto signingOut = holders->read(authProvider)->logout();
        co_await signingOut;
    };
    steps.restoreAfterAuth = DesktopAuthWindowUtil::restoreAfterAuthNavigation;
    return steps;
}

AccountCancellationPage::AccountCancellationPage(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), steps_(AccountSignOutSteps::standard(container)) {
    setObjectName(QStringLiteral("accountCancellationPage"));
    setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the white background from spreading to the child widgets.
    setStyleSheet(QStringLiteral("#accountCancellationPage{background:white;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new PageTitleBar(QStringLiteral("注销账号"), this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(32, 40, 32, 32);
    body->setSpacing(0);
    body->addWidget(new WarningMark(this), 0, Qt::AlignHCenter);
    body->addSpacing(24);
    auto* heading = new QLabel(QStringLiteral("注销账号后，以下信息将被清空"), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;"));
    body->addWidget(heading);
    body->addSpacing(20);
    // The lines start under one another, the block centred.
    auto* lines = new QWidget(this);
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(10);
    for (const QString& line : {QStringLiteral("聊天记录、联系人等个人数据"), QStringLiteral("账号相关信息及权限"),
                                QStringLiteral("此操作无法恢复，请谨慎操作")}) {
        auto* item = new QLabel(QStringLiteral("• ") + line, lines);
        item->setObjectName(QStringLiteral("cancellationLine"));
        item->setStyleSheet(QStringLiteral("font-size:14px;color:#666666;"));
        linesColumn->addWidget(item);
    }
    body->addWidget(lines, 0, Qt::AlignHCenter);
    body->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("注销账号"), this);
    cancel_->setObjectName(QStringLiteral("accountCancelButton"));
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setFixedSize(320, 44);
    cancel_->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:22px;background:#FF4D4F;color:white;font-size:16px;}"
        "QPushButton:hover{background:#FF7875;}"));
    connect(cancel_, &QPushButton::clicked, this, [this] { confirmCancellation(); });
    body->addWidget(cancel_, 0, Qt::AlignHCenter);
    col->addLayout(body, 1);
}

QCoro::Task<> AccountCancellationPage::confirmCancellation() {
    // Taken before the first await, so that it can tell afterwards whether the page still exists.
    const CallGuard guard(this);
    auto asking = DialogUtil::showConfirmDialog(this, QStringLiteral("提示"),
                                                QStringLiteral("确认后7天内账号无登录行为账号将会自动注销"));
    const std::optional<bool> answer = co_await asking;
    // Only an explicit yes goes on: an answer without a value compares unequal to true, just as
    // false does, and ends here.
    if (!guard || answer != true) co_return;
    auto signingOut = performLogout();
    co_await signingOut;
}

QCoro::Task<> AccountCancellationPage::performLogout() {
    const CallGuard guard(this);
    // The steps outlive the page when a step takes it away.
    const AccountSignOutSteps steps = steps_;
    // Awaited to the end before the logout begins; the steps run one after another, not side by
    // side.
    auto preparing = tolerant(steps.prepareForAuth, "prepareForAuthNavigation");
    co_await preparing;
    auto signingOut = tolerant(steps.logout, "logout");
    co_await signingOut;
    // Router::of starts from this page, so the lookup is skipped when the page is gone. The route
    // changes even if the logout step failed, since tolerant has swallowed the error.
    if (guard) {
        if (Router* router = Router::of(this)) router->go(QStringLiteral("/welcome"));
    }
    // Outside the guard on purpose: it uses only the local copy of the steps, so what
    // prepareForAuth set up is restored even when the route change has removed the page.
    auto restoring = tolerant(steps.restoreAfterAuth, "restoreAfterAuthNavigation");
    co_await restoring;
}

}  // namespace velora
