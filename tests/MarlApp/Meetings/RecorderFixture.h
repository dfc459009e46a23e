#pragma once

#include "Defaults/MemoryUserDefaults.h"
#include "Environment/BackendClient.h"
#include "FakeService.h"
#include "Meetings/MeetingCallPrompting.h"
#include "Meetings/MeetingCapturing.h"
#include "Meetings/MeetingNotifications.h"
#include "Meetings/MeetingRecorder.h"
#include "Runtime/VirtualClock.h"
#include "QtPrinters.h"
#include "Session/FakeSleepMonitor.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThreadPool>

#include <cmath>
#include <functional>
#include <memory>

namespace marl::test {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or the real-time limit passes. The limit only bounds a
// failing test: encoding, files and the local service take several times longer on a busy machine.
inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Lets queued work (posted batches, finished flights) run.
inline void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Keeps every worker of the global pool busy until release(): work handed to the pool meanwhile
// waits, so a test can look at it running however the machine schedules.
class HeldWorkers {
public:
    HeldWorkers()
        : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            QThreadPool::globalInstance()->start([gate = m_gate] { gate->acquire(); });
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;
    void release()
    {
        if (!m_released)
            m_gate->release(m_count);
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_count;
    bool m_released = false;
};

// "t1" for the signed-in account; a request for any other owner is refused as a cancellation.
class RecorderCredentials final : public CredentialSource {
public:
    QCoro::Task<Result<Credential>> credential(std::optional<quint64>, std::optional<QString> owner) override
    {
        if (owner && *owner != signedIn)
            co_return failCancelled();
        co_return Credential{QStringLiteral("t1"), 7};
    }
    QString signedIn = QStringLiteral("user-1");
};

// What the test scripts of a capture, shared by every capture the recorder makes.
struct CaptureScript {
    MeetingCaptureStart result{true, true};
    QSet<MeetingTrack> damaged;
    std::shared_ptr<Waker> holdStart; // while set and not fired, start() waits
    std::shared_ptr<Waker> holdStop;
    std::pair<float, float> levels{0, 0};
    int starts = 0;
    int stops = 0;
    QString folder;
    std::optional<QByteArray> micUID;
    bool call = false;
    QList<bool> paused;
    QList<bool> muted;
    MeetingCapturing *current = nullptr;
};

// The two-track capture as the test drives it: the test thread plays the capture thread.
class ScriptedCapture final : public MeetingCapturing {
public:
    explicit ScriptedCapture(std::shared_ptr<CaptureScript> script) : m_script(std::move(script)) { m_script->current = this; }
    ~ScriptedCapture() override
    {
        if (m_script->current == this)
            m_script->current = nullptr;
    }

    QCoro::Task<MeetingCaptureStart> start(QString folder, std::optional<QByteArray> micUID, bool call) override
    {
        std::shared_ptr<CaptureScript> s = m_script;
        ++s->starts;
        s->folder = folder;
        s->micUID = micUID;
        s->call = call;
        if (s->holdStart)
            co_await wait(s->holdStart);
        co_return s->result;
    }
    QCoro::Task<QSet<MeetingTrack>> stop() override
    {
        std::shared_ptr<CaptureScript> s = m_script;
        ++s->stops;
        if (s->holdStop)
            co_await wait(s->holdStop);
        co_return QSet<MeetingTrack>(s->damaged);
    }
    void setPaused(bool paused) override { m_script->paused.append(paused); }
    void setMicMuted(bool muted) override { m_script->muted.append(muted); }
    std::pair<float, float> refreshLevels() override { return m_script->levels; }

private:
    std::shared_ptr<CaptureScript> m_script;
};

class FakeMeetingNotifications final : public MeetingNotifications {
public:
    bool available() const override { return isAvailable; }
    void post(const MeetingNotification &n) override { posted.append(n); }
    void remove(const QString &identifier) override { removed.append(identifier); }
    int count(const QString &identifier) const
    {
        return int(std::count_if(posted.cbegin(), posted.cend(), [&](const MeetingNotification &n) { return n.identifier == identifier; }));
    }

    bool isAvailable = true;
    QList<MeetingNotification> posted;
    QStringList removed;
};

class FakeCallPrompt final : public MeetingCallPrompting {
public:
    struct State {
        std::optional<MeetingCall> shown;
        std::function<void()> record;
        std::function<void()> dismiss;
        int shows = 0;
        int hides = 0;
    };
    explicit FakeCallPrompt(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void show(const MeetingCall &call, std::function<void()> record, std::function<void()> dismiss) override
    {
        m_state->shown = call;
        m_state->record = std::move(record);
        m_state->dismiss = std::move(dismiss);
        ++m_state->shows;
    }
    void hide() override
    {
        if (m_state->shown)
            ++m_state->hides;
        m_state->shown.reset();
    }

private:
    std::shared_ptr<State> m_state;
};

struct Captured {
    MacAnalyticsEvent event;
    MacAnalyticsProperties properties;

