#pragma once

#include "Runtime/Clock.h"
#include "Timeline/TimelineViewRules.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace marl {

class TimelinePageModel;

// One to-do line's state for its view: the to-do of `todoId` in the page's store, with the store's
// busy and error marks for it, read again whenever they change and every second of the views'
// clock while its texts move with the time.
class TimelineTodoLine : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(marl::TimelinePageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QString todoId READ todoId WRITE setTodoId NOTIFY todoIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString symbolColor READ symbolColor NOTIFY changed)
    Q_PROPERTY(bool stoppable READ stoppable NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString titleColor READ titleColor NOTIFY changed)
    Q_PROPERTY(bool struck READ struck NOTIFY changed)
    Q_PROPERTY(QString strikeColor READ strikeColor NOTIFY changed)
    Q_PROPERTY(bool hasLive READ hasLive NOTIFY changed)
    Q_PROPERTY(QString liveText READ liveText NOTIFY changed)
    Q_PROPERTY(QString liveClock READ liveClock NOTIFY changed)
    Q_PROPERTY(bool liveWarning READ liveWarning NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString noteColor READ noteColor NOTIFY changed)

public:
    explicit TimelineTodoLine(QObject *parent = nullptr);
    ~TimelineTodoLine() override;

    TimelinePageModel *page() const { return m_page; }
    void setPage(TimelinePageModel *page);
    QString todoId() const { return m_todoId; }
    void setTodoId(const QString &id);

    bool exists() const { return m_exists; }
    // The reference is to the cached member, so its contents change with the next refresh; copy it
    // to compare two states.
    const TodoLine &line() const { return m_line; }
    QString icon() const;
    QString symbol() const { return m_line.symbol; }
    QString symbolColor() const { return m_line.symbolColor; }
    bool stoppable() const { return m_line.stoppable; }
    QString label() const { return m_line.label; }
    QString help() const { return m_line.help; }
    QString title() const { return m_line.title; }
    QString titleColor() const { return m_line.titleColor; }
    bool struck() const { return m_line.struck; }
    QString strikeColor() const { return m_line.strikeColor; }
    // Tells a live note with empty text from no live note, which liveText() alone cannot do.
    bool hasLive() const { return m_line.live.has_value(); }
    QString liveText() const { return m_line.live ? m_line.live->text : QString(); }
    // Empty in two cases: there is no live note, or the live note has no clock.
    QString liveClock() const { return m_line.live ? m_line.live->clock.value_or(QString()) : QString(); }
    bool liveWarning() const { return m_line.live && m_line.live->warning; }
    QString note() const { return m_line.note; }
    QString noteColor() const { return m_line.noteColor; }

    // A tap on the check control: the store decides what it does.
    Q_INVOKABLE void check();

    void classBegin() override {}
    // Creates the ticker and makes the first connections; the line stays empty until this has run.
    void componentComplete() override;

signals:
    void pageChanged();
    void todoIdChanged();
    // Covers everything derived from the to-do, so one emission makes all bound properties read
    // again.
    void changed();

private:
    void reconnect();
    void refresh();

    // Becomes null by itself when the page is destroyed; a ticker still running then finds no
    // to-do on its next tick and stops.
    QPointer<TimelinePageModel> m_page;
    QString m_todoId;
    bool m_exists = false;
    TodoLine m_line;
    // Holds back refresh() and the connections while QML is still assigning the initial
    // properties.
    bool m_complete = false;
    // Null until componentComplete(). Its callback captures this, so it must not outlive the
    // object, which owning it here ensures.
    std::unique_ptr<Repeater> m_ticker;
    // The handles of exactly the connections reconnect() made, so that it can drop them when the
    // page changes.
    QList<QMetaObject::Connection> m_connections;
};

} // namespace marl
