/*
 * Talks to a PulseAudio server to record what the default output plays, to notice when that
 * default changes and to list processes that are recording. Each of these jobs opens a client
 * connection of its own, with its own loop thread. Callers block on the locked loop until a
 * callback signals them or a time-out passes. Sound and change notices start on the loop thread
 * and are queued to the thread of the caller's context object, so the callers' functions never run
 * on the server's thread.
 */
#include "Audio/SoundServer.h"

#include "Logging/Logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <sys/time.h>
#include <unistd.h>

namespace marl {

namespace {

// Upper bounds for blocking the caller. A tap's start() can add them up: 2 s to connect, 1 s for
// each of two queries and 2 s for the stream, about 6 s if the server answers each step at the
// last moment.
constexpr int connectTimeoutMs = 2000;
constexpr int queryTimeoutMs = 1000;
constexpr int tapRate = 48000;

// One client connection on its own threaded main loop. Everything that touches the context or
// its streams runs with the loop locked; callbacks run on the loop's thread and signal waiters.
class PulseConnection {
public:
    PulseConnection() = default;
    ~PulseConnection() { close(); }
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    bool open(const char *name)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Marl");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.marlworks.marl.mac");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), name, props);
        pa_proplist_free(props);
        if (!m_context)
            return false;
        pa_context_set_state_callback(m_context, &PulseConnection::onState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        m_started = true;
        lock();
        // A failed or terminated context also ends the wait, so a refused connection returns at
        // once instead of using up the 2 s. The state is therefore checked again below.
        const bool ready = waitFor([this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        }, connectTimeoutMs);
        const bool ok = ready && pa_context_get_state(m_context) == PA_CONTEXT_READY;
        unlock();
        return ok;
    }

    // Takes down whatever open() got built, at whichever stage it stopped, and clears each
    // pointer, so a second call does nothing. That matters because a tap's stop() closes and its
    // destructor stops again. Must be called without the lock.
    void close()
    {
        if (m_context) {
            if (m_started)
                lock();
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            if (m_started)
                unlock();
        }
        // Stopping joins the loop thread, which needs the lock to finish its turn, so the lock has
        // to be released by now. After this no callback can run and the rest needs no lock.
        if (m_started)
            pa_threaded_mainloop_stop(m_loop);
        m_started = false;
        if (m_context)
            pa_context_unref(m_context);
        m_context = nullptr;
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    void lock() { pa_threaded_mainloop_lock(m_loop); }
    void unlock() { pa_threaded_mainloop_unlock(m_loop); }
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }

    // With the loop locked: waits until done() holds or the time is up.
    template<typename F>
    bool waitFor(F done, int timeoutMs)
    {
        // Must not run on the loop's own thread, which it would block. Waiting releases the lock,
        // so callbacks can run and change what done() looks at.
        bool timedOut = false;
        struct Timeout {
            PulseConnection *self;
            bool *flag;
        } timeout{this, &timedOut};
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
        timeval tv{};
        pa_timeval_add(pa_gettimeofday(&tv), pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC);
        // A timer on the loop itself serves as the alarm: it sets the flag and signals, as the
        // wait call has no time limit of its own.
        pa_time_event *event = api->time_new(
            api, &tv,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata) {
                auto *t = static_cast<Timeout *>(userdata);
                *t->flag = true;
                t->self->signal();
            },
            &timeout);
        // A signal says only that something happened, not what, so both conditions are tested
        // again after each wake-up.
        while (!done() && !timedOut)
            pa_threaded_mainloop_wait(m_loop);
        // The event points at this stack frame and must go before the return. Testing done() once
        // more lets a result that arrived together with the time-out count.
        api->time_free(event);
        return done();
    }

    // With the loop locked: waits for an operation to end; false on time-out (then cancelled).
    bool finish(pa_operation *op, int timeoutMs = queryTimeoutMs)
    {
        if (!op)
            return false;
        pa_operation_set_state_callback(
            op, [](pa_operation *, void *userdata) { static_cast<PulseConnection *>(userdata)->signal(); }, this);
        const bool done = waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutMs);
        // Cancelling guarantees that the query's callback will not run later, when the caller's
        // stack variables it writes to are gone.
        if (!done)
            pa_operation_cancel(op);
        pa_operation_set_state_callback(op, nullptr, nullptr);
        pa_operation_unref(op);
        return done;
    }

    pa_context *context() const { return m_context; }
    pa_threaded_mainloop *loop() const { return m_loop; }

private:
    static void onState(pa_context *, void *userdata) { static_cast<PulseConnection *>(userdata)->signal(); }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_started = false;
};

// With the loop locked: the default sink's name and its monitor's, empty when there is none.
struct DefaultSink {
    QByteArray sink;
    QByteArray monitor;
};

