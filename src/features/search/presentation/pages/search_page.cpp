/*
 * The search page: a field, the history chips, the scope tabs and a results area, all drawn from
 * the shared search provider's state. Typing starts a search after a pause, while submitting
 * searches at once and also records the keyword. Neither touches the results directly: the
 * provider changes its state, the watch set up in the constructor calls refresh(), and that picks
 * the visible view and refills the list. Scrolling near the end, or a list too short to scroll,
 * asks the provider for more conversations, which comes back through the same path.
 */
#include "features/search/presentation/pages/search_page.h"

#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/search/presentation/pages/chip_flow_layout.h"
#include "features/search/presentation/pages/search_history.h"
#include "features/search/presentation/pages/search_page_parts.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/search_result_items.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/shell_assets.h"
#include "core/theme/app_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {

const QColor kAccent = QColor::fromRgba(AppTheme::accent);

// The tabs in their order, with the scope each stands for.
const QList<QPair<QString, SearchType>>& scopeTabs() {
    // The tab bar is filled in this order, so a position here is also a tab index; tabOf and the
    // click handler both rely on that.
    static const QList<QPair<QString, SearchType>> tabs{{QStringLiteral("全部"), SearchType::all},
                                                        {QStringLiteral("联系人"), SearchType::contacts},
                                                        {QStringLiteral("群聊"), SearchType::groups},
                                                        {QStringLiteral("聊天记录"), SearchType::messages}};
    return tabs;
}

int tabOf(SearchType type) {
    for (qsizetype i = 0; i < scopeTabs().size(); ++i)
        if (scopeTabs().at(i).second == type) return int(i);
    // A scope without a tab of its own falls back to the first tab.
    return 0;
}

// The scopes in which scrolling may load more; the other two never ask for another page.
bool pagesConversations(SearchType type) { return type == SearchType::all || type == SearchType::messages; }

QPushButton* chipButton(QWidget* parent, const QString& objectName) {
    auto* chip = new QPushButton(parent);
    chip->setObjectName(objectName);
    chip->setCursor(Qt::PointingHandCursor);
    // Half of this height is the radius of 15 below, which makes the ends of the chip fully round.
    chip->setFixedHeight(30);
    chip->setStyleSheet(QStringLiteral("QPushButton{background:#F2F3F5;border:none;border-radius:15px;padding:0 12px;"
                                       "color:#333333;font-size:13px;}QPushButton:hover{background:#E8E9EB;}"));
    return chip;
}

// Builds a glyph above a text, with the label handed back through `text` for the caller to fill.
// There is a stretch above the content but none below it: the caller adds its own widgets first
// and then a stretch of 2, which leaves a third of the spare height above and two thirds below.
QWidget* centredNotice(QWidget* parent, const QString& objectName, const QString& glyph, QLabel** text) {
    auto* view = new QWidget(parent);
    view->setObjectName(objectName);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* icon = new QLabel(glyph, view);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size:40px;color:#CCCCCC;"));
    column->addWidget(icon);
    *text = new QLabel(view);
    (*text)->setTextFormat(Qt::PlainText);
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setWordWrap(true);
    (*text)->setStyleSheet(QStringLiteral("font-size:14px;color:#999999;"));
    column->addWidget(*text);
    return view;
}

}  // namespace

