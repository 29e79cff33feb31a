/*
 * Builds the fixed-size card once, in the constructor, from a user state, a code and a set of
 * callbacks; afterwards only the cut of long texts and the hover tint change. The title bar comes
 * first, then the header with avatar and name, then the rows that addRow() appends. Clicks on the
 * rows and the close button leave through the callbacks, so the card neither edits nor closes
 * anything itself; copying the username is what it does on its own. The gender mark and the copy
 * button are built only when there is something to show or copy.
 */
#include "app/shell/desktop_profile_dialog_content.h"

#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/shell_assets.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {
const QColor kIconColor(0x73, 0x73, 0x73);
const QStringList kFontFamilies{QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Noto Sans SC")};

QFont textFont(const QWidget* w, int px, QFont::Weight weight = QFont::Normal, bool family = true) {
    QFont f = w->font();
    if (family) f.setFamilies(kFontFamilies);
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// The picture is made for the parent's pixel ratio, and lets the mouse through so that a click on
// it belongs to the widget below.
QLabel* glyph(const QString& asset, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(assetPixmap(asset, QSize(size, size), parent->devicePixelRatioF(), color));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A label that shows its text on one line, cut with an ellipsis.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        // With Ignored the layout disregards the text's width, so a long text cannot push the row
        // wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cut from full_, not from the text on show, so widening brings back what was lost. This
        // runs on resizes only: a font set later is not taken into account until the next one.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width())));
    }

private:
    QString full_;
};

// A whole row that reacts to a tap; rounded corners 4; hover tint.
class TapRow : public QWidget {
public:
    TapRow(std::function<void()> tap, QWidget* parent) : QWidget(parent), tap_(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The tint is 10 of 255, about 4 % black, and is drawn only under the mouse; the enter and
        // leave handlers ask for the repaint.
        if (!underMouse()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // Taking the press brings the release to this row and keeps the press from going up to the
    // dialog.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // Only a left release inside the row counts, so dragging off it cancels. An empty tap_ is
        // allowed and does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap_) tap_();
    }

private:
    std::function<void()> tap_;
};

// Folds a missing text and an empty one into the same empty string, so callers need one test for
// both.
QString nonEmpty(const std::optional<QString>& text) { return text.value_or(QString()); }
}  // namespace

// An empty nickname counts as missing: nickname "" with user id "u1" gives "u1". A text that is
// not empty proves the optional holds a value, so it may be dereferenced.
QString DesktopProfileDialogContent::displayName(const UserInfoState& user) {
    if (!nonEmpty(user.nickname).isEmpty()) return *user.nickname;
    if (!nonEmpty(user.userId).isEmpty()) return *user.userId;
    return QStringLiteral("未登录");
}

// A missing gender equals neither number, so it ends in the last line together with values such as
// 0 or 3.
QString DesktopProfileDialogContent::genderText(const std::optional<int>& gender) {
    if (gender == 1) return QStringLiteral("男");
    if (gender == 2) return QStringLiteral("女");
    return QStringLiteral("未设置");
}

DesktopProfileDialogContent::DesktopProfileDialogContent(UserInfoState user, QString enterpriseCode,
                                                         ProfileDialogCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      user_(std::move(user)),
      enterpriseCode_(std::move(enterpriseCode)),
      callbacks_(std::move(callbacks)) {
    initShellAssets();
    setObjectName(QStringLiteral("desktopProfileDialogContent"));
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar());

    auto* body = new QVBoxLayout;
    // The side margins leave 396 - 68 - 44 = 284 for the rows. In height, six rows of 36 take 216;
    // with 54 for the title bar, 16 above the header and 28 below it, 174 of 488 remain for the
    // header and the stretch at the end.
    body->setContentsMargins(68, 16, 44, 0);
    body->setSpacing(0);
    body->addWidget(buildHeader());
    body->addSpacing(28);

    const QString name = displayName(user_);
    const QString username = nonEmpty(user_.username);
    QString phone = nonEmpty(user_.phoneMasked);
    // The masked number is preferred; the full one shows only where no masked one came.
    if (phone.isEmpty()) phone = nonEmpty(user_.phone);
    addRow(body, QStringLiteral("昵称"), name, callbacks_.editNickname);
    addRow(body, QStringLiteral("Velora号"), username.isEmpty() ? QStringLiteral("点击设置") : username,
           callbacks_.editUsername);
    addRow(body, QStringLiteral("手机号"), phone.isEmpty() ? QStringLiteral("点击绑定") : phone, callbacks_.editPhone);
    addRow(body, QStringLiteral("性别"), genderText(user_.gender), callbacks_.editGender);
    // The glyph starts as a child of the card; addRow() moves it into the row, where it stands in
    // place of a value.
    addRow(body, QStringLiteral("我的二维码"), QString(), callbacks_.showQrCard,
           glyph(QStringLiteral("assets/icons/ui/qr_code.svg"), 18, kIconColor, this));
    if (!enterpriseCode_.isEmpty()) addRow(body, QStringLiteral("我的企业号"), enterpriseCode_, {});
    body->addStretch(1);
    column->addLayout(body, 1);
}

QWidget* DesktopProfileDialogContent::buildTitleBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(54);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 10, 0);
    row->setSpacing(0);
    row->addStretch(1);
    auto* minus = new QLabel(bar);
    minus->setFixedSize(32, 32);
    minus->setAlignment(Qt::AlignCenter);
    minus->setPixmap(assetPixmap(QStringLiteral("assets/icons/ui/minus.svg"), QSize(16, 16), devicePixelRatioF(),
                                 kIconColor));
    row->addWidget(minus);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("profileDialogClose"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(32, 32);
    close->setIconSize(QSize(17, 17));
    close->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/ui/close.svg"), QSize(17, 17), devicePixelRatioF(),
                                     kIconColor)));
    close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;border-radius:4px;}"
                                        "QToolButton:hover{background:rgba(0,0,0,13);}"));
    connect(close, &QToolButton::clicked, this, [this]() {
        if (callbacks_.close) callbacks_.close();
    });
    close_ = close;
    row->addWidget(close);
    return bar;
}

