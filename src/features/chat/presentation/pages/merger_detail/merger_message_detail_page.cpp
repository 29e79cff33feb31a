/*
 * Loads the messages of one merged chat record and shows them as read-only rows, with a loading,
 * an error or an empty view in their place when there are none to show. The constructor builds all
 * four views once and starts the load; afterwards loadMessages() changes the state and buildBody()
 * picks the view from it. Rows are built on demand from the list model, while their time labels
 * and media list come from messages_, so both must hold the same list. A record nested in a row
 * opens as a further page on the router.
 */
#include "features/chat/presentation/pages/merger_detail/merger_message_detail_page.h"

#include "core/theme/app_theme.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/chat/presentation/widgets/complaint/desktop_complaint_dialog.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/logging/log_util.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/text_cut.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velora {

namespace {

constexpr qsizetype kMaxTitleUnits = 256;
const QColor kGrey(0x99, 0x99, 0x99);

// The 48-point grey symbols of the error and the empty state.
class StateSymbol : public QWidget {
public:
    enum class Kind { error, empty };
    // The size is fixed because paintEvent() draws at coordinates meant for a 48 by 48 square.
    StateSymbol(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An exclamation mark: the grey disc goes first, then the white bar and dot on top of it.
        // Both are 5 wide from x = 21.5, which centres them on 24, the middle of the disc.
        if (kind_ == Kind::error) {
            p.setPen(Qt::NoPen);
            p.setBrush(kGrey);
            p.drawEllipse(QRectF(4, 4, 40, 40));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(21.5, 12, 5, 16), 2.5, 2.5);
            p.drawEllipse(QRectF(21.5, 31, 5, 5));
            return;
        }
        // The tail starts at y = 34, one unit inside the body that ends at 7 + 28 = 35. The two
        // overlap, and uniting them leaves a single outline without a line across the joint.
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(5, 7, 38, 28), 8, 8);
        QPainterPath tail;
        tail.moveTo(13, 34);
        tail.lineTo(11, 43);
        tail.lineTo(22, 34);
        p.setPen(QPen(kGrey, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bubble.united(tail));
    }

private:
    Kind kind_;
};

// Builds one centred column and hands its label back through `text`, still blank for the caller to
// fill. Passing null for `button` leaves the retry button out; otherwise the caller receives it
// and connects it. The page owns everything inside it.
QWidget* centredState(QWidget* parent, StateSymbol::Kind kind, QLabel*& text, QPushButton** button) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(new StateSymbol(kind, page), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    text = new QLabel(page);
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("font-size:14px;color:#999999;"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    if (button) {
        column->addSpacing(16);
        *button = new QPushButton(MergerMessageDetailPage::kRetry, page);
        (*button)->setObjectName(QStringLiteral("mergerRetry"));
        (*button)->setCursor(Qt::PointingHandCursor);
        (*button)->setFixedHeight(36);
        (*button)->setStyleSheet(QStringLiteral(
            "QPushButton{border:none;border-radius:18px;background:#0093FF;color:white;font-size:14px;padding:0 24px;}"));
        column->addWidget(*button, 0, Qt::AlignHCenter);
    }
    // Matches the stretch at the top; the two share the spare height and so keep the column in the
    // middle.
    column->addStretch();
    return page;
}

}  // namespace

QString MergerMessageDetailPage::location(const QString& msgId, const QString& title, const QString& conversationID) {
    return buildLocation(kRoutePath, {},
                         {{QStringLiteral("msgId"), msgId},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("conversationID"), conversationID}});
}

// The first row has a time in any case, later ones only when strictly more than kTimeGapSeconds
// has passed since the row before. A gap of exactly that length shows none, nor does a message
// older than its predecessor. The range check comes before the list is indexed.
bool MergerMessageDetailPage::shouldShowTime(const QList<ChatMessage>& messages, int i) {
    if (i <= 0) return true;
    if (i >= messages.size()) return false;
    return messages[i].timestamp() - messages[i - 1].timestamp() > kTimeGapSeconds;
}

