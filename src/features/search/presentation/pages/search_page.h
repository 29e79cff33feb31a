#pragma once

#include "features/search/presentation/providers/search_state.h"
#include "platform/clock/clock.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace velora {

class ProviderContainer;
class SearchResultsModel;

// The full search page: a field with its submit button, the search history
// while nothing is searched, and the scopes with their hits once a keyword is
// set. Works on the global search state, which it resets when it opens.
class SearchPage : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Ms kPause{300};
    static constexpr int kCollapsedEntries = 5;
    static constexpr int kChipMaxWidth = 150;

    // What the results area shows.
    enum class ResultsView { none, progress, error, empty, list };

    explicit SearchPage(ProviderContainer* container, QWidget* parent = nullptr);
    ~SearchPage() override;

    QLineEdit* field() const { return field_; }
    QToolButton* clearButton() const { return clear_; }
    QPushButton* submitButton() const { return submit_; }
    QWidget* historyView() const { return historyView_; }
    QToolButton* deleteHistoryButton() const { return deleteHistory_; }
    // The entry chips shown now, in their order.
    QList<QPushButton*> historyChips() const { return chips_; }
    // The chip that shows every entry; nullptr while not shown.
    QPushButton* expandChip() const { return expand_; }
    const QStringList& history() const { return history_; }
    QTabBar* tabs() const { return tabs_; }
    ResultsView resultsView() const;
    QLabel* errorText() const { return errorText_; }
    QPushButton* retryButton() const { return retry_; }
    QListView* results() const { return list_; }
    const SearchResultsModel* model() const { return model_; }

    // Searches the trimmed text in every scope and records it in the history;
    // blanks do nothing.
    void submit(const QString& text);
    // Acts as a tap on the row of the results list.
    void activateRow(int row);

private:
    void onTextChanged(const QString& text);
    void clearField();
    void recordKeyword(const QString& keyword);
    void setHistory(QStringList history);
    void rebuildHistory();
    void refresh();
    void onScrolled(int value);
    void pageIfUnfilled();

    QPointer<ProviderContainer> container_;
    QLineEdit* field_ = nullptr;
    QToolButton* clear_ = nullptr;
    QPushButton* submit_ = nullptr;
    QWidget* historyView_ = nullptr;
    QToolButton* deleteHistory_ = nullptr;
    QWidget* chipArea_ = nullptr;
    QList<QPushButton*> chips_;
    QPushButton* expand_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* progressView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QListView* list_ = nullptr;
    SearchResultsModel* model_ = nullptr;

    ClockTimer pause_;
    QStringList history_;
    bool historyExpanded_ = false;
    bool restoringScroll_ = false;
};

}  // namespace velora
