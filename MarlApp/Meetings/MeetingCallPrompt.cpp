/*
 * Shows one call card at a time in a frameless QML window and routes its two buttons to the
 * callbacks given to show(). Each show() first clears the previous card and its timer, picks a
 * screen, loads the content, places the window and starts a new timeout. The timeout, the
 * destructor and the owner all close the card through hide(), which can be repeated without
 * effect.
 */
#include "Meetings/MeetingCallPrompt.h"

#include "Runtime/Clock.h"
#include "Components/ViewClock.h"
#include "Windows/WindowHints.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace marl {

MeetingCallPrompt::MeetingCallPrompt(QQmlEngine &engine, Clock *clock, QObject *parent)
    : QObject(parent), m_engine(engine), m_clock(clock)
{
}

MeetingCallPrompt::~MeetingCallPrompt()
{
    hide();
}

Clock &MeetingCallPrompt::clock() const
{
    return m_clock ? *m_clock : ViewClock::current();
}

QString MeetingCallPrompt::callName(const MeetingCall &call)
{
    if (call.event && !call.event->title.isEmpty())
        return call.event->title;
    return QStringLiteral("Call in ") + call.app.name;
}

// With two screens of 1920x1080 side by side, a pointer at (2000, 500) gives index 1. A pointer
// outside both gives the primary, and a primary of -1 falls through to index 0.
int MeetingCallPrompt::screenFor(const QList<QRect> &screens, const QPoint &pointer, int primary)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens[i].contains(pointer))
            return int(i);
    }
    if (primary >= 0 && primary < screens.size())
        return primary;
    return screens.isEmpty() ? -1 : 0;
}

QPoint MeetingCallPrompt::placement(const QRect &available, const QSize &card)
{
    // An available area at (0, 30), 1920 wide, and a card 360 wide give (1544, 42). Adding x and
    // width avoids QRect::right(), which is one less than the true edge.
    return QPoint(available.x() + available.width() - card.width() - 16, available.y() + 12);
}

void MeetingCallPrompt::show(const MeetingCall &call, std::function<void()> record, std::function<void()> dismiss)
{
    hide();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (QScreen *s : screens)
        geometries.append(s->geometry());
    const int index = screenFor(geometries, QCursor::pos(), int(screens.indexOf(QGuiApplication::primaryScreen())));
    if (index < 0)
        return;
    QScreen *screen = screens.at(index);

    m_record = std::move(record);
    m_dismiss = std::move(dismiss);
    m_view = new QQuickView(&m_engine, nullptr);
    m_view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    m_view->setColor(Qt::transparent);
    m_view->setResizeMode(QQuickView::SizeViewToRootObject);
    m_view->setTitle(QStringLiteral("Marl meeting reminder"));
    m_view->setScreen(screen);
    m_view->setInitialProperties({{QStringLiteral("callName"), callName(call)}});
    m_view->setSource(QUrl(QStringLiteral("qrc:/Marl/Meetings/CallPromptContent.qml")));
    if (QQuickItem *root = m_view->rootObject()) {
        // The signals are declared in QML and unknown to the C++ compiler, so they are connected
        // by name; the slots must stay declared as slots.
        connect(root, SIGNAL(recordRequested()), this, SLOT(recordPressed()));
        connect(root, SIGNAL(dismissRequested()), this, SLOT(dismissPressed()));
    }
    // The view takes its size from the root object, so the position can be worked out only after
    // the source is loaded.
    m_view->setPosition(placement(screen->availableGeometry(), m_view->size()));
    m_view->show();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        WindowHints::keepAboveOnAllDesktops(quint32(m_view->winId()));

    QPointer<MeetingCallPrompt> self(this);
    m_timeout = clock().schedule(timeout, [self] {
        if (!self)
            return;
        // This timer has already fired; clearing its id keeps hide() from cancelling it.
        self->m_timeout = 0;
        self->hide();
    });
}

void MeetingCallPrompt::recordPressed()
{
    // Runs a copy, because the callback may call show() and replace m_record while it is still
    // executing.
    if (auto record = m_record)
        record();
}

void MeetingCallPrompt::dismissPressed()
{
    if (auto dismiss = m_dismiss)
        dismiss();
}

void MeetingCallPrompt::hide()
{
    if (m_timeout)
        clock().cancel(m_timeout);
    m_timeout = 0;
    if (m_view) {
        m_view->hide();
        // hide() can be reached from a button signal of this very view, so deletion waits for the
        // event loop.
        m_view->deleteLater();
        m_view = nullptr;
    }
}

} // namespace marl
