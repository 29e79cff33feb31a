/*
 * Lets the user choose the conversations a message is forwarded to, on pages that fill the window.
 * ForwardDestinationPage holds the whole selection as ids with a kind prefix and opens the
 * contacts or groups page, which works on bare ids and hands back the new choice for its kind.
 * Each page is run by a static pick coroutine: it presents the page, waits for the finished signal
 * and returns what the page stored in chosen_ before finishing. The two choice pages share the
 * search, rows and ticks of ForwardChoicePage, supply the items from their provider and refresh
 * whenever that provider changes.
 */
#include "features/chat/presentation/pages/desktop/forward_pickers.h"

#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/async/signal_awaiter.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerForwardIcons() { Q_INIT_RESOURCE(forward_icons); }

namespace velora {

namespace {

// Both kinds share one list in ForwardDestinationPage, and the prefix tells them apart. It is cut
// off before a choice page sees the ids and put back in replaceKind.
const QString kC2cPrefix = QStringLiteral("c2c_");
const QString kGroupPrefix = QStringLiteral("group_");
const QColor kAccent(0x67, 0x50, 0xA4);

WindowCard::Options fullWindow(const QString& name) {
    // Each page passes through here in its base initialiser, so the icons are registered before
    // the page loads one.
    registerForwardIcons();
    // The card fills the window: a page over the chat, not a dimmed dialog.
    // Escape is left to the shell, which closes only the topmost page.
    return WindowCard::Options{.dismissible = false,
                               .escapeCloses = false,
                               .radius = 0,
                               .dimAlpha = 0,
                               .cardName = name,
                               .bottomSheetFraction = 1.0};
}

// A row that runs its action on a left click.
class TapRow : public QWidget {
public:
    // The styled background is needed because a plain QWidget subclass does not paint a style
    // sheet's background, and the hover colours of the rows depend on it.
    TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    // QWidget ignores a press by default, which would pass it to the parent; accepting it makes
    // the matching release arrive here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the row, so pressing and then dragging off cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// Left unconnected, because the pages differ: on a choice page the arrow confirms, on the
// destination page it closes without a result.
QToolButton* backArrow(QWidget* parent) {
    auto* back = new QToolButton(parent);
    back->setObjectName(QStringLiteral("forwardBackButton"));
    back->setIcon(QIcon(QStringLiteral(":/assets/icons/desktop/back-arrow.svg")));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QStringLiteral("返回"));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:4px;}"
                                       "QToolButton:hover{background:#F0F0F0;border-radius:4px;}"));
    return back;
}

