#include "Runtime/Clock.h"

#include "Runtime/Waker.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QTimer>

namespace marl {

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }
    ~SystemClock() override { qDeleteAll(m_timers); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::milliseconds monotonic() const override { return std::chrono::milliseconds(m_elapsed.elapsed()); }

    quint64 schedule(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        const quint64 id = ++m_nextId;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)] {
            if (auto *t = m_timers.take(id))
                t->deleteLater();
            fn();
        });
        m_timers.insert(id, timer);
        timer->start(std::max<std::chrono::milliseconds>(delay, std::chrono::milliseconds(0)));
        return id;
    }

    void cancel(quint64 id) override
    {
        if (auto *t = m_timers.take(id)) {
            t->stop();
            t->deleteLater();
        }
    }

private:
    QElapsedTimer m_elapsed;
    quint64 m_nextId = 0;
    QHash<quint64, QTimer *> m_timers;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

std::unique_ptr<Clock> Clock::makeSystem()
{
    return std::make_unique<SystemClock>();
}

QCoro::Task<bool> sleepFor(Clock &clock, std::chrono::milliseconds duration, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    auto waker = Waker::make();
    const quint64 timer = clock.schedule(duration, [waker] { waker->fire(1); });
    // A cancel on the clock's own thread drops the timer at once: the clock's owner may cancel
    // while going away, so the resumed sleep must not reach the clock again.
    auto timerDropped = std::make_shared<bool>(false);
    Clock *const clockPtr = &clock;
    QThread *const home = QThread::currentThread();
    const int registration = token.onCancel([waker, clockPtr, timer, home, timerDropped] {
        if (QThread::currentThread() == home) {
            clockPtr->cancel(timer);
            *timerDropped = true;
        }
        Waker::fireQueued(waker, 0);
    });
    const int code = co_await wait(waker);
    if (code == 1) {
        token.removeOnCancel(registration);
        co_return true;
    }
    if (!*timerDropped)
        clock.cancel(timer);
    co_return false;
}

Repeater::Repeater(Clock &clock, std::function<void()> fn) : m_clock(clock), m_fn(std::move(fn)) {}

Repeater::~Repeater()
{
    stop();
}

void Repeater::start(std::chrono::milliseconds interval)
{
    stop();
    m_interval = interval;
    arm();
}

void Repeater::stop()
{
    if (m_timer)
        m_clock.cancel(m_timer);
    m_timer = 0;
}

void Repeater::arm()
{
    m_timer = m_clock.schedule(m_interval, [this] {
        m_timer = 0;
        arm();
        m_fn();
    });
}

} // namespace marl