    QString value(MacAnalyticsProperty key) const
    {
        const auto it = properties.find(key);
        return it == properties.end() ? QString() : it->second.rawValue();
    }
    // "action/outcome" and, when there is one, "/source".
    QString brief() const
    {
        QString out = value(MacAnalyticsProperty::action) + QLatin1Char('/') + value(MacAnalyticsProperty::outcome);
        if (properties.count(MacAnalyticsProperty::source))
            out += QLatin1Char('/') + value(MacAnalyticsProperty::source);
        return out;
    }
};

// A square wave loud enough to count as speech and equally loud everywhere, so the live splitter
// cuts it at its earliest point: every live part is 64,400 samples of it.
inline std::vector<qint16> speech(qsizetype samples)
{
    std::vector<qint16> out(static_cast<size_t>(samples));
    for (qsizetype i = 0; i < samples; ++i)
        out[size_t(i)] = (i / 18) % 2 ? qint16(3000) : qint16(-3000);
    return out;
}

inline constexpr qsizetype livePart = 64400;

inline QJsonObject wordsReply(const QJsonArray &words)
{
    return QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("words"), words}}}};
}

inline QJsonObject word(const QString &text, std::optional<double> start = 0.5, std::optional<double> end = 0.9,
                        std::optional<int> speaker = std::nullopt)
{
    QJsonObject w{{QStringLiteral("text"), text}};
    if (start)
        w.insert(QStringLiteral("start"), *start);
    if (end)
        w.insert(QStringLiteral("end"), *end);
    if (speaker)
        w.insert(QStringLiteral("speaker"), *speaker);
    return w;
}

