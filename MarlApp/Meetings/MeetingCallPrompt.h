#pragma once

#include "Meetings/MeetingCallPrompting.h"
#include "Meetings/MeetingCalls.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <functional>

class QQmlEngine;
class QQuickView;

namespace marl {

class Clock;

// The small floating card in the top right corner of the screen the user works on, asking
// whether to record a call that was just detected. It floats above other windows without taking
// the focus (so a click on a button is taken at once), asks the window manager for every desktop,
// and closes by itself after 30 seconds without running either callback. The callbacks are
// expected to call hide().
class MeetingCallPrompt : public QObject, public MeetingCallPrompting {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds timeout{30};

    // Timers run on `clock` (the views' clock when none is given).
    explicit MeetingCallPrompt(QQmlEngine &engine, Clock *clock = nullptr, QObject *parent = nullptr);
    ~MeetingCallPrompt() override;

    // Replaces any card on screen with one for `call`; with no screen at all nothing shows.
    void show(const MeetingCall &call, std::function<void()> record, std::function<void()> dismiss) override;
    void hide() override;
    bool isShown() const { return m_view != nullptr; }
    QQuickView *window() const { return m_view; }

    // The event's title when it has one, else "Call in <application>".
    static QString callName(const MeetingCall &call);
    // Which screen: the first whose geometry holds the pointer, else the primary one (index 0
    // when `primary` is -1); -1 when there is none.
    static int screenFor(const QList<QRect> &screens, const QPoint &pointer, int primary);
    // The card's top-left corner: 16 from the right and 12 below the top of the available area.
    static QPoint placement(const QRect &available, const QSize &card);

private slots:
    void recordPressed();
    void dismissPressed();

private:
    Clock &clock() const;

    QQmlEngine &m_engine;
    Clock *m_clock;
    QQuickView *m_view = nullptr;
    quint64 m_timeout = 0;
    std::function<void()> m_record;
    std::function<void()> m_dismiss;
};

} // namespace marl