// The parameters are moved into the members before the body runs, so the body must read the title
// through this->title(); the plain name would be the emptied parameter.
MergerMessageDetailPage::MergerMessageDetailPage(ProviderContainer* container, QString msgId, QString title,
                                                 QString conversationID, QWidget* parent)
    : QWidget(parent),
      container_(container),
      msgId_(std::move(msgId)),
      title_(std::move(title)),
      conversationID_(std::move(conversationID)) {
    setObjectName(QStringLiteral("mergerMessageDetailPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mergerMessageDetailPage{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 16, 0);
    back_ = new QPushButton(QStringLiteral("‹"), bar);
    back_->setObjectName(QStringLiteral("mergerBack"));
    back_->setFixedSize(32, 32);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:26px;color:#333;}"));
    connect(back_, &QPushButton::clicked, this, &MergerMessageDetailPage::goBack);
    // The record's title is the sender's text: plain, and never longer than a bar.
    titleLabel_ = new QLabel(truncateUnits(this->title(), kMaxTitleUnits, QStringLiteral("…")), bar);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setObjectName(QStringLiteral("mergerTitle"));
    titleLabel_->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;color:#1A1A1A;"));
    barRow->addWidget(back_);
    barRow->addSpacing(4);
    barRow->addWidget(titleLabel_, 1);
    column->addWidget(bar);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE;"));
    column->addWidget(line);

    // The order in which pages are added is their index: 0 loading, 1 error, 2 empty, 3 list.
    // buildBody() and bodyName() use these numbers, so a page added or moved here has to be
    // changed there too.
    body_ = new QStackedWidget(this);
    auto* loadingPage = new QWidget(body_);
    auto* loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, loadingPage), 0, Qt::AlignCenter);
    body_->addWidget(loadingPage);
    body_->addWidget(centredState(body_, StateSymbol::Kind::error, errorText_, &retry_));
    // retry_ was filled in by the call above, so the connection has to come after it. The task is
    // dropped: a QCoro task starts at once and runs on without its handle.
    connect(retry_, &QPushButton::clicked, this, [this] { loadMessages(); });
    QLabel* emptyText = nullptr;
    body_->addWidget(centredState(body_, StateSymbol::Kind::empty, emptyText, nullptr));
    emptyText->setText(kEmpty);

    model_ = new MessageListModel(MessageListModel::Order::oldestFirst, this);
    list_ = new PositionedList(body_);
    list_->setObjectName(QStringLiteral("mergerList"));
    // Both callbacks are in place before the list gets its model, so it can measure and build rows
    // from the start. They read model_, which therefore has to exist first.
    list_->setEstimatedHeight([this](int row) { return model_->estimatedHeight(row); });
    list_->setRowFactory([this](int row) { return buildRow(row); });
    list_->setModel(model_);
    body_->addWidget(list_);
    // The rows follow the window's text scale while the record is open.
    MessageRowLook::follow(container_, this, [this] { model_->setLook(MessageRowLook::of(this)); });
    column->addWidget(body_, 1);

    buildBody();
    // Comes last because the load runs at once up to its first wait and already touches the
    // stacked views and the model.
    loadMessages();
}

MergerMessageDetailPage::~MergerMessageDetailPage() = default;

// Returns the full text; only the label in the bar is cut to kMaxTitleUnits.
QString MergerMessageDetailPage::title() const { return title_.isEmpty() ? kDefaultTitle : title_; }

// The names stand in the order of the stacked pages. An index outside them, such as -1 for an
// empty stack, gives an empty string.
QString MergerMessageDetailPage::bodyName() const {
    static const QStringList names{QStringLiteral("loading"), QStringLiteral("error"), QStringLiteral("empty"),
                                   QStringLiteral("list")};
    return names.value(body_->currentIndex());
}