SearchPage::SearchPage(ProviderContainer* container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("searchPage"));
    // Needed for a QWidget subclass to paint the background its stylesheet gives it.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#searchPage{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: back, the field with its clear icon, "搜索".
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(searchBackButton(this));
    auto* box = new QWidget(header);
    box->setObjectName(QStringLiteral("searchFieldBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#searchFieldBox{background:#F2F3F5;border-radius:8px;}"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 4, 0);
    field_ = new QLineEdit(box);
    field_->setObjectName(QStringLiteral("searchPageField"));
    field_->setPlaceholderText(QStringLiteral("输入搜索内容"));
    field_->setFixedHeight(36);
    field_->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:14px;}"));
    boxRow->addWidget(field_, 1);
    clear_ = new QToolButton(box);
    clear_->setObjectName(QStringLiteral("searchPageClear"));
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/ui/close.svg"), QSize(14, 14), 2.0,
                                      QColor(0x99, 0x99, 0x99))));
    clear_->setIconSize(QSize(14, 14));
    clear_->setFixedSize(26, 26);
    // The field starts empty; onTextChanged shows the icon once there is text.
    clear_->hide();
    boxRow->addWidget(clear_);
    row->addWidget(box, 1);
    submit_ = new QPushButton(QStringLiteral("搜索"), header);
    submit_->setObjectName(QStringLiteral("searchPageSubmit"));
    submit_->setCursor(Qt::PointingHandCursor);
    submit_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#3D8FED;font-size:14px;padding:0 6px;}"));
    row->addWidget(submit_);
    column->addWidget(header);

    // The history: a title row and the chips.
    historyView_ = new QWidget(this);
    historyView_->setObjectName(QStringLiteral("searchHistory"));
    auto* historyColumn = new QVBoxLayout(historyView_);
    historyColumn->setContentsMargins(16, 4, 16, 8);
    historyColumn->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("历史记录"), historyView_);
    title->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;color:#333333;"));
    titleRow->addWidget(title, 1);
    deleteHistory_ = new QToolButton(historyView_);
    deleteHistory_->setObjectName(QStringLiteral("searchHistoryDelete"));
    deleteHistory_->setAutoRaise(true);
    deleteHistory_->setCursor(Qt::PointingHandCursor);
    deleteHistory_->setToolTip(QStringLiteral("清空历史记录"));
    deleteHistory_->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/ui/delete.svg"), QSize(16, 16), 2.0,
                                              QColor(0x99, 0x99, 0x99))));
    deleteHistory_->setIconSize(QSize(16, 16));
    titleRow->addWidget(deleteHistory_);
    historyColumn->addLayout(titleRow);
    chipArea_ = new QWidget(historyView_);
    // The layout installs itself on chipArea_, which then owns it; rebuildHistory reaches it
    // through layout().
    new ChipFlowLayout(chipArea_);
    historyColumn->addWidget(chipArea_);
    column->addWidget(historyView_);

    // The scopes.
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("searchScopes"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    for (const auto& [text, type] : scopeTabs()) tabs_->addTab(text);
    tabs_->setStyleSheet(QStringLiteral(
        "QTabBar::tab{background:transparent;border:none;padding:8px 14px;color:#666666;font-size:14px;}"
        "QTabBar::tab:selected{color:#3D8FED;border-bottom:2px solid #3D8FED;}"));
    column->addWidget(tabs_);

    // The results area.
    stack_ = new QStackedWidget(this);
    progressView_ = new QWidget(stack_);
    progressView_->setObjectName(QStringLiteral("searchProgress"));
    auto* progressColumn = new QVBoxLayout(progressView_);
    progressColumn->addStretch(1);
    progressColumn->addWidget(new Spinner(kAccent, 28, progressView_), 0, Qt::AlignHCenter);
    progressColumn->addStretch(2);
    stack_->addWidget(progressView_);

    errorView_ = centredNotice(stack_, QStringLiteral("searchError"), QStringLiteral("⊗"), &errorText_);
    retry_ = new QPushButton(QStringLiteral("重试"), errorView_);
    retry_->setObjectName(QStringLiteral("searchRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setStyleSheet(QStringLiteral("QPushButton{background:#3D8FED;color:white;border:none;border-radius:6px;"
                                         "padding:6px 20px;font-size:14px;}"));
    // The cast holds because centredNotice gives its view a QVBoxLayout. The button has to go in
    // before the stretch, or it would end up at the bottom.
    static_cast<QVBoxLayout*>(errorView_->layout())->addWidget(retry_, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout*>(errorView_->layout())->addStretch(2);
    stack_->addWidget(errorView_);

    QLabel* emptyText = nullptr;
    emptyView_ = centredNotice(stack_, QStringLiteral("searchEmpty"), QStringLiteral("⌕"), &emptyText);
    emptyText->setText(QStringLiteral("未找到相关结果"));
    static_cast<QVBoxLayout*>(emptyView_->layout())->addStretch(2);
    stack_->addWidget(emptyView_);

    list_ = new QListView(stack_);
    list_->setObjectName(QStringLiteral("searchResults"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    model_ = new SearchResultsModel(-1, this);
    model_->setPageLayout(true);
    list_->setModel(model_);
    // A view owns neither its model nor its delegate, so both get a parent here: the page for the
    // model, the list for the delegate.
    list_->setItemDelegate(new SearchResultDelegate(model_, false, list_));
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);
    // While the stack is hidden this takes the spare height and keeps the header and the history
    // at the top. With the stack visible it gets nothing, as the stack has the only stretch factor
    // above 0.
    column->addStretch(0);

    // Also fires when the text is set from code, as a history chip and clearField do.
    connect(field_, &QLineEdit::textChanged, this, &SearchPage::onTextChanged);
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(field_->text()); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(field_->text()); });
    connect(clear_, &QToolButton::clicked, this, &SearchPage::clearField);
    connect(retry_, &QPushButton::clicked, this, [this] { submit(field_->text()); });
    connect(deleteHistory_, &QToolButton::clicked, this, [this] {
        // Reset before setHistory, which rebuilds the chips from this flag, so a history that
        // grows again starts collapsed.
        historyExpanded_ = false;
        setHistory({});
    });
    // tabBarClicked comes from the mouse alone, so refresh() setting the current tab does not end
    // up here. Its index is -1 for a click beside the tabs.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0 || index >= scopeTabs().size() || !container_) return;
        container_->read(searchProvider)->switchSearchType(scopeTabs().at(index).second);
    });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SearchPage::onScrolled);
    // The range changes when rows arrive or the window is resized; either can leave the list
    // without a scroll bar.
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SearchPage::pageIfUnfilled);
    if (container_) container_->watch(searchProvider, this, [this](SearchNotifier*) { refresh(); });

    // Loaded before the first refresh(), which shows the history block only when there are
    // entries.
    history_ = SearchHistory::load();
    rebuildHistory();
    refresh();
    // Runs once control is back in the event loop, so the shared search state is not changed while
    // the page is still being built. Clearing drops what an earlier visit left in the provider.
    // With the page as context, the call is dropped if the page is gone by then.
    QTimer::singleShot(0, this, [this] {
        if (!container_) return;
        container_->read(searchProvider)->clearSearch();
        container_->read(groupsProvider)->loadGroups(false);
        field_->setFocus();
    });
}

