/*
 * Shows one notice: a title bar over a stack that holds a spinner, an error view and, once content
 * is there, a rich-text view. The page keeps no copy of the detail: each change of the notifier
 * runs apply(), which picks the view from its state. Loading starts a frame after construction,
 * and the error view's callback starts it again. Web pictures take two steps: loadResource starts
 * a fetch and answers nothing, then fetchPicture adds the picture to the document and has it laid
 * out again.
 */
#include "features/notification/presentation/pages/notification_detail_page.h"

#include "core/storage/owner_files.h"

#include "features/notification/presentation/pages/notification_html.h"
#include "features/notification/presentation/pages/notification_page_parts.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/logging/log_util.h"
#include "shared/utils/web_link.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"
#include "shared/widgets/shell_assets.h"

#include <QDesktopServices>
#include <QLabel>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

namespace velora {

NoticeHtmlView::NoticeHtmlView(QWidget* parent) : QTextBrowser(parent), wants_(new ShownWants(this)) {
    setObjectName(QStringLiteral("noticeHtml"));
    connect(wants_, &ShownWants::shownAgain, this, [this] {
        // The list is emptied before the loop because fetchPicture may append to letGo_ again
        // while it is being walked.
        for (const QUrl& url : std::exchange(letGo_, {})) fetchPicture(url);
    });
    // With link opening off, a click just emits anchorClicked, so the view never navigates away
    // from the notice and the handler below decides what to open.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(16);  // the page's body space, which this view does not take from the style
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        const std::optional<QUrl> link = webLink(url.toString());
        if (!link) {
            Log::w(QStringLiteral("通知中的链接不是网页地址，不打开: ") + url.toString());
            return;
        }
        QDesktopServices::openUrl(*link);
    });
}

QVariant NoticeHtmlView::loadResource(int type, const QUrl& name) {
    // Nothing is read from disk or fetched here: web pictures go through the cache and arrive later.
    if (type == QTextDocument::ImageResource && webLink(name.toString())) {
        const QByteArray key = textSha256(name.toString());
        // The document may ask for the same picture repeatedly, for instance at a new layout, but
        // it is fetched from here once. The key stays after a failure too; a load that was let go
        // is tried again through letGo_.
        if (!asked_.contains(key)) {
            asked_.insert(key);
            fetchPicture(name);
        }
    }
    return {};
}

// `url` is taken by value because it is used after the wait, when a caller's reference could be
// dangling. The view may also be gone by then, so the guard is checked before any member is
// touched.
QCoro::Task<> NoticeHtmlView::fetchPicture(QUrl url) {
    const CallGuard guard(this);
    auto loading = wants_->load(&NetworkImageCache::instance(), url.toString(),
                                QSize(NetworkImageCache::kMaxDecodedSide, NetworkImageCache::kMaxDecodedSide));
    const ShownWants::Loaded loaded = co_await loading;
    if (!guard) co_return;
    if (loaded.letGo) letGo_.append(url);
    if (!loaded.image) co_return;
    document()->addResource(QTextDocument::ImageResource, url, *loaded.image);
    // Adding the resource does not change the existing layout; marking all the text dirty makes
    // room for the picture's real size.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

NotificationDetailPage::NotificationDetailPage(SystemNotificationNotifier* notices, QString id, QWidget* parent)
    : QWidget(parent), id_(std::move(id)) {
    initShellAssets();
    setObjectName(QStringLiteral("notificationDetailPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(noticeAppBar(this, SystemNotificationNotifier::kDefaultTitle, &title_));
    body_ = new QStackedWidget(this);
    loading_ = noticeSpinnerView(body_);
    const QPointer<NotificationDetailPage> self(this);
    error_ = new NoticeErrorView(
        [self]() {
            if (self && self->notices_) self->notices_->loadNotificationDetail(self->id_);
        },
        body_);
    body_->addWidget(loading_);
    body_->addWidget(error_);
    column->addWidget(body_, 1);
    notices_ = notices;
    if (notices) {
        connect(notices, &NotifierBase::changed, this, [this]() {
            if (notices_) apply(notices_->state());
        });
        // The signal reports later changes only, so the state already there is applied by hand.
        apply(notices->state());
    }
    // The page or the notifier may be gone by the next frame, hence both checks. The notice is
    // marked as read without waiting for the load's result.
    afterNextFrame(this, [self]() {
        if (!self || !self->notices_) return;
        self->notices_->loadNotificationDetail(self->id_);
        self->notices_->markAsRead(self->id_);
    });
}

NotificationDetailPage::~NotificationDetailPage() {
    // The detail lives in the notifier, and a new page applies that state in its constructor, so
    // anything left there would appear first in the next page.
    if (notices_) notices_->clearDetail();
}

QString NotificationDetailPage::title() const { return title_->text(); }

QWidget* NotificationDetailPage::shownView() const { return body_->currentWidget(); }

void NotificationDetailPage::apply(const SystemNotificationState& state) {
    title_->setText(state.detailNotification ? state.detailNotification->title
                                             : SystemNotificationNotifier::kDefaultTitle);
    // The order matters: loading hides an earlier error, and an error hides a notice. With none of
    // the three, as before the first load, the spinner shows instead of an empty page.
    if (state.isLoadingDetail) {
        body_->setCurrentWidget(loading_);
    } else if (state.detailError) {
        error_->setError(*state.detailError);
        body_->setCurrentWidget(error_);
    } else if (!state.detailNotification) {
        body_->setCurrentWidget(loading_);
    } else {
        // The view is built once. Later state changes come through here too, and setting the HTML
        // again would lose the reader's scroll position.
        if (!html_) {
            html_ = new NoticeHtmlView(body_);
            html_->setHtml(buildNotificationHtml(state.detailNotification->content, isDarkPalette(palette())));
            body_->addWidget(html_);
        }
        body_->setCurrentWidget(html_);
    }
}

}  // namespace velora
