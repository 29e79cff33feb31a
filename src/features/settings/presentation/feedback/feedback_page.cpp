/*
 * Builds a feedback form and runs its two asynchronous steps, picking pictures and submitting. The
 * page keeps its state in type_, images_ and submitting_, and each has a refresh method that
 * redraws the widgets from it, so code that changes a field must call the matching refresh
 * afterwards. A type travels from a sheet button through the chosen signal into selectType.
 * Picking and submitting are coroutines that wait on the notifier, and the page touches its
 * members again only after a guard confirms that it still lives.
 */
#include "features/settings/presentation/feedback/feedback_page.h"

#include "features/settings/presentation/pages/settings_pane_parts.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/utils/file_picker.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/inputs/desktop_centered_input.h"

#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace velora {

namespace {

// Caps a single pick in the notifier, the page's whole list and the visibility of the add tile.
// The title in refreshImages and the toast in pickImages spell out the 3 in their text, so a new
// limit has to be carried there too.
constexpr int kMaxImages = 3;
constexpr int kThumb = 45;

QLabel* heading(const QString& text, bool required, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    // The label renders rich text, so the caption is escaped to show characters such as <
    // literally; only the red star is real markup.
    label->setText(text.toHtmlEscaped() + (required ? QStringLiteral("<span style=\"color:#E53935\"> *</span>") : QString()));
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The picked image scaled and cropped to fill the tile, with rounded corners;
// decoded at the tile's size rather than in full.
QPixmap thumbnailOf(const QString& path, int side, qreal dpr) {
    // Works in device pixels: a side of 45 at a ratio of 1.5 gives 67.5, rounded to 68.
    const int px = qRound(side * dpr);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Expanding keeps both sides at least px long, so the crop below has enough to cut from. A
    // 400x200 picture with px 68 is decoded at 136x68. When the format can't report its size
    // beforehand, the picture is decoded in full.
    if (full.isValid()) reader.setScaledSize(full.scaled(px, px, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    QPixmap tile(px, px);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, px, px), 6 * dpr, 6 * dpr);
    p.setClipPath(clip);
    if (image.isNull()) {
        // An unreadable file still gets a tile, in plain grey, so thumbnails and entries of
        // images_ stay matched one to one.
        p.fillRect(tile.rect(), QColor(0xE0, 0xE0, 0xE0));
    } else {
        // Takes the centre square: for 136x68 and px 68 it starts at x = 34, y = 0. The offsets
        // come from the decoded image and not from the size read earlier, because the automatic
        // transform may have swapped width and height.
        const QRect source((image.width() - px) / 2, (image.height() - px) / 2, px, px);
        p.drawImage(QRect(0, 0, px, px), image, source);
    }
    p.end();
    // Set only after painting, so that all the coordinates above count device pixels; set earlier,
    // the painter would scale them by the ratio again.
    tile.setDevicePixelRatio(dpr);
    return tile;
}

// A small white close mark in a dark circle.
QPixmap closeMark(int side) {
    // Drawn at twice the side and marked with a ratio of 2 at the end. For a side of 8 the canvas
    // is 16 pixels wide and the strokes of the cross run from 4.8 to 11.2.
    QPixmap mark(side * 2, side * 2);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawEllipse(mark.rect());
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    const qreal a = side * 0.6, b = side * 1.4;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
    p.end();
    mark.setDevicePixelRatio(2);
    return mark;
}

// The add tile: a grey rounded square with a plus.
QPixmap addTileIcon(int side) {
    QPixmap tile(side * 2, side * 2);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xF3, 0xF5));
    // A radius of 12 on the doubled canvas shows as 6, the same rounding as the thumbnails beside
    // it.
    p.drawRoundedRect(tile.rect(), 12, 12);
    p.setPen(QPen(QColor(0xAA, 0xAA, 0xAA), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(side, side * 0.6), QPointF(side, side * 1.4));
    p.drawLine(QPointF(side * 0.6, side), QPointF(side * 1.4, side));
    p.end();
    tile.setDevicePixelRatio(2);
    return tile;
}

}  // namespace

// The order here is the order of the sheet's buttons, and optionButton relies on it to turn a type
// into a position.
const QList<FeedbackType>& feedbackTypes() {
    static const QList<FeedbackType> types = {FeedbackType::featureSuggestion, FeedbackType::bugReport,
                                              FeedbackType::userExperience, FeedbackType::uiOptimization,
                                              FeedbackType::other};
    return types;
}

QString feedbackTypeLabel(FeedbackType type) {
    switch (type) {
    case FeedbackType::featureSuggestion: return QStringLiteral("功能建议");
    case FeedbackType::bugReport: return QStringLiteral("Bug反馈");
    case FeedbackType::userExperience: return QStringLiteral("使用体验");
    case FeedbackType::uiOptimization: return QStringLiteral("界面优化");
    case FeedbackType::other: return QStringLiteral("其他问题");
    }
    // Reached only by a value outside the enumerators; it yields an empty label.
    return {};
}

