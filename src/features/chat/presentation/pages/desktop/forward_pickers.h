#pragma once

// The pages that choose where forwarded messages go. Each lies over the whole
// window like the dialogs do and answers once through a signal; Escape (the
// shell's overlay handling) closes the top one without an answer. None of
// them sends anything.

#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velora {

class ProviderContainer;

// The round tick of a chosen row; a click toggles through the row.
class ChoiceCheck : public QWidget {
public:
    explicit ChoiceCheck(bool ticked, QWidget* parent = nullptr);
    bool isTicked() const { return ticked_; }
    void setTicked(bool ticked);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool ticked_ = false;
};

// One offered row of a choice page.
struct ForwardChoiceItem {
    QString id;
    QString name;                // shown as plain text
    QString subtitle;            // second line; none when empty
    QString faceUrl;
    QString avatarName;          // gives the avatar's fallback initial
    QStringList searchTexts;     // lower-cased; a keyword inside any of them shows the row
};

// A full-window page of rows with check boxes: a back arrow and "确定(n)"
// that both answer the whole selection (hidden rows included), a search
// field, a "全选" row over the visible rows, and the rows or a loading,
// error or empty text. The selection keeps the order it was made in.
class ForwardChoicePage : public WindowCard {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString searchHint;
        QString notFound;
        QString empty;
        QString objectName;
    };

    const QStringList& selectedIds() const { return selected_; }
    const QString& searchKeyword() const { return keyword_; }
    // The ids of the rows shown now, in list order.
    QStringList visibleIds() const;
    void toggle(const QString& id);
    // Unticks every visible row when all are ticked, else ticks them all.
    void toggleAllVisible();
    bool allVisibleSelected() const;
    // Closes the page answering the selection.
    void confirm();

    QToolButton* backButton() const { return back_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLineEdit* searchEdit() const { return search_; }
    QToolButton* clearButton() const { return clear_; }
    QWidget* selectAllRow() const { return selectAll_; }
    // The text shown instead of rows (error, empty), or "" when rows show.
    QString placeholderText() const;
    QWidget* spinner() const { return spinner_; }
    // The row widget of `id`, or null when it is not shown.
    QWidget* rowOf(const QString& id) const;

protected:
    ForwardChoicePage(QWidget* context, ProviderContainer* container, QStringList initial, Texts texts);
    // Builds the views; called by the subclass once it can answer items().
    void build();
    // Every item, in list order.
    virtual QList<ForwardChoiceItem> items() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::optional<QString> loadError() const { return std::nullopt; }
    // Rows, texts and counts are drawn again.
    void refresh();

    QPointer<ProviderContainer> container_;
    std::shared_ptr<std::optional<QStringList>> chosen_ = std::make_shared<std::optional<QStringList>>();

    // Shows the page and completes with the answer, or none.
    static QCoro::Task<std::optional<QStringList>> run(ForwardChoicePage* page);

private:
    QWidget* buildAppBar();
    QWidget* buildSearchBar();
    QWidget* buildRow(const ForwardChoiceItem& item);
    QList<ForwardChoiceItem> visibleItems() const;
    void refreshCounts();

    Texts texts_;
    QStringList selected_;
    QString keyword_;
    QToolButton* back_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QWidget* selectAll_ = nullptr;
    ChoiceCheck* selectAllCheck_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QList<std::pair<QString, QWidget*>> rowWidgets_;
};

// The friends to forward to ("选择联系人"); the search looks at nickname and remark.
class ContactsSelectionPage : public ForwardChoicePage {
    Q_OBJECT
public:
    ContactsSelectionPage(QWidget* context, ProviderContainer* container, QStringList initialUserIds);
    // Completes with the chosen user ids, or none when closed otherwise than
    // by the page's own buttons.
    static QCoro::Task<std::optional<QStringList>> pick(QWidget* context, ProviderContainer* container,
                                                        QStringList initialUserIds);

protected:
    QList<ForwardChoiceItem> items() const override;
    bool isLoading() const override;
};

// The joined groups to forward to ("选择群聊"), muted ones included; the
// search looks at the shown name and the group id.
class GroupsSelectionPage : public ForwardChoicePage {
    Q_OBJECT
public:
    GroupsSelectionPage(QWidget* context, ProviderContainer* container, QStringList initialGroupIds);
    static QCoro::Task<std::optional<QStringList>> pick(QWidget* context, ProviderContainer* container,
                                                        QStringList initialGroupIds);

protected:
    QList<ForwardChoiceItem> items() const override;
    bool isLoading() const override;
    std::optional<QString> loadError() const override;
};

// "选择转发到": the friends and groups chosen so far as conversation ids
// ("c2c_…", "group_…") in the order chosen, a row into each picker, and
// while anything is chosen a bar "已选择 n 个会话" with "发送".
class ForwardDestinationPage : public WindowCard {
    Q_OBJECT
public:
    ForwardDestinationPage(QWidget* context, ProviderContainer* container);
    // Completes with the chosen conversation ids after "发送", or none when
    // the page was closed by its back button or otherwise.
    static QCoro::Task<std::optional<QStringList>> pick(QWidget* context, ProviderContainer* container);

    const QStringList& selectedConversationIds() const { return selected_; }
    // The ids of one kind are replaced by `prefix` + each of `ids`, in their
    // order, after those of the other kind.
    void replaceKind(const QString& prefix, const QStringList& ids);
    QCoro::Task<> navigateToContacts();
    QCoro::Task<> navigateToGroups();
    void send();

    QToolButton* backButton() const { return back_; }
    QWidget* contactsRow() const { return contactsRow_; }
    QWidget* groupsRow() const { return groupsRow_; }
    QWidget* bottomBar() const { return bottomBar_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* sendButton() const { return send_; }

private:
    QCoro::Task<> navigate(QString prefix, bool groups);
    QWidget* buildDestinationItem(const QString& icon, const QString& label, std::function<void()> action,
                                  QWidget* parent);
    void refresh();

    QPointer<ProviderContainer> container_;
    std::shared_ptr<std::optional<QStringList>> chosen_ = std::make_shared<std::optional<QStringList>>();
    QStringList selected_;
    QToolButton* back_ = nullptr;
    QWidget* contactsRow_ = nullptr;
    QWidget* groupsRow_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace velora
