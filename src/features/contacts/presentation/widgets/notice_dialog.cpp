/*
 * Puts a title, a read-only text and one button in a column on a card 340 wide. show() builds the
 * dialog and presents it at once, and a click on the button finishes it with true. The text is a
 * text edit without scroll bars that reports its height for the width it is given, so the column's
 * layout makes room for all its lines. title_ and text_ keep the strings as they were passed in,
 * for callers that ask the dialog later.
 */
#include "features/contacts/presentation/widgets/notice_dialog.h"

#include "features/contacts/presentation/widgets/dialog_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace velora {

namespace {

// The notice's text, read-only, centred, broken into lines wherever a line
// must break (a run without spaces too), and as tall as its lines at the
// width it gets: every character is shown, none cut off.
class NoticeText : public QTextEdit {
public:
    NoticeText(const QString& text, bool selectable, QWidget* parent) : QTextEdit(parent) {
        setObjectName(QStringLiteral("noticeText"));
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setStyleSheet(QStringLiteral("QTextEdit{font-size:14px;color:#333;background:transparent;border:none;}"));
        document()->setDocumentMargin(0);
        setPlainText(text);
        // Changes only the alignment of the document's present option, so the wrap mode set above
        // stays in force.
        QTextOption option = document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        document()->setDefaultTextOption(option);
        // Selected with the mouse and copied by its menu or the copy key, as a label would be.
        setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
        setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Lays the text out in a clone, because setting a text width on the live document would
    // disturb what is on screen during a mere size query. The margins are taken off before the
    // layout and added back after it, and a fraction is rounded up: 50.4 becomes 51, so the last
    // line is not clipped.
    int heightForWidth(int width) const override {
        const std::unique_ptr<QTextDocument> measured(document()->clone());
        const QMargins margins = contentsMargins();
        measured->setDefaultFont(font());
        measured->setTextWidth(width - margins.left() - margins.right());
        return int(std::ceil(measured->size().height())) + margins.top() + margins.bottom();
    }
    // Keeps the base class's preferred width, at least 1, but takes the height the text needs at
    // that width.
    QSize sizeHint() const override {
        const int width = std::max(QTextEdit::sizeHint().width(), 1);
        return {width, heightForWidth(width)};
    }
    // The scroll area's own minimum would put a floor under the height and make a one-line text
    // taller than its line.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

}  // namespace

NoticeDialog* NoticeDialog::show(QWidget* context, const QString& title, const QString& text, const QString& button,
                                 bool selectable) {
    // Without a context no dialog is made, so a caller must be ready for null.
    if (!context) return nullptr;
    auto* dialog = new NoticeDialog(context, title, text, button, selectable);
    dialog->present();
    return dialog;
}

NoticeDialog::NoticeDialog(QWidget* context, const QString& title, const QString& text, const QString& button,
                           bool selectable)
    : WindowCard(context, Options{.cardWidth = 340, .cardName = QStringLiteral("noticeCard")}),
      title_(title),
      text_(text) {
    setObjectName(QStringLiteral("noticeDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("noticeTitle"), title,
                                           QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;")),
                   0, Qt::AlignHCenter);
    col->addWidget(new NoticeText(text, selectable, card()));
    button_ = new QPushButton(button, card());
    button_->setObjectName(QStringLiteral("noticeButton"));
    button_->setFixedHeight(38);
    button_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;}"));
    connect(button_, &QPushButton::clicked, this, [this] { finish(true); });
    col->addWidget(button_);
}

}  // namespace velora
