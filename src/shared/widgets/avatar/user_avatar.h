#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace velora {

class CachedNetworkImage;
class NetworkImageCache;

// A user's picture: the face URL through the picture cache, or the first
// character of the display name on one of three colours, or a person glyph;
// clipped to the corner radius. A tap can open the user's detail page, a
// right click calls its callback.
class UserAvatar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> faceUrl;
        std::optional<QString> name;  // the display name that gives the fallback initial
        double size = 40;
        double radius = 4;
        std::function<void(const QPoint& globalPos)> onRightClick;
        std::optional<QString> userId;
        bool enableTap = false;
        std::optional<QString> groupId;   // passed on to the user detail
        bool showChatButton = true;       // passed on to the user detail
        NetworkImageCache* cache = nullptr;  // the process's cache when null
    };

    explicit UserAvatar(Params params, QWidget* parent = nullptr);

    // The picture and the name change (the profile was reloaded).
    void setFace(std::optional<QString> faceUrl, std::optional<QString> name);

    const Params& params() const { return params_; }
    // Whether the network picture is what shows now.
    bool showsPicture() const;
    // Whether taps and right clicks are taken at all.
    bool hasGestures() const;

    // The fallback's letter: the name's first character (a whole code point)
    // upper-cased; empty for an empty name.
    static QString initialFor(const QString& name);
    // The fallback's colour, by the name's first UTF-16 code unit modulo 3.
    static QColor colorFor(const QString& name);
    // The picture's stand-in drawn into `rect`, clipped to `radius`: the
    // initial on its colour, or the person glyph for an empty name.
    static void paintFallback(QPainter& painter, const QRectF& rect, const QString& name, double radius,
                              const QFont& base, qreal dpr);
    // The user-detail location: "/user_detail/<id>", then a query of
    // "from=<from>", "showChatButton=true|false" and "groupId=<id>", in this
    // order, each only when given (no "?" when none is). The id and the
    // values are percent-encoded, so any text arrives unchanged.
    static QString userDetailLocation(const QString& userId, const std::optional<QString>& from = std::nullopt,
                                      std::optional<bool> showChatButton = std::nullopt,
                                      const std::optional<QString>& groupId = std::nullopt);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openUserDetail();
    void updateCursor();

    Params params_;
    CachedNetworkImage* picture_;
    bool pressed_ = false;
};

}  // namespace velora