SearchPage::~SearchPage() { pause_.cancel(); }

SearchPage::ResultsView SearchPage::resultsView() const {
    // Asks about visibility relative to the page, so the answer is right even while the page
    // itself is not on screen.
    if (!stack_->isVisibleTo(this)) return ResultsView::none;
    QWidget* shown = stack_->currentWidget();
    if (shown == progressView_) return ResultsView::progress;
    if (shown == errorView_) return ResultsView::error;
    if (shown == emptyView_) return ResultsView::empty;
    return ResultsView::list;
}

// Puts off the search until typing rests for kPause. Each change cancels the one waiting: typing
// "a" and then "ab" within the pause searches for "ab" only. Nothing is recorded in the history on
// this path.
void SearchPage::onTextChanged(const QString& text) {
    clear_->setVisible(!text.isEmpty());
    pause_.cancel();
    if (!container_) return;
    // Blank text clears the results at once, without waiting for the pause.
    if (text.trimmed().isEmpty()) {
        container_->read(searchProvider)->clearSearch();
        return;
    }
    pause_ = Clock::instance().singleShot(kPause, this, [this, text] {
        if (container_) container_->read(searchProvider)->search(text);
    });
}

// Clearing a field with text already runs onTextChanged; the two calls after it cover a field that
// was empty, for which Qt sends no change signal.
void SearchPage::clearField() {
    field_->clear();
    pause_.cancel();
    if (container_) container_->read(searchProvider)->clearSearch();
}

void SearchPage::submit(const QString& text) {
    const QString keyword = text.trimmed();
    if (keyword.isEmpty() || !container_) return;
    // Stops the delayed search for the same text, which would otherwise run a second time after
    // this one.
    pause_.cancel();
    container_->read(searchProvider)->search(keyword);
    recordKeyword(keyword);
}

void SearchPage::recordKeyword(const QString& keyword) { setHistory(SearchHistory::recorded(history_, keyword)); }

// The single way the history changes after loading: list, chips, visibility and store move
// together. Writing comes last, so the page shows the new list even when the write fails.
void SearchPage::setHistory(QStringList history) {
    history_ = std::move(history);
    rebuildHistory();
    refresh();
    SearchHistory::store(history_);
}

