#pragma once

#include <QCoroTask>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <utility>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace velora {

class ProviderContainer;

// A cache kind with a row of its own, and a deletion range (0 days: all).
struct CacheKindRow {
    QString key;
    QString label;
};
struct CacheRangeOption {
    int days;
    QString label;
};
const QList<CacheKindRow>& cacheKindRows();
const QList<CacheRangeOption>& cacheRangeOptions();
QString cacheKindLabel(const QString& key);

// A row's size: the formatted size without blanks ("1.5MB").
QString compactCacheSize(qint64 bytes);
// The overview's figure split into number and unit ("1.0", "KB").
std::pair<QString, QString> splitCacheSize(qint64 bytes);

// The media cache by kind (the picture loader's folder counted with the
// pictures), with deletion by age or of everything. The size
// walk and the deletions run on a worker thread; every step after one checks
// that the pane still lives.
class ChatRecordManagePage : public QWidget {
    Q_OBJECT
public:
    explicit ChatRecordManagePage(ProviderContainer* container, QWidget* parent = nullptr);

    const QMap<QString, qint64>& sizes() const { return sizes_; }
    qint64 total() const { return total_; }
    bool isLoading() const { return loading_; }
    bool isClearing() const { return clearing_; }
    int rangeDays() const { return rangeDays_; }
    const QSet<QString>& selectedKinds() const { return selected_; }
    qint64 selectedSize() const;

    void toggleKind(const QString& key);
    void selectRange(int days);

    QCoro::Task<> loadCacheSize();
    QCoro::Task<> clearByRange();
    QCoro::Task<> clearAll();

    QPushButton* clearRangeButton() const { return clearRange_; }
    QPushButton* clearAllButton() const { return clearAll_; }
    QAbstractButton* kindRow(const QString& key) const;
    QAbstractButton* rangeButton(int days) const;
    QString rowSizeText(const QString& key) const;
    QString overviewNumber() const;
    QString overviewUnit() const;
    QString rangeLine() const;

private:
    QWidget* buildCard();
    void refresh();
    void setClearing(bool clearing);
    // Deletes the cached files older than `days` (0: all of them), the
    // picture loader's with the media cache's; true when all went.
    QCoro::Task<bool> clearCaches(int days);
    // Clears the flag, tells the outcome and reads the sizes again after a success.
    QCoro::Task<> finishClearing(bool done, QString success, QString failure);

    QMap<QString, qint64> sizes_;
    qint64 total_ = 0;
    bool loading_ = true;
    int rangeDays_ = 30;
    QSet<QString> selected_;
    bool clearing_ = false;

    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* rangeLine_ = nullptr;
    QMap<QString, QAbstractButton*> rows_;
    QMap<QString, QLabel*> rowSizes_;
    QMap<QString, QWidget*> marks_;
    QMap<int, QAbstractButton*> ranges_;
    QPushButton* clearRange_ = nullptr;
    QWidget* clearRangeSpinner_ = nullptr;
    QPushButton* clearAll_ = nullptr;
};

}  // namespace velora
