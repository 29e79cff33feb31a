/*
 * Builds the page about the product and handles its two web links. The constructor reads the
 * deployment's settings once and stacks the logo, four cards and the rights notice in a scrolling
 * column under a fixed title bar. Each AboutLink turns mouse presses into either a tap or a long
 * press; the page answers a tap by opening the full address and a long press by copying the host
 * name. The opener that stands in for the browser is one shared value for the whole process.
 */
#include "features/profile/presentation/pages/about_page.h"

#include "core/config/app_config.h"
#include "platform/logging/log_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/utils/web_link.h"
#include "shared/widgets/page_title_bar.h"
#include "shared/widgets/shell_assets.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace velora {

namespace {

// Used both as the timer's interval and as the limit checked on release; the two must agree, or
// one press could count as held in one place and as a tap in the other.
constexpr int kLongPressMs = 500;
constexpr int kLabelColumnWidth = 80;

// Keeps the replacement opener in a function-local static, built on first use. An empty function
// means the desktop's own browser is asked.
AboutPage::UrlOpener& urlOpener() {
    static AboutPage::UrlOpener opener;
    return opener;
}

QLabel* text(const QString& value, const QString& style, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    // Plain text keeps a setting that contains angle brackets from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

// A white rounded card with a bold heading over `content`.
QFrame* card(const QString& heading, QLayout* content, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("aboutCard"));
    // The selector names the object, so the white background and the rounding stay on the frame
    // and do not spread to the labels inside.
    frame->setStyleSheet(QStringLiteral("#aboutCard{background:white;border-radius:12px;}"));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(10);
    col->addWidget(text(heading, QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"), frame));
    // The content layout comes without a parent. Adding it here makes it part of this frame and
    // moves the widgets it already holds from the page's column to the frame, so the card owns
    // everything it shows.
    col->addLayout(content);
    return frame;
}

const QString kBody = QStringLiteral("font-size:14px;color:#555555;");

}  // namespace

// The label shows the host alone while address_ keeps the full text for opening. An address
// without a host gives an empty label. The timer is a child of the label and goes with it.
AboutLink::AboutLink(const QString& address, QWidget* parent)
    : QLabel(hostOf(address), parent), address_(address), hold_(new QTimer(this)) {
    setObjectName(QStringLiteral("aboutLink"));
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("font-size:14px;color:#0093FF;"));
    hold_->setSingleShot(true);
    hold_->setInterval(kLongPressMs);
    connect(hold_, &QTimer::timeout, this, [this] {
        // Set before the signal, so the release that ends this press is already known not to be a
        // tap, whatever the receiver does.
        held_ = true;
        Q_EMIT longPressed();
    });
}

// An address without a scheme is parsed as a path, so it has no host and gives "".
QString AboutLink::hostOf(const QString& address) { return QUrl(address.trimmed()).host(); }

void AboutLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Stops a hold begun with the left button, so pressing both buttons does not report two
        // long presses. The left release then finds the timer stopped and is no tap either.
        hold_->stop();
        Q_EMIT longPressed();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Clears what an earlier press left behind, then starts the clock and the timer together; the
    // release compares the two.
    held_ = false;
    pressed_.start();
    hold_->start();
}

void AboutLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A busy event loop may deliver the release before the hold timer's
    // time-out: a press held as long as a long press is one all the same.
    const bool timedOut = hold_->isActive() && pressed_.isValid() && pressed_.elapsed() >= kLongPressMs;
    // A press counts as held when the timer fired, when it is no longer running, or when the clock
    // shows the time is up. Released after 200 ms, the timer still runs and 200 < 500, so it is a
    // tap. Released after 650 ms with the time-out still undelivered, timedOut is true and the
    // long press is reported from here.
    const bool wasHeld = held_ || !hold_->isActive() || timedOut;
    // Stopped before any signal goes out, so an overdue time-out cannot report the same long press
    // again.
    hold_->stop();
    held_ = false;
    pressed_.invalidate();
    if (timedOut) Q_EMIT longPressed();
    // Releasing outside the label cancels the tap, as with a button.
    if (!wasHeld && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutPage"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // sets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#aboutPage{background:#F5F6F8;}"));
    const AppConfig& config = AppConfig::instance();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PageTitleBar(QStringLiteral("关于Velora"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Created without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("aboutColumn"));
    column->setStyleSheet(QStringLiteral("#aboutColumn{background:transparent;}"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(16);

    auto* logo = new QLabel(column);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    logo->setFixedSize(80, 80);
    logo->setPixmap(assetPixmap(QStringLiteral("assets/images/logo.png"), QSize(80, 80), devicePixelRatioF()));
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addWidget(text(QStringLiteral("Velora"), QStringLiteral("font-size:20px;font-weight:700;color:#1A1A1A;"), column),
                   0, Qt::AlignHCenter);

    auto* about = new QVBoxLayout;
    QLabel* paragraph = text(QStringLiteral("Velora是一款专注于为用户提供高效、便捷、安全的即时通讯服务的应用。"
                                            "我们致力于打造简洁而不简单的聊天体验，让用户能够轻松连接彼此，享受流畅的沟通乐趣。"),
                             kBody, column);
    paragraph->setWordWrap(true);
    about->addWidget(paragraph);
    col->addWidget(card(QStringLiteral("关于我们"), about, column));

    auto* features = new QVBoxLayout;
    features->setSpacing(6);
    for (const QString& line : {QStringLiteral("即时消息：快速稳定的文字、语音、图片传输"),
                                QStringLiteral("跨平台支持：支持手机、电脑等多种设备"),
                                QStringLiteral("极速响应：优化的网络架构，消息秒达")}) {
        QLabel* item = text(QStringLiteral("• ") + line, kBody, column);
        item->setWordWrap(true);
        features->addWidget(item);
    }
    col->addWidget(card(QStringLiteral("产品特色"), features, column));

    auto* company = new QGridLayout;
    company->setHorizontalSpacing(0);
    company->setVerticalSpacing(8);
    // The same width as the fixed label column, so the values start on one line in each row and
    // long ones wrap beside their label.
    company->setColumnMinimumWidth(0, kLabelColumnWidth);
    company->setColumnStretch(1, 1);
    // Only the company name comes from the settings; the other facts are fixed texts.
    const std::pair<QString, QString> facts[] = {{QStringLiteral("公司名称"), config.companyName},
                                                 {QStringLiteral("成立时间"), QStringLiteral("2025年")},
                                                 {QStringLiteral("使命"), QStringLiteral("让沟通更简单")},
                                                 {QStringLiteral("愿景"), QStringLiteral("成为最受信赖的即时通讯平台")}};
    int row = 0;
    for (const auto& [label, value] : facts) {
        QLabel* name = text(label + QStringLiteral("："), kBody, column);
        name->setFixedWidth(kLabelColumnWidth);
        QLabel* shown = text(value, QStringLiteral("font-size:14px;color:#1A1A1A;"), column);
        shown->setWordWrap(true);
        company->addWidget(name, row, 0, Qt::AlignTop);
        company->addWidget(shown, row, 1);
        ++row;
    }
    col->addWidget(card(QStringLiteral("公司信息"), company, column));

    auto* contact = new QGridLayout;
    contact->setHorizontalSpacing(0);
    contact->setVerticalSpacing(8);
    contact->setColumnStretch(1, 1);
    download_ = new AboutLink(config.downloadSiteUrl, column);
    maker_ = new AboutLink(config.makerSiteUrl, column);
    row = 0;
    for (const auto& [label, link] : {std::pair{QStringLiteral("下载官网："), download_},
                                      std::pair{QStringLiteral("公司官网："), maker_}}) {
        contact->addWidget(text(label, kBody, column), row, 0);
        contact->addWidget(link, row, 1);
        // The handlers outlive the loop's bindings, so they capture this copy of the pointer.
        AboutLink* const shown = link;
        connect(shown, &AboutLink::tapped, this, [shown] { openAddress(shown->address()); });
        connect(shown, &AboutLink::longPressed, this, [this, shown] { copyHost(shown); });
        ++row;
    }
    col->addWidget(card(QStringLiteral("联系我们"), contact, column));

    QLabel* rights = text(config.rightsNotice, QStringLiteral("font-size:12px;color:#999999;"), column);
    rights->setObjectName(QStringLiteral("aboutRights"));
    rights->setAlignment(Qt::AlignCenter);
    rights->setWordWrap(true);
    col->addWidget(rights);
    col->addStretch(1);

    scroll->setWidget(column);
    outer->addWidget(scroll, 1);
}

bool AboutPage::openAddress(const QString& address) {
    const std::optional<QUrl> url = webLink(address);
    // A refused address stops the expression before any opener is called. The replacement is
    // looked up on each call, so setUrlOpener() takes effect from the next click.
    const bool asked = url && (urlOpener() ? urlOpener()(*url) : QDesktopServices::openUrl(*url));
    // Reached both for a refused address and when the opener itself answers false.
    if (!asked) Log::w(QStringLiteral("无法打开链接: ") + address);
    return asked;
}

void AboutPage::copyHost(const AboutLink* link) {
    // Taken from the visible text, so a path or query in the address is not copied.
    const QString host = link->text();
    QApplication::clipboard()->setText(host);
    ToastUtils::showCenterToast(this, QStringLiteral("已复制: ") + host);
}

void AboutPage::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

}  // namespace velora
