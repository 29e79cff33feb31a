/*
 * Shows the hits of the global search in a floating panel below the search field. The host watches
 * the search notifier and, one event-loop turn after the keyword or the presence of hits changes,
 * builds or closes the panel. An open panel watches the same notifier itself, to refill its rows,
 * keep its scroll place and fit its height. Closing runs the other way: an outside press or a
 * picked row calls the callback the host passed in, which hides the panel and records the current
 * state as already handled.
 */
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"

#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/search/presentation/providers/search_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {
// Clear band inside the widget, round the white panel, that leaves the shadow room to be painted.
// place() shifts the geometry out by it, so that the panel and not the band lines up with the
// anchor.
constexpr int kShadowMargin = 8;
}  // namespace

DesktopSearchResultsOverlay::DesktopSearchResultsOverlay(ProviderContainer& container, QWidget* anchor,
                                                         std::function<void()> close)
    : QWidget(anchor->window()),
      container_(container),
      anchor_(anchor),
      close_(std::move(close)),
      panel_(new QWidget(this)),
      list_(new QListView(panel_)),
      model_(new SearchResultsModel(-1, this)) {
    setObjectName(QStringLiteral("searchResultsOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    outer->addWidget(panel_);
    panel_->setObjectName(QStringLiteral("searchResultsPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(QStringLiteral("#searchResultsPanel{background:white;border-radius:8px;}"));
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    panel_->setGraphicsEffect(shadow);
    auto* inner = new QVBoxLayout(panel_);
    inner->setContentsMargins(0, 8, 0, 8);
    inner->addWidget(list_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setModel(model_);
    list_->setItemDelegate(new SearchResultDelegate(model_, true, list_));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &DesktopSearchResultsOverlay::onScrolled);

    SearchNotifier* search = container_.watch(searchProvider, this, [this](SearchNotifier*) { refresh(); });
    Q_UNUSED(search);
    // Installed on the application, since presses outside the panel and moves of the anchor are
    // events of other objects. The destructor takes it off again.
    qApp->installEventFilter(this);
    refresh();
}

DesktopSearchResultsOverlay::~DesktopSearchResultsOverlay() { qApp->removeEventFilter(this); }

void DesktopSearchResultsOverlay::refresh() {
    // A new page of hits or a finished search keeps the place the list was
    // scrolled to (or dragged to: the bar's thumb stays under the pointer).
    restoringScroll_ = true;
    // Swapping the rows and restoring the place both move the scroll bar, which signals
    // valueChanged. The flag around them keeps onScrolled() from taking that for the user's
    // scrolling and asking for another page.
    showKeepingScroll(list_, model_, container_.read(searchProvider)->state());
    place();
    restoringScroll_ = false;
}

void DesktopSearchResultsOverlay::onScrolled(int value) {
    if (restoringScroll_) return;
    SearchNotifier* search = container_.read(searchProvider);
    if (wantsMoreConversations(list_->verticalScrollBar(), value, search->state())) search->loadMoreMessages();
}

void DesktopSearchResultsOverlay::place() {
    QWidget* window = parentWidget();
    if (!anchor_ || !window || !anchor_->isVisible() || model_->searchState().keyword.isEmpty()) {
        hide();
        return;
    }
    const QPoint topLeft = anchor_->mapTo(window, QPoint(0, 0));
    // An anchor 300 wide gives a panel of 360, one 600 wide gives 420.
    const int width = std::clamp(anchor_->width(), kMinWidth, kMaxWidth);
    // Starts from the inner layout's margins, 8 above and 8 below the list. A web search row (44)
    // and a progress row (48) then make 16 + 44 + 48 = 108, and the widget becomes 124 high with
    // its shadow band. Rows beyond kMaxHeight are reached by scrolling.
    int content = 16;
    QStyleOptionViewItem option;
    option.initFrom(list_);
    option.rect = QRect(0, 0, width, 0);
    for (int row = 0; row < model_->rowCount(); ++row)
        content += list_->itemDelegate()->sizeHint(option, model_->index(row)).height();
    const int height = std::min(content, kMaxHeight);
    setGeometry(topLeft.x() - kShadowMargin, topLeft.y() + kOffsetY - kShadowMargin, width + 2 * kShadowMargin,
                height + 2 * kShadowMargin);
    show();
    raise();
}

void DesktopSearchResultsOverlay::activateRow(int row) {
    const SearchResultsModel::Row* found = model_->rowAt(row);
    if (!found || !opensHit(found->kind)) return;
    // The row, the state and both pointers are copied to locals before close_() runs, because that
    // callback disposes of this panel. Nothing after it touches a member.
    const SearchResultsModel::Row tapped = *found;
    const SearchState state = model_->searchState();
    const QPointer<QWidget> from = anchor_;
    const QPointer<ConversationNotifier> conversations = container_.read(conversationProvider);
    close_();
    openSearchRow(from, conversations, tapped, state, true);
}

bool DesktopSearchResultsOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        // Counts only presses on widgets of the same window that are neither this panel nor inside
        // it; the search field itself is outside. An event sent to an object that is not a widget
        // fails the cast and is skipped.
        if (w && w->window() == window() && w != this && !isAncestorOf(w) && isVisible()) {
            // Closed after this press is delivered; the press still reaches its target.
            QTimer::singleShot(0, this, [this] {
                if (close_) close_();
            });
        }
        break;
    }
    // The panel is a child of the window and in no layout, so it must follow the anchor by hand.
    // Its own geometry events do not match either test, so place() does not trigger itself.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == anchor_ || watched == parentWidget()) place();
        break;
    default: break;
    }
    // False lets each event go on to its target; the filter only observes.
    return false;
}

// ---------------------------------------------------------------- host

SearchOverlayHost::SearchOverlayHost(ProviderContainer& container, QWidget* anchor, QObject* parent,
                                     bool onlyWithResults)
    : QObject(parent), container_(container), anchor_(anchor), onlyWithResults_(onlyWithResults) {
    container_.watch(searchProvider, this, [this](SearchNotifier*) { onStateChanged(); });
    onStateChanged();
}

// The panel belongs to the window, not to this host, so it is deleted here. If the window went
// first, the QPointer is null and the delete does nothing.
SearchOverlayHost::~SearchOverlayHost() { delete overlay_.data(); }

void SearchOverlayHost::close() {
    // Hidden at once: the deletion waits for the event loop.
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = nullptr;
    // Closed for the search as it stands (a hit picked, a press outside): an
    // update still due from the results that came just before does not bring
    // the panel back over the page the hit opened; the next change does.
    const SearchState& s = container_.read(searchProvider)->state();
    lastKeyword_ = s.keyword;
    lastHasResults_ = s.hasAnyResults();
    // Must be reset together with the turn: the outdated timer returns before it clears the flag,
    // and a flag left set would make onStateChanged() ignore every later change.
    updateScheduled_ = false;
    ++updateTurn_;
}

// Further pages of hits change neither compared value and stop at the first test. Several changes
// before the timer fires share one update, which reads the state afresh at that time.
void SearchOverlayHost::onStateChanged() {
    const SearchState& s = container_.read(searchProvider)->state();
    if (s.keyword == lastKeyword_ && s.hasAnyResults() == lastHasResults_) return;
    if (updateScheduled_) return;
    updateScheduled_ = true;
    // After the frame of the change.
    QTimer::singleShot(0, this, [this, turn = updateTurn_] {
        if (turn != updateTurn_) return;
        updateScheduled_ = false;
        updateVisibility();
    });
}

void SearchOverlayHost::updateVisibility() {
    const SearchState& s = container_.read(searchProvider)->state();
    const bool show = !s.keyword.isEmpty() && (!onlyWithResults_ || s.hasAnyResults());
    // A panel that is already open is kept, as it refreshes itself. With the anchor gone, none is
    // built.
    if (show && !overlay_ && anchor_) {
        overlay_ = new DesktopSearchResultsOverlay(container_, anchor_, [this] { close(); });
    } else if (!show && overlay_) {
        close();
    }
    lastKeyword_ = s.keyword;
    lastHasResults_ = s.hasAnyResults();
}

}  // namespace velora