// The bar at the top of each page: back arrow, title, and room on the right.
QHBoxLayout* appBar(QWidget* bar, QToolButton* back, const QString& title) {
    bar->setObjectName(QStringLiteral("forwardAppBar"));
    bar->setFixedHeight(56);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#forwardAppBar{background:white;border-bottom:1px solid #EDEDED;}"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(back);
    auto* label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("forwardTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    // The title takes all spare width, so anything the caller adds to the returned row lands at
    // the right edge, as the confirm button does.
    row->addWidget(label, 1);
    return row;
}

// No margins or spacing, so the bars of a page reach the window's edges and touch each other.
QVBoxLayout* pageColumn(QWidget* card) {
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

}  // namespace

// ---- check ----

ChoiceCheck::ChoiceCheck(bool ticked, QWidget* parent) : QWidget(parent), ticked_(ticked) {
    setFixedSize(22, 22);
    // Clicks go to the row underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChoiceCheck::setTicked(bool ticked) {
    // Callers set every row's tick without looking for changes; only a real change repaints.
    if (ticked_ == ticked) return;
    ticked_ = ticked;
    update();
}

void ChoiceCheck::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so that the 1.5 wide outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (!ticked_) {
        p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(box);
    QPainterPath tick;
    // The tick is given in fractions of the 20 × 20 box: it runs from (6.6, 11.4) down to (9.8,
    // 14.6) and up to (15.6, 8.2).
    tick.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    tick.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.36);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// ---- choice page ----

ForwardChoicePage::ForwardChoicePage(QWidget* context, ProviderContainer* container, QStringList initial, Texts texts)
    : WindowCard(context, fullWindow(texts.objectName + QStringLiteral("Card"))),
      container_(container),
      texts_(std::move(texts)) {
    // The base initialiser reads texts.objectName before texts is moved into texts_; this holds
    // because bases are initialised first. From here on only texts_ may be used.
    setObjectName(texts_.objectName);
    // Each id goes in once. toggle removes a single occurrence, so a duplicate would leave the row
    // ticked after it was unticked.
    for (const QString& id : initial)
        if (!selected_.contains(id)) selected_.append(id);
}

QCoro::Task<std::optional<QStringList>> ForwardChoicePage::run(ForwardChoicePage* page) {
    // Holding the shared result here lets the coroutine read it after the wait without touching
    // the page again.
    const std::shared_ptr<std::optional<QStringList>> chosen = page->chosen_;
    // The wait is set up before the page is presented, so a finish cannot slip past it.
    auto closing = awaitSignal(page, &WindowCard::finished);
    page->present();
    page->search_->setFocus();
    co_await closing;
    co_return *chosen;
}

// Called from the subclass constructors and not from this class's own: the refresh at the end asks
// for items and loading state, and those calls do not reach a subclass while its base is still
// being constructed.
void ForwardChoicePage::build() {
    QVBoxLayout* column = pageColumn(card());
    column->addWidget(buildAppBar());
    column->addWidget(buildSearchBar());

    selectAll_ = new TapRow([this] { toggleAllVisible(); }, card());
    selectAll_->setObjectName(QStringLiteral("forwardSelectAll"));
    selectAll_->setFixedHeight(48);
    selectAll_->setStyleSheet(QStringLiteral("#forwardSelectAll{background:white;border-bottom:1px solid #F2F2F2;}"));
    auto* allRow = new QHBoxLayout(selectAll_);
    allRow->setContentsMargins(16, 0, 16, 0);
    allRow->setSpacing(12);
    selectAllCheck_ = new ChoiceCheck(false, selectAll_);
    allRow->addWidget(selectAllCheck_);
    auto* allText = new QLabel(QStringLiteral("全选"), selectAll_);
    allText->setStyleSheet(QStringLiteral("font-size:14px;color:#1A1A1A;"));
    allRow->addWidget(allText, 1);
    column->addWidget(selectAll_);

    auto* scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("forwardRowsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    // The host stacks the placeholder, the spinner and the rows; refresh sees to it that only one
    // of them shows.
    rowsHost_ = new QWidget(scroll);
    rowsHost_->setObjectName(QStringLiteral("forwardRows"));
    rowsHost_->setStyleSheet(QStringLiteral("#forwardRows{background:white;}"));
    auto* hostColumn = new QVBoxLayout(rowsHost_);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(0);
    placeholder_ = new QLabel(rowsHost_);
    placeholder_->setObjectName(QStringLiteral("forwardPlaceholder"));
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setContentsMargins(16, 48, 16, 0);
    placeholder_->setStyleSheet(QStringLiteral("font-size:14px;color:#999999;"));
    hostColumn->addWidget(placeholder_);
    spinner_ = new Spinner(kAccent, 28, rowsHost_);
    spinner_->setObjectName(QStringLiteral("forwardSpinner"));
    hostColumn->addSpacing(8);
    hostColumn->addWidget(spinner_, 0, Qt::AlignHCenter);
    // The rows have a layout of their own, so refresh can append to it and they still stay below
    // the spinner and above the stretch.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    hostColumn->addLayout(rows_);
    hostColumn->addStretch(1);
    scroll->setWidget(rowsHost_);
    column->addWidget(scroll, 1);
    // Must come last: it sets the placeholder, the spinner, the select-all row and the confirm
    // button, all of which have to exist by now.
    refresh();
}

QWidget* ForwardChoicePage::buildAppBar() {
    auto* bar = new QWidget(card());
    back_ = backArrow(bar);
    // The back arrow keeps what was chosen here, like the confirm button.
    connect(back_, &QToolButton::clicked, this, &ForwardChoicePage::confirm);
    QHBoxLayout* row = appBar(bar, back_, texts_.title);
    // Created without text; refreshCounts writes the label with the number chosen.
    confirm_ = new QPushButton(bar);
    confirm_->setObjectName(QStringLiteral("forwardConfirmButton"));
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:white;background:#6750A4;border-radius:6px;"
                                           "padding:6px 14px;font-size:13px;}"));
    connect(confirm_, &QPushButton::clicked, this, &ForwardChoicePage::confirm);
    row->addWidget(confirm_);
    return bar;
}