// Serves both the first load and the retry button. It shows the loading view, waits for the
// download and then settles on an error or the messages. Without a container there is no notifier
// to ask, so `loaded` stays empty and the load ends as a failure.
QCoro::Task<> MergerMessageDetailPage::loadMessages() {
    loading_ = true;
    error_.reset();
    buildBody();
    // Read again on each load and before any rows are built, since buildRow() copies it into every
    // bubble.
    ownUserId_ = container_ ? container_->read(userInfoProvider)->state().userId : std::nullopt;
    ChatNotifier* chat = container_ ? container_->read(chatProvider, conversationID_) : nullptr;
    std::optional<QList<ChatMessage>> loaded;
    // Made before the wait, from the page and a number newly taken from loads_, and tested after
    // it.
    const CallGuard guard(this, loads_.next());
    if (chat) {
        QCoro::Task<std::optional<QList<ChatMessage>>> download = chat->downloadMergerMessage(msgId_);
        loaded = co_await std::move(download);
    }
    // Must stay ahead of every use of a member below: while the download was pending the page may
    // have been closed or another load started.
    if (!guard) co_return;
    loading_ = false;
    // No value means failure, while an empty list is a success and leads to the empty view. A
    // failure leaves messages_ as it was, but buildBody() checks the error first.
    if (!loaded) {
        error_ = kLoadFailed;
    } else {
        // messages_ is set before the model, because rows built from the model look up their
        // neighbours in messages_. The look also goes in ahead of the messages, so they arrive
        // with the current text scale.
        messages_ = *loaded;
        model_->setLook(MessageRowLook::of(this));
        model_->setMessages(messages_);
    }
    buildBody();
}

// The order of the tests is the priority: loading hides an earlier error, and an error hides
// messages from an earlier load.
void MergerMessageDetailPage::buildBody() {
    if (loading_) {
        body_->setCurrentIndex(0);
    } else if (error_) {
        errorText_->setText(*error_);
        body_->setCurrentIndex(1);
    } else if (messages_.isEmpty()) {
        body_->setCurrentIndex(2);
    } else {
        body_->setCurrentIndex(3);
    }
}

QWidget* MergerMessageDetailPage::buildRow(int row) {
    const ChatMessage& message = model_->messageAt(row);
    MessageBubble::Inputs in;
    in.message = message;
    // Relies on row and list position being the same, which holds because the model is set to
    // oldest first and was given this very list.
    in.showTime = shouldShowTime(messages_, row);
    in.ownUserId = ownUserId_;
    // The handler keeps its own copy of the message, as the reference into the model need not last
    // until the click.
    if (message.type() == 10) in.onTap = [this, message] { handleNestedMergerTap(message); };
    in.menuItems = menuItems(message);
    in.onMenuDismissed = [] {};
    // Asks for the list when it is needed instead of copying it into every row. The guarded
    // pointer gives an empty list if the page has gone by then.
    in.mediaList = [page = QPointer<MergerMessageDetailPage>(this)] {
        return page ? page->messages_ : QList<ChatMessage>();
    };
    in.hideReadState = true;
    in.selectableText = true;
    in.senderNameColor = AppTheme::lightTheme().onSurface;
    in.look = model_->look();
    return new MessageBubble(std::move(in));
}

// Group tips get no menu. Types 1 and 3 get copy followed by complaint, and the rest get complaint
// alone, so a message of type 5 has one entry.
QList<MessageActionMenuItem> MergerMessageDetailPage::menuItems(const ChatMessage& message) {
    if (message.groupTipsData()) return {};
    QList<MessageActionMenuItem> items;
    if (message.type() == 1 || message.type() == 3) {
        // Turns null when the page is destroyed, so the copy handler never receives a dangling
        // widget.
        QPointer<QWidget> self(this);
        items.append({kCopy, QStringLiteral("assets/images/profile/menu_copy.png"), {},
                      [self, message] { ChatActionsHandler::handleCopy(message, self); }});
    }
    items.append({kComplaint, QStringLiteral("assets/images/profile/menu_complaint.png"), {},
                  [this] { handleComplaint(); }});
    return items;
}

void MergerMessageDetailPage::handleComplaint() { DesktopComplaintDialog::show(this); }

void MergerMessageDetailPage::handleNestedMergerTap(const ChatMessage& message) {
    // Type 10 alone made the row clickable; the record's data can still be absent, and its title
    // is needed below.
    if (!message.mergerMessage()) return;
    Router* router = Router::of(this);
    if (!router) {
        Log::w(QStringLiteral("聊天记录页不在路由中，无法打开嵌套记录"));
        return;
    }
    // The nested page gets its own message id but keeps this conversation, so it downloads through
    // the same chat notifier. It is pushed on top, which lets its back button return here.
    router->push(location(message.msgId(), message.mergerMessage()->title, conversationID_));
}

void MergerMessageDetailPage::goBack() {
    // Does nothing outside a router or when this is the only page on it.
    if (Router* router = Router::of(this); router && router->canPop()) router->pop();
}

}  // namespace velora
