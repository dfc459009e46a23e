#pragma once

#include "Components/KeyListModel.h"
#include "Timeline/DayLogs.h"
#include "Timeline/TimelineActivity.h"
#include "Timeline/TimelineFeedModel.h"
#include "Timeline/TimelineRow.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marl {

class AppModel;
class TimelineStore;

// The timeline page's face of the store: the header's texts, the day status, the feed's rows
// (kept by id and updated in place), the loose to-dos, and the page's scroll following. One per
// page; the page starts the store's polling while it shows in a visible window.
class TimelinePageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString day READ day NOTIFY dayChanged)
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY dayTextsChanged)
    Q_PROPERTY(QString dayAccessibleName READ dayAccessibleName NOTIFY dayTextsChanged)
    Q_PROPERTY(QString dateDetail READ dateDetail NOTIFY dayTextsChanged)
    Q_PROPERTY(bool reviewing READ reviewing NOTIFY reviewingChanged)
    Q_PROPERTY(bool writing READ writing NOTIFY writingChanged)
    Q_PROPERTY(bool calendarOpen READ calendarOpen WRITE setCalendarOpen NOTIFY calendarOpenChanged)
    Q_PROPERTY(QString dayStatus READ dayStatus NOTIFY dayStatusChanged)
    Q_PROPERTY(QString dayStatusTitle READ dayStatusTitle NOTIFY dayStatusChanged)
    Q_PROPERTY(QString dayStatusDetail READ dayStatusDetail NOTIFY dayStatusChanged)
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY hasRowsChanged)
    Q_PROPERTY(QAbstractItemModel *feed READ feedModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel *looseTodos READ looseTodos CONSTANT)
    Q_PROPERTY(int looseTodoCount READ looseTodoCount NOTIFY looseTodoCountChanged)
    Q_PROPERTY(bool atEnd READ atEnd WRITE setAtEnd NOTIFY atEndChanged)
    Q_PROPERTY(QString followed READ followed NOTIFY followedChanged)

public:
    explicit TimelinePageModel(QObject *parent = nullptr);
    // Tests hand in their model; the page takes the shared one.
    TimelinePageModel(AppModel *model, QObject *parent);
    ~TimelinePageModel() override;

    TimelineStore &store() const;
    AppModel &appModel() const;

    QString day() const;
    QString dayLabel() const { return m_dayLabel; }
    QString dayAccessibleName() const { return m_dayAccessibleName; }
    QString dateDetail() const { return m_dateDetail; }
    bool reviewing() const;
    bool writing() const { return m_writing; }
    bool calendarOpen() const;
    void setCalendarOpen(bool open);
    QString dayStatus() const { return m_dayStatus; }
    QString dayStatusTitle() const { return m_dayStatusTitle; }
    QString dayStatusDetail() const { return m_dayStatusDetail; }
    bool hasRows() const { return m_feed.count() > 0; }
    TimelineFeedModel *feed() { return &m_feed; }
    QAbstractItemModel *feedModel() { return &m_feed; }
    QAbstractItemModel *looseTodos() { return &m_looseTodos; }
    QStringList looseTodoIds() const { return m_looseTodos.keys(); }
    int looseTodoCount() const { return m_looseTodos.count(); }
    bool atEnd() const { return m_atEnd; }
    void setAtEnd(bool atEnd);
    QString followed() const { return m_followed; }
    bool shown() const { return m_shown; }

    // The page came on screen / went away.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    Q_INVOKABLE void toggleCalendar();
    Q_INVOKABLE void toggleActivity(const QString &activityId);
    Q_INVOKABLE void toggleLog(const QString &groupId);
    Q_INVOKABLE void archive(const QString &activityId);
    Q_INVOKABLE void check(const QString &todoId);
    // Sharing: the activity as plain text on the clipboard, or as an e-mail draft.
    Q_INVOKABLE bool copyShare(const QString &activityId);
    Q_INVOKABLE void emailShare(const QString &activityId);

    std::optional<TimelineActivity> activity(const QString &activityId) const;

signals:
    void dayChanged();
    void dayTextsChanged();
    void reviewingChanged();
    void writingChanged();
    void calendarOpenChanged();
    void dayStatusChanged();
    void hasRowsChanged();
    void looseTodoCountChanged();
    void atEndChanged();
    void followedChanged();
    // appear() and disappear(): a page kept made while another shows moves none of its clocks.
    void shownChanged();
    // The view brings its end (after the next layout) or its top (at once) into view.
    void scrollToEnd();
    void scrollToTop();

private:
    struct CachedActivity {
        TimelineActivity source;
        QStringList todoIds;
        QVariantMap row;
        bool movesWithTime = false;
        quint64 stamp = 0;
    };
    struct CachedLog {
        LogGroup source;
        std::optional<QString> total;
        QVariantMap row;
        quint64 stamp = 0;
    };

    // The store's changes of one turn of the event loop are drawn together, as one change of rows.
    void scheduleRebuild();
    void rebuild();
    void rebuildFeed(const QList<TimelineRow> &rows);
    void refreshDayTexts();
    void refreshDayStatus();
    void dayMoved();
    void setFollowed(const QString &followed);
    void windowVisibilityChanged();

    QPointer<AppModel> m_model;
    TimelineFeedModel m_feed;
    KeyListModel m_looseTodos;
    QHash<QString, CachedActivity> m_activities;
    QHash<QString, CachedLog> m_logs;
    quint64 m_stamp = 0;
    // The running totals of the logs they were made from (a poll usually brings the same logs).
    QList<LogGroup> m_totalsOf;
    QHash<QString, QString> m_totals;
    bool m_haveTotals = false;
    // The day and today the header's texts were made for.
    QString m_textsDay;
    QString m_textsToday;

    QString m_dayLabel;
    QString m_dayAccessibleName;
    QString m_dateDetail;
    bool m_writing = false;
    QString m_dayStatus;
    QString m_dayStatusTitle;
    QString m_dayStatusDetail;
    bool m_atEnd = true;
    QString m_followed;
    bool m_shown = false;
    bool m_rebuildPending = false;
};

} // namespace marl