QWidget* ForwardChoicePage::buildSearchBar() {
    auto* bar = new QWidget(card());
    bar->setObjectName(QStringLiteral("forwardSearchBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#forwardSearchBar{background:white;}"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(0);
    auto* field = new QWidget(bar);
    field->setObjectName(QStringLiteral("forwardSearchField"));
    field->setAttribute(Qt::WA_StyledBackground);
    field->setStyleSheet(QStringLiteral("#forwardSearchField{background:#F5F5F5;border-radius:8px;}"));
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(12, 0, 4, 0);
    search_ = new QLineEdit(field);
    search_->setObjectName(QStringLiteral("forwardSearchEdit"));
    search_->setPlaceholderText(texts_.searchHint);
    search_->setFixedHeight(36);
    search_->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:14px;}"));
    fieldRow->addWidget(search_, 1);
    clear_ = new QToolButton(field);
    clear_->setObjectName(QStringLiteral("forwardSearchClear"));
    clear_->setText(QStringLiteral("✕"));
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setStyleSheet(QStringLiteral("QToolButton{border:none;color:#999999;padding:2px 6px;}"));
    clear_->hide();
    fieldRow->addWidget(clear_);
    row->addWidget(field);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Trimmed, so typing only spaces counts as no search and leaves the full list and no clear
        // button.
        keyword_ = text.trimmed();
        clear_->setVisible(!keyword_.isEmpty());
        refresh();
    });
    // Clearing the field fires textChanged, so the handler above empties the keyword, hides this
    // button and rebuilds the rows.
    connect(clear_, &QToolButton::clicked, search_, &QLineEdit::clear);
    return bar;
}

QList<ForwardChoiceItem> ForwardChoicePage::visibleItems() const {
    const QList<ForwardChoiceItem> all = items();
    if (keyword_.isEmpty()) return all;
    // Only the keyword is lowered here. The match ignores case because the subclasses already put
    // their searchTexts in lower case, which a new subclass must do too.
    const QString key = keyword_.toLower();
    QList<ForwardChoiceItem> shown;
    for (const ForwardChoiceItem& item : all)
        for (const QString& text : item.searchTexts)
            if (text.contains(key)) {
                // One matching text is enough, and leaving the inner loop here keeps an item that
                // matches in two texts from being listed twice.
                shown.append(item);
                break;
            }
    return shown;
}

QStringList ForwardChoicePage::visibleIds() const {
    QStringList ids;
    for (const ForwardChoiceItem& item : visibleItems()) ids.append(item.id);
    return ids;
}

bool ForwardChoicePage::allVisibleSelected() const {
    const QStringList visible = visibleIds();
    // Without this an empty list would count as fully selected and show a tick.
    if (visible.isEmpty()) return false;
    for (const QString& id : visible)
        if (!selected_.contains(id)) return false;
    return true;
}

void ForwardChoicePage::toggle(const QString& id) {
    // removeOne reports whether the id was there, so one call both tests and unticks. New ids go
    // to the end, which keeps the selection in the order it was made.
    if (!selected_.removeOne(id)) selected_.append(id);
    // Only the tick changes. The rows are not built again, so the row whose click is running stays
    // alive and the scroll position is kept.
    for (const auto& [rowId, row] : rowWidgets_)
        if (rowId == id)
            if (auto* check = row->findChild<ChoiceCheck*>()) check->setTicked(selected_.contains(id));
    refreshCounts();
}

void ForwardChoicePage::toggleAllVisible() {
    const QStringList visible = visibleIds();
    // Works on the rows the search leaves, never on hidden ones. With a, b and c chosen and only a
    // and b in view, it drops a and b and keeps c; with only a of the two chosen, it adds b.
    if (allVisibleSelected()) {
        for (const QString& id : visible) selected_.removeOne(id);
    } else {
        for (const QString& id : visible)
            if (!selected_.contains(id)) selected_.append(id);
    }
    for (const auto& [id, row] : rowWidgets_)
        if (auto* check = row->findChild<ChoiceCheck*>()) check->setTicked(selected_.contains(id));
    refreshCounts();
}