// Puts the contact in front of the content when there is one. A contact of blanks counts as none
// and the content is returned unchanged; otherwise the contact is trimmed, while the content keeps
// its own spacing.
QString feedbackSubmissionText(const QString& contact, const QString& content) {
    const QString trimmed = contact.trimmed();
    if (trimmed.isEmpty()) return content;
    return QStringLiteral("联系方式: ") + trimmed + QStringLiteral("\n内容: ") + content;
}

// pickImages calls whatever picker_ holds, and the file dialog is what it starts with.
FeedbackNotifier::FeedbackNotifier(QObject* parent) : Notifier(FeedbackState{}, parent), picker_(&FeedbackNotifier::pickWithFileDialog) {}

QCoro::Task<QStringList> FeedbackNotifier::pickWithFileDialog(QWidget* parent) {
    QStringList chosen = co_await pickExistingFiles(parent, QStringLiteral("选择图片"),
                                                    QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"), true,
                                                    PickerFolder::pictures);
    co_return chosen;
}

QCoro::Task<QStringList> FeedbackNotifier::pickImages(QWidget* parent) {
    const CallGuard guard(this);
    QStringList picked = co_await picker_(parent);
    // The notifier may have been destroyed while the picker was open; the caller then gets an
    // empty list, which reads the same as nothing chosen.
    if (!guard) co_return QStringList();
    // Keeps the first three of a larger choice. This limits one pick only; the page trims again
    // after adding it to the pictures it already has.
    co_return picked.mid(0, kMaxImages);
}

QCoro::Task<FeedbackNotifier::Result> FeedbackNotifier::submitFeedback(QString content) {
    if (content.trimmed().isEmpty()) co_return Result{false, QStringLiteral("请输入反馈内容")};
    co_await Clock::instance().sleep(std::chrono::milliseconds(500));
    co_return Result{true, std::nullopt};
}

FeedbackTypeSheet::FeedbackTypeSheet(QWidget* context)
    : WindowCard(context, [] {
          Options options;
          options.atBottom = true;
          options.cardName = QStringLiteral("feedbackTypeSheet");
          options.cardWidth = 420;
          return options;
      }()) {
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    for (FeedbackType type : feedbackTypes()) {
        auto* option = new QPushButton(feedbackTypeLabel(type), card());
        option->setFixedHeight(48);
        option->setCursor(Qt::PointingHandCursor);
        option->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;font-size:15px;}"
                                             "QPushButton:hover{background:#F5F5F5;}"));
        // The type is captured by value because the loop variable is gone by the time of a click.
        // The choice is emitted before the sheet finishes, so listeners have it by then.
        connect(option, &QPushButton::clicked, this, [this, type] {
            Q_EMIT chosen(type);
            finish(true);
        });
        options_.append(option);
        layout->addWidget(option);
    }
}

// options_ was filled in the order of feedbackTypes, so the position there is also the button's. A
// type not in the list gives position -1, for which value returns a null pointer.
QPushButton* FeedbackTypeSheet::optionButton(FeedbackType type) const {
    return options_.value(feedbackTypes().indexOf(type));
}

