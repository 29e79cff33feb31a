#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QTimer;

namespace velora {

// A web address shown as its host name. A click opens the full address in
// the browser; pressing 500 ms, or a right click, copies the host name.
class AboutLink : public QLabel {
    Q_OBJECT
public:
    AboutLink(const QString& address, QWidget* parent = nullptr);
    const QString& address() const { return address_; }

    // The host name of `address` ("" when it has none).
    static QString hostOf(const QString& address);

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString address_;
    QTimer* hold_;
    bool held_ = false;
    QElapsedTimer pressed_;
};

// "/about": the product, its features, the maker and where to find them. The
// texts of the maker and the two addresses are the deployment's settings.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit AboutPage(QWidget* parent = nullptr);

    AboutLink* downloadLink() const { return download_; }
    AboutLink* makerLink() const { return maker_; }

    // Opens `address` in the browser when it is an http or https address with
    // a host; otherwise only logs "无法打开链接: " and the address. Answers
    // whether the browser was asked.
    static bool openAddress(const QString& address);
    // Copies the link's host name and says so.
    void copyHost(const AboutLink* link);
    // Tests: replaces the browser (nullptr restores it).
    static void setUrlOpener(UrlOpener opener);

private:
    AboutLink* download_ = nullptr;
    AboutLink* maker_ = nullptr;
};

}  // namespace velora