// The result is stored before finish, as run reads it once the finished signal arrives. An empty
// selection is a valid result too: it tells the destination page to drop this kind, unlike a close
// without a choice.
void ForwardChoicePage::confirm() {
    *chosen_ = selected_;
    finish(true);
}

// Visibility includes the parents, so the text is also empty while the page itself is not on
// screen.
QString ForwardChoicePage::placeholderText() const { return placeholder_->isVisible() ? placeholder_->text() : QString(); }

// Finds only rows built by the last refresh; an id the search has filtered out gives null even
// when it is selected.
QWidget* ForwardChoicePage::rowOf(const QString& id) const {
    for (const auto& [rowId, row] : rowWidgets_)
        if (rowId == id) return row;
    return nullptr;
}

QWidget* ForwardChoicePage::buildRow(const ForwardChoiceItem& item) {
    // The lambda below outlives the item, a temporary of refresh, so it captures its own copy of
    // the id.
    const QString id = item.id;
    auto* row = new TapRow([this, id] { toggle(id); }, rowsHost_);
    row->setObjectName(QStringLiteral("forwardRow"));
    row->setMinimumHeight(64);
    row->setStyleSheet(QStringLiteral("#forwardRow{background:white;}#forwardRow:hover{background:#F7F7F7;}"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    // The tick is read from selected_, which is how a choice survives the rebuilding of rows on
    // every search or provider change.
    line->addWidget(new ChoiceCheck(selected_.contains(id), row));
    UserAvatar::Params avatar;
    avatar.faceUrl = item.faceUrl;
    avatar.name = item.avatarName;
    avatar.size = 44;
    avatar.radius = 12;
    auto* face = new UserAvatar(std::move(avatar), row);
    // Clicks on the avatar have to reach the row underneath.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(face);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(item.name, row);
    name->setObjectName(QStringLiteral("forwardRowName"));
    // Names come from other people, so text that looks like markup is shown as typed.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
    texts->addWidget(name);
    if (!item.subtitle.isEmpty()) {
        auto* sub = new QLabel(item.subtitle, row);
        sub->setObjectName(QStringLiteral("forwardRowSubtitle"));
        sub->setTextFormat(Qt::PlainText);
        sub->setStyleSheet(QStringLiteral("font-size:12px;color:#999999;"));
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    return row;
}

void ForwardChoicePage::refresh() {
    // rows_ is the last thing refresh needs that build creates, so a call before that point does
    // nothing.
    if (!rows_) return;
    for (const auto& [id, row] : rowWidgets_) {
        // deleteLater acts only when control is back in the event loop; hiding keeps the old rows
        // from showing beside the new ones until then.
        row->hide();
        row->deleteLater();
    }
    rowWidgets_.clear();
    const QList<ForwardChoiceItem> shown = visibleItems();
    QString text;
    // Loading comes before an error, and an error before the items. A reload therefore swaps rows
    // already listed for the spinner, while selected_ stays untouched.
    const bool loading = isLoading();
    if (loading) {
        // The spinner alone.
    } else if (const std::optional<QString> error = loadError()) {
        // The group list's own error already reads "加载失败: …"; the prefix is not doubled.
        const QString prefix = QStringLiteral("加载失败: ");
        text = error->startsWith(prefix) ? *error : prefix + *error;
    } else if (shown.isEmpty()) {
        // Tells an empty list apart from a search without matches, though items() may hold entries
        // in the second case.
        text = keyword_.isEmpty() ? texts_.empty : texts_.notFound;
    } else {
        for (const ForwardChoiceItem& item : shown) {
            QWidget* row = buildRow(item);
            rows_->addWidget(row);
            // The shown order is kept together with the ids; toggle, toggleAllVisible and rowOf
            // find their rows through this list.
            rowWidgets_.append({item.id, row});
        }
    }
    placeholder_->setText(text);
    placeholder_->setVisible(!text.isEmpty());
    spinner_->setVisible(loading);
    // With no rows, whether loading, failed or empty, there is nothing to select.
    selectAll_->setVisible(!rowWidgets_.isEmpty());
    // A new keyword changes which rows count as visible, so the select-all tick has to be worked
    // out again even though the selection is the same.
    refreshCounts();
}

void ForwardChoicePage::refreshCounts() {
    // Counts the whole selection, including ids the search hides, while the tick below looks only
    // at the visible ones. With three chosen and a search showing one of them, the button reads 3
    // and the tick is set.
    confirm_->setText(QStringLiteral("确定(%1)").arg(selected_.size()));
    selectAllCheck_->setTicked(allVisibleSelected());
}

// ---- contacts ----

ContactsSelectionPage::ContactsSelectionPage(QWidget* context, ProviderContainer* container,
                                             QStringList initialUserIds)
    : ForwardChoicePage(context, container, std::move(initialUserIds),
                        Texts{QStringLiteral("选择联系人"), QStringLiteral("搜索联系人"),
                              QStringLiteral("未找到匹配的联系人"), QStringLiteral("暂无联系人"),
                              QStringLiteral("forwardContactsPage")}) {
    // The page is complete before the provider is watched, so refresh finds its widgets whenever a
    // change arrives.
    build();
    if (!container_) return;
    container_->watch(contactsProvider, this, [this](ContactsNotifier*) { refresh(); });
    // The load is asked for after the next frame and not inside the constructor. The container is
    // held weakly because it may be gone by then.
    QPointer<ProviderContainer> owner = container_;
    afterNextFrame(this, [owner] {
        if (owner) owner->read(contactsProvider)->loadContacts(false);
    });
}

QCoro::Task<std::optional<QStringList>> ContactsSelectionPage::pick(QWidget* context, ProviderContainer* container,
                                                                    QStringList initialUserIds) {
    return run(new ContactsSelectionPage(context, container, std::move(initialUserIds)));
}

QList<ForwardChoiceItem> ContactsSelectionPage::items() const {
    QList<ForwardChoiceItem> list;
    // Without a container the page still opens and shows the text for an empty list.
    if (!container_) return list;
    for (const Contact& c : container_->read(contactsProvider)->state().contacts()) {
        ForwardChoiceItem item;
        item.id = c.userID;
        item.name = c.nickName;
        // The second line appears only for a contact with a remark; buildRow leaves the label out
        // when this is empty.
        item.subtitle = c.remark.isEmpty() ? QString() : QStringLiteral("备注: ") + c.remark;
        item.faceUrl = c.faceUrl;
        item.avatarName = c.nickName;
        // In lower case, as visibleItems expects. A contact named "Anna" with the remark "Boss" is
        // found by "ann" as well as by "BO".
        item.searchTexts = {c.nickName.toLower(), c.remark.toLower()};
        list.append(item);
    }
    return list;
}

// A missing container counts as not loading; otherwise the spinner would turn for ever.
bool ContactsSelectionPage::isLoading() const {
    return container_ && container_->read(contactsProvider)->state().isLoading;
}

// ---- groups ----

GroupsSelectionPage::GroupsSelectionPage(QWidget* context, ProviderContainer* container, QStringList initialGroupIds)
    : ForwardChoicePage(context, container, std::move(initialGroupIds),
                        Texts{QStringLiteral("选择群聊"), QStringLiteral("搜索群聊"), QStringLiteral("未找到匹配的群聊"),
                              QStringLiteral("暂无群聊"), QStringLiteral("forwardGroupsPage")}) {
    // Same order as on the contacts page: build first, then watch, then load after the next frame.
    build();
    if (!container_) return;
    container_->watch(groupsProvider, this, [this](GroupsNotifier*) { refresh(); });
    QPointer<ProviderContainer> owner = container_;
    afterNextFrame(this, [owner] {
        if (owner) owner->read(groupsProvider)->loadGroups(false);
    });
}

QCoro::Task<std::optional<QStringList>> GroupsSelectionPage::pick(QWidget* context, ProviderContainer* container,
                                                                  QStringList initialGroupIds) {
    return run(new GroupsSelectionPage(context, container, std::move(initialGroupIds)));
}

QList<ForwardChoiceItem> GroupsSelectionPage::items() const {
    QList<ForwardChoiceItem> list;
    if (!container_) return list;
    for (const Group& g : container_->read(groupsProvider)->state().groups) {
        ForwardChoiceItem item;
        item.id = g.groupID;
        item.name = g.displayName();
        item.subtitle = QString::number(g.memberCount) + QStringLiteral("人");
        item.faceUrl = g.faceUrl;
        item.avatarName = g.displayName();
        // A group is also found by its id, although the row shows only the name and the member
        // count.
        item.searchTexts = {g.displayName().toLower(), g.groupID.toLower()};
        list.append(item);
    }
    return list;
}

bool GroupsSelectionPage::isLoading() const { return container_ && container_->read(groupsProvider)->state().isLoading; }

// refresh shows this text in place of the rows, but only once loading has ended.
std::optional<QString> GroupsSelectionPage::loadError() const {
    if (!container_) return std::nullopt;
    return container_->read(groupsProvider)->state().error;
}

// ---- destination ----

ForwardDestinationPage::ForwardDestinationPage(QWidget* context, ProviderContainer* container)
    : WindowCard(context, fullWindow(QStringLiteral("forwardDestinationCard"))), container_(container) {
    setObjectName(QStringLiteral("forwardDestinationPage"));
    QVBoxLayout* column = pageColumn(card());
    auto* bar = new QWidget(card());
    back_ = backArrow(bar);
    // Closes without storing anything in chosen_, so the choice made so far is dropped. On a
    // choice page the same arrow keeps it.
    connect(back_, &QToolButton::clicked, this, [this] { finish(false); });
    appBar(bar, back_, QStringLiteral("选择转发到"));
    column->addWidget(bar);

    auto* body = new QWidget(card());
    body->setObjectName(QStringLiteral("forwardDestinationBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#forwardDestinationBody{background:#F7F7F7;}"));
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 12, 0, 0);
    // The gap of 1 lets the grey body show between the white rows and serves as the line dividing
    // them.
    rows->setSpacing(1);
    // The actions drop the task they get back. A QCoro task starts at once and runs on without its
    // handle, and navigate applies the result itself.
    contactsRow_ = buildDestinationItem(QStringLiteral("contact-forward.svg"), QStringLiteral("联系人"),
                                        [this] { navigateToContacts(); }, body);
    groupsRow_ = buildDestinationItem(QStringLiteral("group-forward.svg"), QStringLiteral("群聊"),
                                      [this] { navigateToGroups(); }, body);
    rows->addWidget(contactsRow_);
    rows->addWidget(groupsRow_);
    rows->addStretch(1);
    column->addWidget(body, 1);

    // Sits under the stretching body, so hiding it gives its 60 pixels to the body.
    bottomBar_ = new QWidget(card());
    bottomBar_->setObjectName(QStringLiteral("forwardBottomBar"));
    bottomBar_->setAttribute(Qt::WA_StyledBackground);
    bottomBar_->setStyleSheet(QStringLiteral("#forwardBottomBar{background:white;border-top:1px solid #EDEDED;}"));
    bottomBar_->setFixedHeight(60);
    auto* barRow = new QHBoxLayout(bottomBar_);
    barRow->setContentsMargins(16, 0, 16, 0);
    count_ = new QLabel(bottomBar_);
    count_->setObjectName(QStringLiteral("forwardSelectedCount"));
    count_->setStyleSheet(QStringLiteral("font-size:14px;color:#333333;"));
    barRow->addWidget(count_, 1);
    send_ = new QPushButton(QStringLiteral("发送"), bottomBar_);
    send_->setObjectName(QStringLiteral("forwardSendButton"));
    send_->setCursor(Qt::PointingHandCursor);
    send_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:white;background:#6750A4;border-radius:6px;"
                                        "padding:8px 22px;font-size:14px;}"));
    connect(send_, &QPushButton::clicked, this, &ForwardDestinationPage::send);
    barRow->addWidget(send_);
    column->addWidget(bottomBar_);
    // The selection starts empty, so this hides the bottom bar.
    refresh();
}