FeedbackPage::FeedbackPage(ProviderContainer* container, QWidget* parent)
    : QWidget(parent),
      notifier_(container ? container->watch(feedbackProvider, this, [](FeedbackNotifier*) {})
                          : new FeedbackNotifier(this)) {
    setObjectName(QStringLiteral("feedbackPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("feedbackCard"));
    card->setStyleSheet(QStringLiteral("#feedbackCard{background:white;border-radius:10px;}"));
    outer->addWidget(centredInScrollArea(card));

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    layout->addWidget(heading(QStringLiteral("反馈类型"), true, card));
    typeField_ = new QPushButton(card);
    typeField_->setObjectName(QStringLiteral("feedbackTypeField"));
    typeField_->setFixedHeight(40);
    typeField_->setCursor(Qt::PointingHandCursor);
    typeField_->setStyleSheet(QStringLiteral("QPushButton{background:#F5F5F5;border:none;border-radius:6px;}"));
    auto* typeLayout = new QHBoxLayout(typeField_);
    typeLayout->setContentsMargins(14, 0, 14, 0);
    typeText_ = new QLabel(typeField_);
    // The labels lie on top of the button and would otherwise take the mouse events meant for it.
    typeText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    typeLayout->addWidget(typeText_, 1);
    auto* chevron = new QLabel(QStringLiteral("›"), typeField_);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setStyleSheet(QStringLiteral("color:#999999;font-size:18px;"));
    typeLayout->addWidget(chevron);
    connect(typeField_, &QPushButton::clicked, this, &FeedbackPage::openTypeSheet);
    layout->addWidget(typeField_);

    layout->addWidget(heading(QStringLiteral("联系方式"), false, card));
    DesktopCenteredInput::Params params;
    params.hintText = QStringLiteral("请输入您的手机号或邮箱");
    params.height = 40;
    params.fontSize = 14;
    contact_ = new DesktopCenteredInput(params, card);
    layout->addWidget(contact_);

    layout->addWidget(heading(QStringLiteral("反馈内容"), true, card));
    auto* contentBox = new QFrame(card);
    contentBox->setObjectName(QStringLiteral("feedbackContentBox"));
    contentBox->setStyleSheet(QStringLiteral("#feedbackContentBox{background:#F5F5F5;border-radius:6px;}"));
    auto* contentLayout = new QVBoxLayout(contentBox);
    contentLayout->setContentsMargins(10, 8, 10, 6);
    content_ = new QPlainTextEdit(contentBox);
    content_->setPlaceholderText(QStringLiteral("请详细描述您遇到的问题或建议，我们将认真对待每一条反馈..."));
    content_->setFrameShape(QFrame::NoFrame);
    content_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;font-size:14px;}"));
    // Room for five lines plus 12 pixels: a line spacing of 18 gives 102.
    content_->setFixedHeight(content_->fontMetrics().lineSpacing() * 5 + 12);
    contentLayout->addWidget(content_);
    counter_ = new QLabel(contentBox);
    counter_->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;"));
    contentLayout->addWidget(counter_, 0, Qt::AlignRight);
    connect(content_, &QPlainTextEdit::textChanged, this,
            [this] { counter_->setText(QString::number(content_->toPlainText().size()) + QStringLiteral("/500")); });
    // No text change has happened yet, so the first count is written by hand.
    counter_->setText(QStringLiteral("0/500"));
    layout->addWidget(contentBox);

    // Created empty; refreshImages writes the caption together with the current count.
    imagesTitle_ = heading(QString(), false, card);
    layout->addWidget(imagesTitle_);
    imageRow_ = new QHBoxLayout;
    imageRow_->setSpacing(10);
    addTile_ = new QPushButton(card);
    addTile_->setObjectName(QStringLiteral("feedbackAddImage"));
    addTile_->setFixedSize(kThumb, kThumb);
    addTile_->setIcon(addTileIcon(kThumb));
    addTile_->setIconSize(QSize(kThumb, kThumb));
    addTile_->setFlat(true);
    addTile_->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;}"));
    addTile_->setCursor(Qt::PointingHandCursor);
    // The returned task is dropped, yet the coroutine starts at once and goes on after its waits,
    // which is why it needs its own check that the page lives.
    connect(addTile_, &QPushButton::clicked, this, [this] { pickImages(); });
    imageRow_->addWidget(addTile_);
    imageRow_->addStretch();
    layout->addLayout(imageRow_);

    submit_ = new QPushButton(QStringLiteral("提交"), card);
    submit_->setObjectName(QStringLiteral("feedbackSubmit"));
    submit_->setFixedSize(168, 37);
    auto* spinnerLayout = new QHBoxLayout(submit_);
    submitSpinner_ = new Spinner(Qt::white, 18, submit_);
    spinnerLayout->addWidget(submitSpinner_, 0, Qt::AlignCenter);
    connect(submit_, &QPushButton::clicked, this, [this] {
        // The button stays enabled during a submission, so this flag is what ignores further
        // clicks; submit checks it again for other callers.
        if (!submitting_) submit();
    });
    layout->addSpacing(8);
    layout->addWidget(submit_, 0, Qt::AlignHCenter);

    // These give the widgets their first texts, styles and visibility, so they must come after
    // everything they touch has been created.
    refreshType();
    refreshImages();
    refreshSubmit();
}

QString FeedbackPage::counterText() const { return counter_->text(); }

// An empty optional brings back the grey prompt, and submit then refuses until a type is chosen.
void FeedbackPage::selectType(std::optional<FeedbackType> type) {
    type_ = type;
    refreshType();
}

void FeedbackPage::refreshType() {
    typeText_->setText(type_ ? feedbackTypeLabel(*type_) : QStringLiteral("请选择反馈类型"));
    typeText_->setStyleSheet(type_ ? QStringLiteral("color:#1A1A1A;font-size:14px;")
                                   : QStringLiteral("color:#999999;font-size:14px;"));
}

void FeedbackPage::openTypeSheet() {
    // With a type sheet already open for this page, a further click adds no second one.
    if (WindowCard::openIn<FeedbackTypeSheet>(this)) return;
    auto* sheet = new FeedbackTypeSheet(this);
    connect(sheet, &FeedbackTypeSheet::chosen, this, [this](FeedbackType type) { selectType(type); });
    sheet->present();
}

