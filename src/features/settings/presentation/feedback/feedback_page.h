#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;

namespace velora {

class DesktopCenteredInput;
class ProviderContainer;

enum class FeedbackType { featureSuggestion, bugReport, userExperience, uiOptimization, other };
const QList<FeedbackType>& feedbackTypes();
QString feedbackTypeLabel(FeedbackType type);
// What is submitted: the content as typed, preceded by the trimmed contact
// when there is one.
QString feedbackSubmissionText(const QString& contact, const QString& content);

// The feedback holder keeps no state of its own.
struct FeedbackState {
    bool operator==(const FeedbackState&) const = default;
};

// The form's picking and submitting. Nothing is sent anywhere: a submission
// is checked, waits 500 ms and succeeds.
class FeedbackNotifier : public Notifier<FeedbackState> {
    Q_OBJECT
public:
    struct Result {
        bool success = false;
        std::optional<QString> error;
    };
    // Answers the local paths the user picked (the picker is a multi-select
    // file dialog; tests replace it).
    using ImagePicker = std::function<QCoro::Task<QStringList>(QWidget* parent)>;

    explicit FeedbackNotifier(QObject* parent = nullptr);
    void setImagePicker(ImagePicker picker) { picker_ = std::move(picker); }

    // The first 3 picked images; empty when nothing was picked.
    QCoro::Task<QStringList> pickImages(QWidget* parent);
    QCoro::Task<Result> submitFeedback(QString content);

    static QCoro::Task<QStringList> pickWithFileDialog(QWidget* parent);

private:
    ImagePicker picker_;
};

// Page-scoped: disposed when the feedback form goes.
inline const Provider<FeedbackNotifier> feedbackProvider{
    QStringLiteral("feedbackProvider"), [](ProviderContainer&) { return new FeedbackNotifier; },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = false}};

// The sheet at the window's bottom listing the five types; it answers the
// chosen one through chosen() and closes.
class FeedbackTypeSheet : public WindowCard {
    Q_OBJECT
public:
    explicit FeedbackTypeSheet(QWidget* context);
    QPushButton* optionButton(FeedbackType type) const;

Q_SIGNALS:
    void chosen(FeedbackType type);

private:
    QList<QPushButton*> options_;
};

// The feedback form: type, optional contact, content and up to 3 images.
class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackPage(ProviderContainer* container, QWidget* parent = nullptr);

    FeedbackNotifier* notifier() const { return notifier_; }
    std::optional<FeedbackType> selectedType() const { return type_; }
    void selectType(std::optional<FeedbackType> type);
    const QStringList& images() const { return images_; }
    void removeImage(int index);
    bool isSubmitting() const { return submitting_; }

    void openTypeSheet();
    QCoro::Task<> pickImages();
    QCoro::Task<> submit();

    QPushButton* typeField() const { return typeField_; }
    DesktopCenteredInput* contactInput() const { return contact_; }
    QPlainTextEdit* contentEdit() const { return content_; }
    QString counterText() const;
    QPushButton* addTile() const { return addTile_; }
    QPushButton* submitButton() const { return submit_; }
    QList<QWidget*> thumbnails() const { return thumbs_; }

private:
    void refreshType();
    void refreshImages();
    void refreshSubmit();
    void reset();

    FeedbackNotifier* notifier_;
    std::optional<FeedbackType> type_;
    QStringList images_;
    bool submitting_ = false;

    QPushButton* typeField_ = nullptr;
    QLabel* typeText_ = nullptr;
    DesktopCenteredInput* contact_ = nullptr;
    QPlainTextEdit* content_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* imagesTitle_ = nullptr;
    QHBoxLayout* imageRow_ = nullptr;
    QList<QWidget*> thumbs_;
    QPushButton* addTile_ = nullptr;
    QPushButton* submit_ = nullptr;
    QWidget* submitSpinner_ = nullptr;
};

}  // namespace velora
