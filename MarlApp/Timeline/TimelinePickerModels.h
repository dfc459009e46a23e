#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

class TimelinePageModel;

// The date picker's displayed month and its grid of day buttons, drawn from the store's selected
// day, today and markers. It asks the store for the markers of every day it shows.
class TimelineDatePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(marl::TimelinePageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QDateTime month READ month NOTIFY monthChanged)
    Q_PROPERTY(QString monthKey READ monthKey NOTIFY monthChanged)
    Q_PROPERTY(QString title READ title NOTIFY monthChanged)
    Q_PROPERTY(QString titleAccessibleName READ titleAccessibleName NOTIFY monthChanged)
    Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
    Q_PROPERTY(QVariantList weeks READ weeks NOTIFY weeksChanged)
    Q_PROPERTY(bool choosingMonth READ choosingMonth WRITE setChoosingMonth NOTIFY choosingMonthChanged)

public:
    explicit TimelineDatePickerModel(QObject *parent = nullptr);

    TimelinePageModel *page() const { return m_page; }
    void setPage(TimelinePageModel *page);
    QDateTime month() const { return m_month; }
    QString monthKey() const;
    QString title() const;
    QString titleAccessibleName() const;
    QStringList weekdays() const;
    QVariantList weeks() const { return m_weeks; }
    bool choosingMonth() const { return m_choosingMonth; }
    void setChoosingMonth(bool on);

    // The picker came on screen: it shows the selected day's month.
    Q_INVOKABLE void open();
    Q_INVOKABLE void step(int months);
    // A finished drag over the grid; true when it stepped the month.
    Q_INVOKABLE bool dragEnded(qreal dx, qreal dy);
    Q_INVOKABLE void choose(const QString &dayKey);
    Q_INVOKABLE void chooseToday();
    Q_INVOKABLE void close();
    // The month picker's answer: any moment of the chosen month.
    Q_INVOKABLE void confirmMonth(const QDateTime &date);

signals:
    void pageChanged();
    void monthChanged();
    void weeksChanged();
    void choosingMonthChanged();

private:
    void setMonth(const QDateTime &month);
    void rebuild();
    void loadMarkers();

    QPointer<TimelinePageModel> m_page;
    QList<QMetaObject::Connection> m_connections;
    QDateTime m_month;
    QVariantList m_weeks;
    bool m_choosingMonth = false;
    bool m_opened = false;
};

// The month picker's chosen month and year, the wheels' rows and what confirming gives.
class TimelineMonthPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QStringList months READ months CONSTANT)
    Q_PROPERTY(QStringList years READ years NOTIFY valueChanged)
    Q_PROPERTY(int month READ month WRITE setMonth NOTIFY monthChanged)
    Q_PROPERTY(int year READ year NOTIFY yearChanged)
    Q_PROPERTY(int yearIndex READ yearIndex WRITE setYearIndex NOTIFY yearChanged)
    Q_PROPERTY(QString confirmAccessibleName READ confirmAccessibleName NOTIFY chosenChanged)

public:
    explicit TimelineMonthPickerModel(QObject *parent = nullptr);

    QDateTime value() const { return m_value; }
    void setValue(const QDateTime &value);
    QStringList months() const;
    QStringList years() const;
    int month() const { return m_month; }
    void setMonth(int month);
    int year() const { return m_year; }
    int yearIndex() const;
    void setYearIndex(int index);
    QString confirmAccessibleName() const;

    Q_INVOKABLE QDateTime confirmed() const;

signals:
    void valueChanged();
    void monthChanged();
    void yearChanged();
    void chosenChanged();

private:
    QDateTime m_value;
    int m_month = 0;
    int m_year = 2026;
};

} // namespace marl