// Two queries, as the server info holds just the sink's name and the monitor's comes from the
// sink. The result is both names or neither: a sink without a monitor counts as no sink.
DefaultSink defaultSink(PulseConnection &c)
{
    struct Query {
        PulseConnection *c;
        DefaultSink result;
    } q{&c, {}};
    c.finish(pa_context_get_server_info(
        c.context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *q = static_cast<Query *>(userdata);
            if (info && info->default_sink_name)
                q->result.sink = info->default_sink_name;
            q->c->signal();
        },
        &q));
    if (q.result.sink.isEmpty())
        return {};
    c.finish(pa_context_get_sink_info_by_name(
        c.context(), q.result.sink.constData(),
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *q = static_cast<Query *>(userdata);
            if (info && !eol && info->monitor_source_name)
                q->result.monitor = info->monitor_source_name;
            q->c->signal();
        },
        &q));
    if (q.result.monitor.isEmpty())
        return {};
    return q.result;
}

// The context must still exist at the time of the call; if it is destroyed afterwards, Qt discards
// the queued task.
void post(QObject *context, std::function<void()> task)
{
    QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

class PulseTap final : public SystemAudioTap {
public:
    PulseTap(QObject *context, MeetingClock clock, std::function<void(SystemAudioBlock)> onBlock)
        : m_context(context), m_clock(std::move(clock)), m_onBlock(std::move(onBlock))
    {
    }
    ~PulseTap() override { stop(); }

    bool start() override
    {
        // A fresh flag: blocks of an earlier run that are still queued stay dropped.
        m_live = std::make_shared<std::atomic<bool>>(true);
        if (!m_connection.open("Marl meeting"))
            return false;
        m_connection.lock();
        const DefaultSink sink = defaultSink(m_connection);
        bool ok = false;
        if (!sink.monitor.isEmpty()) {
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, tapRate, 1};
            m_stream = pa_stream_new(m_connection.context(), "Marl meeting", &spec, nullptr);
            if (m_stream) {
                pa_stream_set_state_callback(m_stream, &PulseTap::onState, this);
                pa_stream_set_read_callback(m_stream, &PulseTap::onRead, this);
                pa_buffer_attr attr{};
                attr.maxlength = uint32_t(-1);
                // In bytes: 48000 samples x 4 bytes / 10 = 19200, or 4800 mono floats per
                // fragment.
                attr.fragsize = tapRate * 4 / 10; // 100 ms
                // The stream never follows another source: if the monitor goes, it fails
                // rather than recording a microphone as the call.
                const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                                     | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
                if (pa_stream_connect_record(m_stream, sink.monitor.constData(), &attr, flags) == 0) {
                    m_connection.waitFor([this] {
                        const pa_stream_state_t s = pa_stream_get_state(m_stream);
                        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
                    }, connectTimeoutMs);
                    ok = pa_stream_get_state(m_stream) == PA_STREAM_READY;
                }
            }
        }
        m_connection.unlock();
        if (!ok) {
            qCWarning(logPlatform, "the call's sound could not be recorded from the sound server");
            stop();
        }
        return ok;
    }

    void stop() override
    {
        // Blocks already posted to the context are dropped when they arrive.
        m_live->store(false);
        // The stream belongs to the context, so it goes before the connection closes. With the
        // lock held no read callback is halfway through, and clearing the callbacks keeps further
        // ones away.
        if (m_stream) {
            m_connection.lock();
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            m_connection.unlock();
        }
        m_connection.close();
    }

private:
    static void onState(pa_stream *, void *userdata) { static_cast<PulseTap *>(userdata)->m_connection.signal(); }

    // On the sound server's thread: copy the block, stamp it and hand it over; nothing else.
    static void onRead(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<PulseTap *>(userdata);
        const void *data = nullptr;
        size_t bytes = 0;
        // Empties the buffer, since one callback may stand for several fragments. Zero bytes means
        // nothing is left, and then there is nothing to drop.
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // Null data with a size is a hole in the recording: no block is made from it, but it
            // is still dropped below so that the loop moves on.
            if (data) {
                SystemAudioBlock block;
                block.rate = tapRate;
                block.samples.resize(bytes / sizeof(float));
                std::memcpy(block.samples.data(), data, block.samples.size() * sizeof(float));
                pa_usec_t latency = 0;
                int negative = 0;
                const quint64 now = self->m_clock.now();
                // The automatic timing updates asked for at connect let this answer without a
                // round trip. Until timing data has come it fails, and heardMs keeps its default.
                if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
                    // Microseconds become nanoseconds, the unit subtracted from the clock: 20000
                    // us of latency gives 20000000 ns, and the block is stamped 20 ms before now.
                    // A negative latency moves the stamp later; the clamp at 0 protects the
                    // conversion to unsigned.
                    const double latencyNs = double(latency) * 1000.0 * (negative ? -1.0 : 1.0);
                    block.heardMs = self->m_clock.msAt(quint64(std::max(0.0, double(now) - latencyNs)));
                }
                // The task owns copies of the function and the flag, so it can run after the tap
                // is gone. The flag is read on delivery, not here: when stop() runs on the
                // context's thread, no block is delivered after it.
                auto deliver = self->m_onBlock;
                post(self->m_context, [deliver, live = self->m_live, block = std::move(block)]() mutable {
                    if (live->load())
                        deliver(std::move(block));
                });
            }
            pa_stream_drop(stream);
        }
    }

    QObject *m_context;
    MeetingClock m_clock;
    std::function<void(SystemAudioBlock)> m_onBlock;
    // Allocated from the start, because stop() clears it even when start() was never called.
    std::shared_ptr<std::atomic<bool>> m_live = std::make_shared<std::atomic<bool>>(true);
    PulseConnection m_connection;
    pa_stream *m_stream = nullptr;
};