void FeedbackPage::removeImage(int index) {
    if (index < 0 || index >= images_.size()) return;
    images_.removeAt(index);
    refreshImages();
}

// Rebuilds all the thumbnails instead of patching the row, since each remove button holds the
// position its picture had when it was made. After picture 0 goes, the former picture 1 needs a
// button that says 0.
void FeedbackPage::refreshImages() {
    qDeleteAll(thumbs_);
    thumbs_.clear();
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < images_.size(); ++i) {
        auto* thumb = new QLabel(addTile_->parentWidget());
        thumb->setObjectName(QStringLiteral("feedbackThumb"));
        thumb->setFixedSize(kThumb, kThumb);
        thumb->setPixmap(thumbnailOf(images_[i], kThumb, dpr));
        auto* remove = new QPushButton(thumb);
        remove->setObjectName(QStringLiteral("feedbackRemoveImage"));
        remove->setFixedSize(16, 16);
        remove->move(kThumb - 16, 0);
        remove->setIcon(closeMark(8));
        remove->setIconSize(QSize(16, 16));
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;}"));
        connect(remove, &QPushButton::clicked, this, [this, i] { removeImage(i); });
        // Inserting at i keeps the thumbnails in list order and ahead of the add tile and the
        // stretch.
        imageRow_->insertWidget(i, thumb);
        thumbs_.append(thumb);
    }
    // Hides the tile once three pictures are held and shows it again as soon as one is removed.
    addTile_->setVisible(images_.size() < kMaxImages);
    imagesTitle_->setText(QStringLiteral("<b>上传图片</b> <span style=\"color:#999999;font-weight:normal\">%1/3</span>")
                              .arg(images_.size()));
}

void FeedbackPage::refreshSubmit() {
    // The text is emptied while submitting because the spinner sits in the middle of the same
    // button.
    submit_->setText(submitting_ ? QString() : QStringLiteral("提交"));
    submitSpinner_->setVisible(submitting_);
    submit_->setStyleSheet(submitting_
                               ? QStringLiteral("QPushButton{background:#C8C8C8;color:white;border:none;border-radius:6px;}")
                               : QStringLiteral("QPushButton{background:#1E88E5;color:white;border:none;border-radius:6px;"
                                                "font-size:15px;}"));
    submit_->setCursor(submitting_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QCoro::Task<> FeedbackPage::pickImages() {
    // The tile is hidden at the limit, so this answers calls that arrive some other way.
    if (images_.size() >= kMaxImages) {
        ToastUtils::showCenterToast(this, QStringLiteral("最多只能上传3张图片"));
        co_return;
    }
    const CallGuard guard(this);
    const QStringList picked = co_await notifier_->pickImages(this);
    // An empty pick leaves the pictures as they were and skips the rebuild.
    if (!guard || picked.isEmpty()) co_return;
    images_.append(picked);
    // With two pictures held and three picked the list grows to five and is cut to three, so
    // earlier pictures win over new ones.
    images_ = images_.mid(0, kMaxImages);
    refreshImages();
}

void FeedbackPage::reset() {
    type_.reset();
    contact_->lineEdit()->clear();
    // Clearing the editor also fires textChanged, which puts the counter back to 0.
    content_->clear();
    images_.clear();
    refreshType();
    refreshImages();
}

QCoro::Task<> FeedbackPage::submit() {
    if (submitting_) co_return;
    if (!type_) {
        ToastUtils::showCenterToast(this, QStringLiteral("请选择反馈类型"));
        co_return;
    }
    const QString content = content_->toPlainText();
    // Checked on the content alone, before the contact is joined on: with a contact filled in, the
    // joined text is never blank and the notifier's own check would let it through.
    if (content.trimmed().isEmpty()) {
        ToastUtils::showCenterToast(this, QStringLiteral("请输入反馈内容"));
        co_return;
    }
    // Set before the first wait, so a second call made in the meantime returns at the top.
    submitting_ = true;
    refreshSubmit();
    // Composed before waiting, so edits made during the submission don't change the text handed
    // over.
    const QString text = feedbackSubmissionText(contact_->text(), content);
    const CallGuard guard(this);
    const FeedbackNotifier::Result result = co_await notifier_->submitFeedback(text);
    // Once the page is gone, neither the toast nor the fields below may be touched.
    if (!guard) co_return;
    if (result.success)
        ToastUtils::showCenterToast(this, QStringLiteral("反馈提交成功，感谢您的建议"));
    else
        ToastUtils::showCenterToast(this, result.error.value_or(QStringLiteral("提交失败，请重试")));
    // Cleared on success and failure alike, so the button works again either way.
    submitting_ = false;
    refreshSubmit();
    // Only a success empties the form; after a failure the input stays for another try.
    if (result.success) reset();
}

}  // namespace velora