QCoro::Task<std::optional<QStringList>> ForwardDestinationPage::pick(QWidget* context, ProviderContainer* container) {
    auto* page = new ForwardDestinationPage(context, container);
    // As in ForwardChoicePage::run, the result is held apart from the page and the wait is set up
    // before presenting.
    const std::shared_ptr<std::optional<QStringList>> chosen = page->chosen_;
    auto closing = awaitSignal(page, &WindowCard::finished);
    page->present();
    co_await closing;
    co_return *chosen;
}

QWidget* ForwardDestinationPage::buildDestinationItem(const QString& icon, const QString& label,
                                                      std::function<void()> action, QWidget* parent) {
    // The picture and the labels are children without click handling of their own, so a click
    // anywhere on the row runs the action.
    auto* row = new TapRow(std::move(action), parent);
    row->setObjectName(QStringLiteral("forwardDestinationItem"));
    row->setFixedHeight(56);
    row->setStyleSheet(QStringLiteral("#forwardDestinationItem{background:white;}"
                                      "#forwardDestinationItem:hover{background:#F2F2F2;}"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);
    auto* picture = new QLabel(row);
    picture->setPixmap(QIcon(QStringLiteral(":/assets/icons/desktop/") + icon).pixmap(24, 24));
    line->addWidget(picture);
    auto* text = new QLabel(label, row);
    text->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
    line->addWidget(text, 1);
    auto* chevron = new QLabel(QStringLiteral("›"), row);
    chevron->setStyleSheet(QStringLiteral("font-size:20px;color:#BBBBBB;"));
    line->addWidget(chevron);
    return row;
}

void ForwardDestinationPage::replaceKind(const QString& prefix, const QStringList& ids) {
    // Swaps the ids of one kind and leaves the other alone. With c2c_a, group_g and c2c_b
    // selected, picking b and d for contacts gives group_g, c2c_b, c2c_d: the other kind moves to
    // the front and a is gone.
    QStringList kept;
    for (const QString& id : selected_)
        if (!id.startsWith(prefix)) kept.append(id);
    for (const QString& id : ids)
        if (!kept.contains(prefix + id)) kept.append(prefix + id);
    selected_ = kept;
    refresh();
}

// The prefix and the flag must agree: the flag chooses the page, the prefix decides which ids are
// passed in and replaced.
QCoro::Task<> ForwardDestinationPage::navigateToContacts() { return navigate(kC2cPrefix, false); }

QCoro::Task<> ForwardDestinationPage::navigateToGroups() { return navigate(kGroupPrefix, true); }

// The prefix is taken by value, since the coroutine is still using it long after the caller has
// returned.
QCoro::Task<> ForwardDestinationPage::navigate(QString prefix, bool groups) {
    QStringList initial;
    // Hands the page its earlier choice as bare ids: "c2c_u1" goes in as "u1", so its row starts
    // ticked.
    for (const QString& id : selected_)
        if (id.startsWith(prefix)) initial.append(id.mid(prefix.size()));
    // Made before the wait, so that it can tell afterwards whether this page still exists.
    const CallGuard guard(this);
    auto picking = groups ? GroupsSelectionPage::pick(this, container_, initial)
                          : ContactsSelectionPage::pick(this, container_, initial);
    const std::optional<QStringList> picked = co_await picking;
    // The guard is tested first, since isFinished reads the page. With no result the selection
    // stays as it was, but an empty list passes and clears this kind.
    if (!guard || isFinished() || !picked) co_return;
    replaceKind(prefix, *picked);
}

void ForwardDestinationPage::send() {
    // A sent list is never empty, even if this is called while the bar with the button is hidden.
    if (selected_.isEmpty()) return;
    *chosen_ = selected_;
    // Comes after the result is stored, because pick reads it as soon as the page reports that it
    // has finished.
    finish(true);
}

void ForwardDestinationPage::refresh() {
    // The send button can be reached only while something is chosen. The count covers both kinds:
    // two contacts and one group read as 3.
    bottomBar_->setVisible(!selected_.isEmpty());
    count_->setText(QStringLiteral("已选择 %1 个会话").arg(selected_.size()));
}

}  // namespace velora