class PulseWatch final : public DefaultOutputWatch {
public:
    PulseWatch(QObject *context, std::function<void()> changed) : m_context(context), m_changed(std::move(changed)) {}
    ~PulseWatch() override { m_connection.close(); }

    bool open()
    {
        if (!m_connection.open("Marl output watch"))
            return false;
        m_connection.lock();
        m_current = defaultSink(m_connection).sink;
        pa_context_set_subscribe_callback(m_connection.context(), &PulseWatch::onEvent, this);
        const bool ok = m_connection.finish(pa_context_subscribe(m_connection.context(), PA_SUBSCRIPTION_MASK_SERVER,
                                                                 [](pa_context *, int, void *userdata) {
                                                                     static_cast<PulseWatch *>(userdata)->m_connection.signal();
                                                                 },
                                                                 this));
        m_connection.unlock();
        return ok;
    }

private:
    // On the server's thread: a server change may be a new default output; ask which.
    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t, void *userdata)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        // This runs on the loop thread, where waiting with finish() would block the very loop that
        // brings the answer. The reply comes to onServerInfo instead; dropping the reference here
        // does not cancel the request.
        if (pa_operation *op = pa_context_get_server_info(context, &PulseWatch::onServerInfo, userdata))
            pa_operation_unref(op);
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *userdata)
    {
        auto *self = static_cast<PulseWatch *>(userdata);
        const QByteArray name = info && info->default_sink_name ? QByteArray(info->default_sink_name) : QByteArray();
        // Server events also come for other changes, such as a new default source; without this
        // test each would be reported as a new output. Losing the default gives an empty name,
        // which counts as a change.
        if (name == self->m_current)
            return;
        self->m_current = name;
        post(self->m_context, self->m_changed);
    }

    QObject *m_context;
    std::function<void()> m_changed;
    PulseConnection m_connection;
    QByteArray m_current;
};

class PulseSoundServer final : public SoundServer {
public:
    bool available() override
    {
        PulseConnection c;
        if (!c.open("Marl"))
            return false;
        c.lock();
        const bool ok = !defaultSink(c).sink.isEmpty();
        c.unlock();
        return ok;
    }

    std::unique_ptr<SystemAudioTap> makeTap(QObject *context, MeetingClock clock, std::function<void(SystemAudioBlock)> onBlock) override
    {
        return std::make_unique<PulseTap>(context, std::move(clock), std::move(onBlock));
    }

    std::unique_ptr<DefaultOutputWatch> watchDefaultOutput(QObject *context, std::function<void()> changed) override
    {
        auto watch = std::make_unique<PulseWatch>(context, std::move(changed));
        if (!watch->open())
            return nullptr;
        return watch;
    }

    QList<qint64> recordingClients() override
    {
        PulseConnection c;
        if (!c.open("Marl"))
            return {};
        struct Query {
            PulseConnection *c;
            QSet<uint32_t> monitors;
            QList<qint64> pids;
        } q{&c, {}, {}};
        c.lock();
        // The monitors have to be known first: the second query skips streams that read one,
        // because they record an output and not an input.
        c.finish(pa_context_get_source_info_list(
            c.context(),
            [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
                auto *q = static_cast<Query *>(userdata);
                if (info && !eol && info->monitor_of_sink != PA_INVALID_INDEX)
                    q->monitors.insert(info->index);
                if (eol)
                    q->c->signal();
            },
            &q));
        c.finish(pa_context_get_source_output_info_list(
            c.context(),
            [](pa_context *, const pa_source_output_info *info, int eol, void *userdata) {
                auto *q = static_cast<Query *>(userdata);
                if (eol) {
                    q->c->signal();
                    return;
                }
                if (!info || info->corked || q->monitors.contains(info->source))
                    return;
                // The stream's own claim; only the call table and the title pattern read it.
                const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                bool ok = false;
                const qint64 value = pid ? QByteArray(pid).toLongLong(&ok) : 0;
                // Drops this process's own streams and repeats: two streams of process 4100 give
                // one entry.
                if (ok && value > 0 && value != qint64(::getpid()) && !q->pids.contains(value))
                    q->pids.append(value);
            },
            &q));
        c.unlock();
        return q.pids;
    }
};

} // namespace

std::unique_ptr<SoundServer> SoundServer::system()
{
    return std::make_unique<PulseSoundServer>();
}

} // namespace marl