QWidget* DesktopProfileDialogContent::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString name = displayName(user_);
    UserAvatar::Params avatar;
    avatar.faceUrl = user_.faceUrl;
    avatar.name = name;
    avatar.size = 50;
    avatar.radius = 8;
    row->addWidget(new UserAvatar(avatar, header), 0, Qt::AlignTop);
    row->addSpacing(14);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(0);
    auto* nameLabel = new ElidedLabel(name, header);
    nameLabel->setObjectName(QStringLiteral("profileName"));
    nameLabel->setFont(textFont(this, 16, QFont::DemiBold));
    nameLabel->setStyleSheet(QStringLiteral("color:#1A1A1A;"));
    name_ = nameLabel;
    nameRow->addWidget(nameLabel, 0);
    nameRow->addSpacing(5);
    // For another or a missing gender no mark is built and genderMark() stays null.
    if (user_.gender == 1 || user_.gender == 2) {
        const bool male = user_.gender == 1;
        gender_ = glyph(male ? QStringLiteral("assets/icons/ui/male.svg") : QStringLiteral("assets/icons/ui/female.svg"),
                        13, male ? QColor(0x3D, 0x8F, 0xED) : QColor(0xFF, 0x5D, 0x7A), header);
        gender_->setObjectName(male ? QStringLiteral("genderMale") : QStringLiteral("genderFemale"));
        nameRow->addWidget(gender_);
    }
    nameRow->addStretch(1);
    // The name takes what it needs, up to the room there is.
    nameLabel->setMinimumWidth(0);
    // Measured after the font is set, because the advance depends on it. A name 80 pixels wide may
    // grow to 82, so one that just fits stays clear of the ellipsis.
    nameLabel->setMaximumWidth(nameLabel->fontMetrics().horizontalAdvance(name) + 2);
    // Replaces the Ignored policy of ElidedLabel, under which the layout would take the wanted
    // width as 0 and give the room to the stretch.
    nameLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    texts->addLayout(nameRow);
    texts->addSpacing(6);

    auto* accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->setSpacing(0);
    const QString username = nonEmpty(user_.username);
    auto* account =
        new QLabel(QStringLiteral("Velora号： ") + (username.isEmpty() ? QStringLiteral("未设置") : username), header);
    account->setObjectName(QStringLiteral("profileAccount"));
    account->setTextFormat(Qt::PlainText);
    account->setFont(textFont(this, 13, QFont::Normal, false));
    account->setStyleSheet(QStringLiteral("color:#737373;"));
    account_ = account;
    accountRow->addWidget(account);
    // Without a username there is nothing to copy: the button is left out and copyButton() returns
    // nullptr.
    if (!username.isEmpty()) {
        accountRow->addSpacing(4);
        auto* copy = new QToolButton(header);
        copy->setObjectName(QStringLiteral("profileCopy"));
        copy->setAutoRaise(true);
        copy->setCursor(Qt::PointingHandCursor);
        copy->setFixedSize(24, 24);
        copy->setIconSize(QSize(14, 14));
        copy->setIcon(QIcon(assetPixmap(QStringLiteral("assets/images/profile/copy.png"), QSize(14, 14),
                                        devicePixelRatioF())));
        copy->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:5px;}"));
        // The lambda keeps its own copy of the bare username, without the prefix the label shows.
        connect(copy, &QToolButton::clicked, this, [this, username]() {
            QApplication::clipboard()->setText(username);
            ToastUtils::showCenterToast(this, QStringLiteral("已复制"));
        });
        copy_ = copy;
        accountRow->addWidget(copy);
    }
    accountRow->addStretch(1);
    texts->addLayout(accountRow);
    row->addLayout(texts, 1);
    return header;
}