void SearchPage::rebuildHistory() {
    QLayout* flow = chipArea_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        // Deleted later, not now: a click on a chip reaches this point through submit and
        // setHistory while that chip is still sending its signal. Deleting the layout item below
        // leaves the widget alone.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    chips_.clear();
    // The old button is about to be deleted, and a new one is made only when entries remain
    // hidden.
    expand_ = nullptr;
    // Shows at most kCollapsedEntries until expanded; a shorter history is shown whole, without
    // the expand button.
    const qsizetype shown = historyExpanded_ ? history_.size() : std::min<qsizetype>(kCollapsedEntries, history_.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const QString entry = history_.at(i);
        QPushButton* chip = chipButton(chipArea_, QStringLiteral("searchHistoryChip"));
        const int textRoom = kChipMaxWidth - 34;  // the padding and the frame
        chip->setText(chip->fontMetrics().elidedText(entry, Qt::ElideRight, textRoom));
        chip->setToolTip(entry);
        chip->setMaximumWidth(kChipMaxWidth);
        // The entry is captured as a copy, since submitting it replaces history_. Setting the text
        // starts the typing pause, which submit then cancels, so one search runs.
        connect(chip, &QPushButton::clicked, this, [this, entry] {
            field_->setText(entry);
            field_->setCursorPosition(int(entry.size()));
            submit(entry);
        });
        flow->addWidget(chip);
        chips_.append(chip);
    }
    if (shown < history_.size()) {
        expand_ = chipButton(chipArea_, QStringLiteral("searchHistoryExpand"));
        expand_->setText(QStringLiteral("⌄"));
        expand_->setToolTip(QStringLiteral("展开"));
        connect(expand_, &QPushButton::clicked, this, [this] {
            // Stays set until the history is deleted, so later submissions keep the list expanded.
            historyExpanded_ = true;
            rebuildHistory();
        });
        flow->addWidget(expand_);
    }
    // Tells the outer layout that the chips may now need a different number of lines.
    chipArea_->updateGeometry();
}

// Brings the whole page in line with the search state and the history. An empty keyword means no
// search: the history shows if it has entries, and the tabs and results hide. Otherwise the checks
// run in order, with progress before error, error before empty, and the list as the rest.
void SearchPage::refresh() {
    // Without a container the page draws a default state, the same as before any search.
    const SearchState state = container_ ? container_->read(searchProvider)->state() : SearchState{};
    const bool searching = !state.keyword.isEmpty();
    historyView_->setVisible(!searching && !history_.isEmpty());
    tabs_->setVisible(searching);
    stack_->setVisible(searching);
    {
        // The tab follows the state instead of driving it, so the bar's signals are held back
        // during the change.
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(tabOf(state.searchType));
    }
    if (!searching) {
        // The model still takes the state, so rows of the last search do not linger behind the
        // hidden stack.
        model_->setSearchState(state);
        return;
    }
    // The spinner stands for the first page only; while later pages load, the list with its hits
    // stays in view.
    if (state.isSearching && state.messagesCurrentPage == 0) {
        stack_->setCurrentWidget(progressView_);
    } else if (state.error) {
        errorText_->setText(*state.error);
        stack_->setCurrentWidget(errorView_);
    } else if (!state.hasAnyResults() &&
               (state.searchType == SearchType::groups || state.searchType == SearchType::messages)) {
        // The other two scopes go on to the list even without hits.
        stack_->setCurrentWidget(emptyView_);
    } else {
        stack_->setCurrentWidget(list_);
    }
    // A new page of conversations keeps the place the list was scrolled to.
    restoringScroll_ = true;
    // Refilling the model can move the scroll bar, and its signal would ask for the next page in
    // the middle of this update; the flag makes onScrolled ignore it.
    showKeepingScroll(list_, model_, state);
    restoringScroll_ = false;
    // Called here as well, since a list that fits before and after keeps the range 0 to 0 and
    // sends no rangeChanged.
    pageIfUnfilled();
}

void SearchPage::pageIfUnfilled() {
    // Hits that fit the view give no scroll to page on (a tall window): the
    // next page loads after this change, until the list fills the view or
    // every hit is listed.
    QTimer::singleShot(0, this, [this] {
        // Put off to the event loop so the view can lay out the new rows before its maximum is
        // read. A list behind the spinner or a notice is not visible and loads nothing.
        if (list_->isVisible() && list_->verticalScrollBar()->maximum() <= 0) onScrolled(0);
    });
}

// Asks for more conversations when the scope has pages and wantsMoreConversations agrees for this
// position. pageIfUnfilled calls it with 0, so both ways of paging pass the same checks.
void SearchPage::onScrolled(int value) {
    if (restoringScroll_ || !container_) return;
    SearchNotifier* search = container_->read(searchProvider);
    const SearchState& s = search->state();
    if (!pagesConversations(s.searchType) || !wantsMoreConversations(list_->verticalScrollBar(), value, s)) return;
    search->loadMoreMessages();
}

void SearchPage::activateRow(int row) {
    const SearchResultsModel::Row* found = model_->rowAt(row);
    // The null check must come first, as the kind is read from the row. Rows whose kind opens
    // nothing are ignored.
    if (!found || !opensHit(found->kind) || !container_) return;
    // The model's own state goes along rather than the provider's, so the row and the state it was
    // built from belong together.
    openSearchRow(this, container_->read(conversationProvider), *found, model_->searchState(), false);
}

}  // namespace velora