// The recorder on the fake service (127.0.0.1), a scripted capture, the virtual clock, fake
// notifications, a fake sleep monitor and a temporary library.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.listen());
        service.route("GET", QStringLiteral("/v1/meetings/calendar"),
                      FakeResponse::json(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("connected"), false},
                                                                                           {QStringLiteral("events"), QJsonArray()}}}}));
        service.route("POST", QStringLiteral("/v1/transcripts/batch"), FakeResponse::json(wordsReply({word(QStringLiteral("hello"))})));
        service.route("PUT", QStringLiteral("/v1/meetings/{id}"), FakeResponse::json(QJsonObject{}));
        service.route("DELETE", QStringLiteral("/v1/meetings/{id}"), FakeResponse::empty());
        AppEnvironment env;
        env.apiBaseURL = service.baseUrl();
        backend = std::make_unique<BackendClient>(env, credentials, nam, QStringLiteral("1.0"), clock);
        make();
    }

    void TearDown() override
    {
        recorder.reset();
        // Whatever the recorder left on its way ends while the service and the client still exist.
        QThreadPool::globalInstance()->waitForDone();
        clock.advance(std::chrono::hours(2));
        settle();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    // A fresh recorder on the same defaults, library and service.
    void make()
    {
        recorder.reset();
        MeetingRecorder::Environment environment;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.sleep = &sleep;
        environment.notesModel = notesModel;
        environment.analytics.context = [this] { return analyticsContext; };
        environment.analytics.capture = [this](MacAnalyticsEvent event, const MacAnalyticsProperties &properties) {
            captured.append({event, properties});
        };
        const BackendClient *client = backend.get();
        int *sends = &transcriptions;
        int *answered = &answers;
        MeetingRecorder::Transcribe transcribe = [client, sends, answered](QString requestId, QByteArray pcm16, QString language,
                                                                          QStringList keyterms, QString owner, bool diarize,
                                                                          CancelToken token) {
            ++*sends;
            return counted(client->transcribe(std::move(requestId), std::move(pcm16), std::move(language), std::move(keyterms),
                                              std::optional<QString>(std::move(owner)), diarize, std::move(token)),
                           answered);
        };
        recorder = std::make_unique<MeetingRecorder>(root.path(), defaults, std::move(transcribe), std::move(environment));
        recorder->useBackend(*backend);
        recorder->isSignedIn = [this] { return signedIn; };
        recorder->requestSystemAudio = [this] { return answer(systemAudio); };
        recorder->requestMicrophone = [this] { return answer(microphone); };
        std::shared_ptr<CaptureScript> s = script;
        recorder->makeCapture = [s] { return std::make_shared<ScriptedCapture>(s); };
        std::shared_ptr<FakeCallPrompt::State> p = prompt;
        recorder->makeCallPrompt = [p] { return std::make_unique<FakeCallPrompt>(p); };
        recorder->transcriptionSettings = [this] { return settings; };
    }

    static QCoro::Task<bool> answer(bool value) { co_return value; }
    // Counts the answers; the recorder resumes right after the count, so by the time a test sees
    // it, whatever the recorder does next (a retry's wait) is under way.
    static QCoro::Task<Result<QList<BackendClient::TranscriptWord>>> counted(QCoro::Task<Result<QList<BackendClient::TranscriptWord>>> inner,
                                                                            int *answered)
    {
        auto result = co_await std::move(inner);
        ++*answered;
        co_return result;
    }

    int received() const { return service.requestCount("POST", QStringLiteral("/v1/transcripts/batch")); }

    // Answers every queued part, moving time along for delayed answers and for the retries. Time
    // moves only while nothing is on its way: every request sent is answered (a retry waits), or
    // the service holds a delayed answer; never while an answer is in transit, which would let the
    // client's own time limit pass first.
    // A part still being written has sent nothing yet, which reads as quiet too: before time moves
    // with nothing sent since it last moved, the part gets a moment to go out (an instrumented
    // build on a busy machine takes seconds to write one), or the rounds would all pass before it.
    bool answerAll()
    {
        int sentWhenTimeMoved = transcriptions;
        for (int round = 0; round < 100 && recorder->waitingParts() > 0; ++round) {
            if (!spinUntil([&] {
                    return recorder->waitingParts() == 0 || answers == transcriptions ||
                           (received() >= transcriptions && service.pendingResponses() > 0);
                }))
                return false;
            if (answers == transcriptions && transcriptions == sentWhenTimeMoved) {
                (void)spinUntil([&] { return transcriptions != sentWhenTimeMoved || recorder->waitingParts() == 0; }, 250ms);
                if (transcriptions != sentWhenTimeMoved)
                    continue; // on its way: time waits for the answer
            }
            sentWhenTimeMoved = transcriptions;
            clock.advance(20s);
            settle();
        }
        return drainQueue();
    }

    void signIn(const QString &owner = QStringLiteral("user-1"))
    {
        credentials.signedIn = owner;
        signedIn = true;
        recorder->accountChanged(owner);
    }

    // Starts a recording and waits until it runs.
    void startRecording(std::optional<MeetingCall> call = std::nullopt)
    {
        recorder->record(call);
        ASSERT_TRUE(spinUntil([&] { return recorder->phase() != MeetingRecorder::Phase::starting; }));
        ASSERT_EQ(recorder->phase(), MeetingRecorder::Phase::recording);
    }

    // Feeds whole live parts of one track through the capture, as its thread would.
    void feed(MeetingTrack track, int parts)
    {
        ASSERT_NE(script->current, nullptr);
        script->current->onSamples(track, speech(livePart * parts + (parts > 0 ? 16000 : 0)));
        settle();
    }

    void stopRecording()
    {
        bool done = false;
        runStop(&done);
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }
    QCoro::Task<void> runStop(bool *done)
    {
        co_await recorder->stop();
        *done = true;
    }
    void quit()
    {
        bool done = false;
        runQuit(&done);
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }
    QCoro::Task<void> runQuit(bool *done)
    {
        co_await recorder->prepareToQuit();
        *done = true;
    }

    // Waits for every queued part to be answered.
    bool drainQueue()
    {
        return spinUntil([&] { return recorder->waitingParts() == 0; });
    }

    Meeting only() const
    {
        EXPECT_EQ(recorder->meetings().size(), 1);
        return recorder->meetings().value(0);
    }
    QString folder(const QString &id) const { return *recorder->library()->folder(id); }
    QString partFile(const QString &id, const QString &name) const { return folder(id) + QStringLiteral("/parts/") + name; }
    std::optional<Meeting> stored(const QString &id) const { return recorder->library()->load(id); }
    // A finished meeting written straight into the library, as an earlier run left it.
    Meeting storedMeeting(const QString &id, const QDateTime &startedAt, Meeting::Phase phase = Meeting::Phase::done,
                          const QString &owner = QStringLiteral("user-1"))
    {
        Meeting m = Meeting::create(id, startedAt, QStringLiteral("Stored ") + id);
        m.phase = phase;
        EXPECT_TRUE(MeetingLibrary::make(root.path(), owner)->save(m));
        return m;
    }
    QStringList briefs(MacAnalyticsEvent event = MacAnalyticsEvent::meetingAction) const
    {
        QStringList out;
        for (const Captured &c : captured) {
            if (c.event == event)
                out.append(c.brief());
        }
        return out;
    }

    VirtualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    FakeService service{clock};
    QNetworkAccessManager nam;
    RecorderCredentials credentials;
    std::unique_ptr<BackendClient> backend;
    MemoryUserDefaults defaults;
    // On the small filesystem of a full-disk test's wrapper, where there is one.
    QTemporaryDir root = test::SmallDisk::available() ? QTemporaryDir(test::SmallDisk::root() + QStringLiteral("/meetings-XXXXXX"))
                                                      : QTemporaryDir();
    FakeMeetingNotifications notifications;
    FakeSleepMonitor sleep;
    MeetingNotesModel *notesModel = nullptr;
    QUuid analyticsContext = QUuid::createUuid();
    QList<Captured> captured;
    std::shared_ptr<CaptureScript> script = std::make_shared<CaptureScript>();
    std::shared_ptr<FakeCallPrompt::State> prompt = std::make_shared<FakeCallPrompt::State>();
    DictationSettings settings;
    bool signedIn = false;
    bool microphone = true;
    bool systemAudio = true;
    int transcriptions = 0;
    int answers = 0;
    std::unique_ptr<MeetingRecorder> recorder;
};

} // namespace marl::test
