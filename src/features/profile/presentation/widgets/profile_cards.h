#pragma once

#include "features/profile/presentation/widgets/profile_card_parts.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

class QGraphicsView;
class QLabel;

namespace velora {

// The QR card: the user id as a QR code (plain text, nothing else) with the
// caption that invites a scan.
class QRCodeSheet : public ProfileCard {
    Q_OBJECT
public:
    static constexpr int kCodeSide = 160;

    // For the signed-in user's id (the profile of the context's state
    // container), the empty text when there is none.
    static QCoro::Task<> show(QWidget* context);
    static QCoro::Task<> showWithInfo(QWidget* context, QString userId);
    static QRCodeSheet* openDialog(const QWidget* context) { return openIn<QRCodeSheet>(context); }

    // `text` as a QR code of `side` × `side` pixels, black on white with a
    // quiet zone of four modules; all white when it cannot be encoded.
    static QImage render(const QString& text, int side);

    const QString& encodedText() const { return userId_; }
    QLabel* codeLabel() const { return code_; }

private:
    QRCodeSheet(QWidget* context, QString userId);

    QString userId_;
    QLabel* code_ = nullptr;
};

// The avatar at its largest: a square card (at most 360 × 420, 24 from the
// window's edges) with the picture in a pan-and-zoom view (never below its
// fitted size) and a close button; the letter avatar stands in while the
// picture loads, when it fails and when there is no URL.
class AvatarPreviewDialog : public WindowCard {
    Q_OBJECT
public:
    static QCoro::Task<> show(QWidget* context, std::optional<QString> faceUrl, QString displayName);
    static AvatarPreviewDialog* openDialog(const QWidget* context) { return openIn<AvatarPreviewDialog>(context); }

    QGraphicsView* viewer() const { return view_; }
    QWidget* avatar() const { return avatar_; }
    QWidget* closeButton() const { return close_; }
    // The viewer's zoom (1 fits the picture).
    double scale() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AvatarPreviewDialog(QWidget* context, std::optional<QString> faceUrl, QString displayName);

    QGraphicsView* view_ = nullptr;
    QWidget* avatar_ = nullptr;
    QWidget* close_ = nullptr;
};

}  // namespace velora