// Appends one row: a label of 88, then the value or the trailing widget, a gap of 7 and a chevron
// of 18. With 284 for the row, the value has 284 - 88 - 7 - 18 = 171 pixels before it is cut.
void DesktopProfileDialogContent::addRow(QVBoxLayout* rows, const QString& label, const QString& value,
                                         std::function<void()> tap, QWidget* trailing) {
    auto* rowWidget = new TapRow(std::move(tap), this);
    rowWidget->setObjectName(QStringLiteral("profileRow_") + label);
    rowWidget->setFixedHeight(36);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* labelWidget = new QLabel(label, rowWidget);
    labelWidget->setTextFormat(Qt::PlainText);
    labelWidget->setFixedWidth(88);
    labelWidget->setFont(textFont(this, 15));
    labelWidget->setStyleSheet(QStringLiteral("color:#1A1A1A;"));
    row->addWidget(labelWidget);
    if (trailing) {
        row->addStretch(1);
        trailing->setParent(rowWidget);
        row->addWidget(trailing);
    } else {
        auto* valueWidget = new ElidedLabel(value, rowWidget);
        valueWidget->setObjectName(QStringLiteral("profileRowValue"));
        valueWidget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valueWidget->setFont(textFont(this, 14));
        valueWidget->setStyleSheet(QStringLiteral("color:#737373;"));
        row->addWidget(valueWidget, 1);
    }
    row->addSpacing(7);
    row->addWidget(glyph(QStringLiteral("assets/icons/ui/chevron_right.svg"), 18, QColor(0xC7, 0xC7, 0xCC), rowWidget));
    rows->addWidget(rowWidget);
    // Recorded uncut, whatever the label shows; both lists keep the order of the calls.
    rowTexts_.append({label, value});
    rows_.append({label, rowWidget});
}

QList<QPair<QString, QString>> DesktopProfileDialogContent::rowTexts() const { return rowTexts_; }

QWidget* DesktopProfileDialogContent::row(const QString& label) const {
    for (const auto& [l, w] : rows_)
        if (l == label) return w;
    return nullptr;
}

// A plain QWidget subclass paints no background of its own here, so the white is drawn by hand.
// The corners outside the radius of 8 stay unpainted and let the barrier behind show through.
void DesktopProfileDialogContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace velora
