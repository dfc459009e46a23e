/*
 * Runs whole dictation takes through DictationController with fake keys, recorder, inserter and
 * screen lock, on a clock that moves when a test advances it. A usual test presses the key, puts
 * samples into the recorder's buffer, advances the clock so that the controller collects them,
 * releases, and calls settle() so that queued work can run. The text from Uploads then ends in the
 * fake inserter as a paste or a copy, or in the overlay as a recovery offer. Analytics events
 * gather in a list, from which outcomes() reads how each take ended. Order matters: samples added
 * without a clock step stay in the buffer.
 */
#include "Dictation/DictationController.h"

#include "Defaults/MemoryUserDefaults.h"
#include "Runtime/VirtualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace marl {
namespace {

// X keycodes, as the key monitor reports them, not characters.
constexpr quint16 rightAlt = 108, letterA = 38, escape = 9;
using Kind = DictationOverlayPhase::Kind;

// Stands in for the transcription service: it notes the id and sample count of each upload and
// answers from a queue. With the queue empty the answer is hello world, so most tests need not set
// one.
struct Uploads {
    std::vector<QString> ids;
    std::vector<qsizetype> sizes;
    std::deque<Result<QString>> replies;
    // A coroutine's parameters are copied into its frame, so the id and samples belong to it. The
    // object itself comes as a pointer and has to outlive the task.
    static QCoro::Task<Result<QString>> send(Uploads *self, QString id, QList<qint16> samples)
    {
        self->ids.push_back(id);
        self->sizes.push_back(samples.size());
        Result<QString> reply = self->replies.empty() ? Result<QString>(QStringLiteral("hello world")) : self->replies.front();
        if (!self->replies.empty())
            self->replies.pop_front();
        co_return reply;
    }
};

// The controller and its callbacks hold pointers to this object and its members, so a Fixture must
// stay where it was built. The controller is declared last and is destroyed first, while what it
// points to still exists.
struct Fixture {
    VirtualClock clock;
    MemoryUserDefaults defaults;
    FakeDictationKeys keys;
    FakeDictationRecorder recorder;
    FakeDictationInserter inserter;
    FakeScreenLock lock;
    Uploads uploads;
    QUuid context = QUuid::createUuid();
    std::vector<std::pair<MacAnalyticsEvent, MacAnalyticsProperties>> events;
    bool signedIn = true;
    std::unique_ptr<DictationController> controller;

    explicit Fixture(bool enabled = true)
    {
        DictationSettings s;
        s.enabled = enabled;
        // The settings have to be in the defaults before the controller is made, as it reads them
        // in its constructor.
        defaults.setValue(DictationController::settingsKey, s.encode());
        clock.advance(100s); // uptime well past zero
        DictationController::Dependencies deps;
        deps.clock = &clock;
        deps.defaults = &defaults;
        deps.keys = &keys;
        deps.recorder = &recorder;
        deps.inserter = &inserter;
        deps.screenLock = &lock;
        Uploads *u = &uploads;
        deps.transcribe = [u](QString id, QList<qint16> samples, DictationSettings, CancelToken) {
            return Uploads::send(u, id, samples);
        };
        deps.accessibilityTrusted = [] { return true; };
        deps.analyticsContext = [this] { return context; };
        // Keeps the events in the order they were reported, which the tests compare as whole
        // lists.
        deps.capture = [this](MacAnalyticsEvent e, MacAnalyticsProperties p) { events.emplace_back(e, std::move(p)); };
        controller = std::make_unique<DictationController>(std::move(deps));
        controller->isSignedIn = [this] { return signedIn; };
        controller->start();
        // By default a text field has the focus, so a take that goes well ends in a paste. Tests
        // replace or reset it to act out a change of focus.
        inserter.focused = DictationInserter::Editor{QStringLiteral("field-1"), false, false};
    }

    // The event carries the virtual time, so the length of a hold and the gap between taps are
    // exactly what the test advanced by.
    void press(quint16 code = rightAlt) { keys.send({code, true, false, clock.monotonic()}); }
    void release(quint16 code = rightAlt) { keys.send({code, false, false, clock.monotonic()}); }
    // 8,000 samples are half a second at 16 kHz, with a level that counts as speech. They wait in
    // the buffer until a clock step lets the controller fetch them, unlike recorder.deliver(),
    // which reaches it at once.
    void speak(qsizetype samples = 8000) { recorder.buffer.append(QList<qint16>(samples, 2000)); }
    // Runs what has been posted to the event loop, such as the steps that follow a transcription.
    // No virtual time passes.
    void settle() { QCoreApplication::processEvents(); }

    std::vector<QString> outcomes(MacAnalyticsEvent event) const
    {
        std::vector<QString> out;
        for (const auto &[e, p] : events) {
            // Events without an outcome are passed over, and the check comes before at(), which
            // needs the key to be there.
            if (e == event && p.contains(MacAnalyticsProperty::outcome))
                out.push_back(p.at(MacAnalyticsProperty::outcome).rawValue());
        }
        return out;
    }
};

TEST(DictationController, ListensFromTheFirstSamplesWithoutWaitingForThePump)
{
    Fixture f;
    f.press();
    EXPECT_EQ(f.controller->phase(), DictationController::Phase::starting);
    // 160 samples, 10 ms at 16 kHz, are enough to go from starting to listening. The clock has not
    // moved since the press, so it is the delivery itself that changes the phase.
    f.recorder.deliver(QList<qint16>(160, 2000));
    EXPECT_EQ(f.controller->phase(), DictationController::Phase::listening) << "no clock step needed";
    EXPECT_TRUE(f.recorder.buffer.isEmpty()) << "the take has the samples";
    // 200 ms takes the hold past the 180 ms for which the overlay stays hidden.
    f.clock.advance(200ms);
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::listening);
    // Silence while held is still a take that is listening; releasing ends it as before.
    f.release();
    f.settle();
    EXPECT_FALSE(f.recorder.running);
}

TEST(DictationController, HoldSpeakReleasePastesIntoTheFocusedField)
{
    Fixture f;
    f.press();
    EXPECT_TRUE(f.controller->isRecording());
    EXPECT_EQ(f.controller->phase(), DictationController::Phase::starting);
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::hidden) << "the overlay waits 0.18 s";
    f.speak();
    f.clock.advance(200ms);
    EXPECT_EQ(f.controller->phase(), DictationController::Phase::listening);
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::listening);
    f.speak();
    f.clock.advance(200ms);
    f.release();
    f.settle();
    // One take gives one paste, one upload, one result event and one delivery event. The counts
    // would show a release that was handled twice.
    ASSERT_EQ(f.inserter.pasted.size(), 1u);
    EXPECT_EQ(f.inserter.pasted[0].first, QStringLiteral("hello world"));
    EXPECT_EQ(f.controller->lastTranscript(), QStringLiteral("hello world"));
    EXPECT_EQ(f.uploads.ids.size(), 1u);
    EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationResult), std::vector<QString>{QStringLiteral("transcribed")});
    EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationDelivery), std::vector<QString>{QStringLiteral("paste_posted")});
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::hidden);
    EXPECT_FALSE(f.recorder.running);
}

TEST(DictationController, BlockedGesturesShowOnlyAfterAHold)
{
    struct Case {
        const char *name;
        std::function<void(Fixture &)> block;
        QString notice;
        QString outcome;
    };
    const Case cases[] = {
        {"signed out", [](Fixture &f) { f.signedIn = false; }, QStringLiteral("Sign in to Marl to dictate."),
         QStringLiteral("signed_out")},
        {"update pending", [](Fixture &f) { f.controller->allowsNewWork = [] { return false; }; },
         QStringLiteral("Marl must finish its update before you dictate."), QStringLiteral("unavailable")},
        {"locked", [](Fixture &f) { f.lock.locked = true; }, QStringLiteral("Unlock your computer to dictate."),
         QStringLiteral("locked")},
    };
    for (const Case &c : cases) {
        Fixture f;
        // The condition is set before the first press, so the controller meets it at the start of
        // the gesture.
        c.block(f);
        f.press();
        // 100 ms is a tap. It may be a slip of the finger, so it neither shows a notice nor
        // reports an event.
        f.clock.advance(100ms);
        f.release();
        EXPECT_EQ(f.controller->overlayPhase().kind, Kind::hidden) << c.name << ": a tap shows nothing";
        EXPECT_TRUE(f.events.empty()) << c.name;
        // The pause keeps the next press from being taken as the second half of a double tap.
        f.clock.advance(1s);
        f.press();
        // 300 ms is long enough to count as a hold, so the notice appears, yet the recorder has
        // not been started.
        f.clock.advance(300ms);
        EXPECT_EQ(f.recorder.starts, 0) << c.name;
        f.release();
        EXPECT_EQ(f.controller->notice(), c.notice) << c.name;
        // A list with one entry: the hold reports its outcome once, and the earlier tap has added
        // nothing.
        EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationResult), std::vector<QString>{c.outcome}) << c.name;
        // The notice goes away by itself; 2.6 s after the release it is gone.
        f.clock.advance(2600ms);
        EXPECT_EQ(f.controller->notice(), std::nullopt) << c.name;
    }
}

TEST(DictationController, ADoubleTapWhileSignedOutShowsAtTheSecondPress)
{
    Fixture f;
    f.signedIn = false;
    f.press();
    f.clock.advance(100ms);
    f.release();
    f.clock.advance(100ms);
    // The second press comes 200 ms after the first and 100 ms after the release, which makes a
    // double tap. The notice is expected with no further clock step, because the gesture is
    // already clear.
    f.press();
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Sign in to Marl to dictate."));
    f.release();
    EXPECT_FALSE(f.controller->isRecording());
    EXPECT_EQ(f.recorder.starts, 0);
}

TEST(DictationController, AMissedReleaseEndsTheTakeAfterSixTicks)
{
    Fixture f;
    f.press();
    f.speak();
    f.clock.advance(400ms);
    ASSERT_TRUE(f.controller->isRecording());
    f.keys.down.remove(rightAlt); // the release never reached the monitor
    // The controller looks at the key's real state every 50 ms. Five looks, 250 ms, find it up and
    // the take still goes on; the sixth, at 300 ms, ends it.
    f.clock.advance(250ms);
    EXPECT_TRUE(f.controller->isRecording()) << "five ticks";
    f.clock.advance(50ms);
    f.settle();
    EXPECT_FALSE(f.controller->isRecording());
    // The take ends as with an ordinary release, so the words are pasted and not thrown away.
    EXPECT_EQ(f.inserter.pasted.size(), 1u);
}

TEST(DictationController, NoAudioForTenSecondsFailsTheMicrophone)
{
    Fixture f;
    f.press();
    // 9,900 ms is just short of the limit, and the next 100 ms reach exactly 10 s. No sample has
    // arrived in that time.
    f.clock.advance(9900ms);
    EXPECT_TRUE(f.controller->isRecording());
    f.clock.advance(100ms);
    EXPECT_FALSE(f.controller->isRecording());
    EXPECT_EQ(f.controller->notice(),
              QStringLiteral("Marl could not start the microphone. Check the input in Dictation settings."));
    EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationResult), std::vector<QString>{QStringLiteral("microphone_failed")});
    // The key was still held when the microphone failed. Its late release has to bring the key
    // machine back to idle, or the next press would be misread.
    f.release();
    EXPECT_EQ(f.controller->machine().state(), DictationKeyMachine::State::idle());
}

TEST(DictationController, ReleasesWithoutSpeechExplainThemselves)
{
    Fixture f;
    f.press();
    // Half a second of zeros: audio has arrived but holds no speech. That is told apart from the
    // second take, where no samples come at all.
    f.recorder.buffer.append(QList<qint16>(8000, 0));
    f.clock.advance(400ms);
    f.release();
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Marl did not hear any speech."));
    // Separates the two takes, so that the second press is a plain hold and not a double tap.
    f.clock.advance(3s);
    f.press();
    f.clock.advance(400ms); // nothing arrives
    f.release();
    EXPECT_EQ(f.controller->notice(), QStringLiteral("The microphone wasn\u2019t ready. Try again."));
    EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationResult),
              (std::vector<QString>{QStringLiteral("no_speech"), QStringLiteral("no_audio")}));
    // Both takes end on the computer itself; silence is not sent to the service.
    EXPECT_TRUE(f.uploads.ids.empty());
}

TEST(DictationController, AFocusChangeOffersTheTextAndInsertPastesIt)
{
    Fixture f;
    // A text other than the default shows that the offer and the later paste carry this very
    // reply.
    f.uploads.replies.push_back(QStringLiteral("later words"));
    f.press();
    f.speak();
    f.clock.advance(400ms);
    // The text arrives after the focus moved on.
    f.inserter.focused.reset();
    f.release();
    f.settle();
    EXPECT_TRUE(f.inserter.pasted.empty());
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::recovery);
    EXPECT_EQ(f.controller->overlayPhase().text, QStringLiteral("later words"));
    EXPECT_EQ(f.controller->overlayPhase().reason, DictationOverlayPhase::RecoveryReason::chooseDestination);

    // With nothing focused there is nowhere to put the text, so the user gets a hint and the offer
    // must survive it: the same text is inserted further down.
    f.controller->insertRecovery();
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Focus a text field, then choose Insert."));
    f.clock.advance(3s);
    // The take began in field-1. Insert goes to the field that has the focus when the user chooses
    // it, so another id is fine here.
    f.inserter.focused = DictationInserter::Editor{QStringLiteral("field-2"), false, false};
    f.controller->insertRecovery();
    f.settle();
    ASSERT_EQ(f.inserter.pasted.size(), 1u);
    EXPECT_EQ(f.inserter.pasted[0].first, QStringLiteral("later words"));
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::hidden);
}

TEST(DictationController, EscapeDismissesARecoveryOffer)
{
    Fixture f;
    // No field has the focus from the start, so the take has no target and its text ends as an
    // offer too.
    f.inserter.focused.reset();
    f.press();
    f.speak();
    f.clock.advance(400ms);
    f.release();
    f.settle();
    ASSERT_EQ(f.controller->overlayPhase().kind, Kind::recovery);
    f.press(escape);
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::hidden);
    // Two delivery events for one text: pending when it was offered, dismissed when Escape closed
    // the card.
    EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationDelivery),
              (std::vector<QString>{QStringLiteral("pending"), QStringLiteral("dismissed")}));
}

TEST(DictationController, OurOwnPasteKeystrokeDoesNotCancelAHold)
{
    Fixture f;
    f.press();
    f.clock.advance(300ms);
    // The paste was 100 ms ago, so the key that follows is taken for part of it and the hold goes
    // on. After another 300 ms the paste is 400 ms old, and a further key counts as the user's and
    // cancels.
    f.inserter.lastPasteAt = f.clock.monotonic() - 100ms;
    f.press(letterA);
    EXPECT_TRUE(f.controller->isRecording());
    f.clock.advance(300ms);
    // Another code, since letterA has not been released and is still down.
    f.press(letterA + 1);
    EXPECT_FALSE(f.controller->isRecording()) << "the user's own key cancels";
}

TEST(DictationController, AnAccountChangeDiscardsEverythingAndForgetsTheLastWords)
{
    Fixture f;
    f.press();
    f.speak();
    f.clock.advance(400ms);
    f.release();
    f.settle();
    ASSERT_TRUE(f.controller->lastTranscript());
    // Sleep and lock keep the words.
    f.lock.discard();
    EXPECT_TRUE(f.controller->lastTranscript());

    // A second take is left running, so the account change meets both a recording and remembered
    // words. Both must go, as they belong to the previous account.
    f.press();
    f.speak();
    f.clock.advance(400ms);
    ASSERT_TRUE(f.controller->isRecording());
    // Counted before the change, because the first take has already reported its events.
    const auto before = f.events.size();
    f.controller->accountChanged(QStringLiteral("other"));
    EXPECT_FALSE(f.controller->isRecording());
    EXPECT_FALSE(f.controller->lastTranscript());
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::hidden);
    EXPECT_EQ(f.events.size(), before) << "a discard reports nothing";
}

TEST(DictationController, SleepOrLockDiscardsTheTakeAndItsText)
{
    Fixture f;
    f.press();
    f.speak();
    f.clock.advance(400ms);
    f.lock.discard();
    EXPECT_FALSE(f.controller->isRecording());
    EXPECT_FALSE(f.recorder.running);
    // The key comes up after the take was discarded. This release has no take to end and must not
    // bring the text back.
    f.release();
    EXPECT_TRUE(f.inserter.pasted.empty());
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::hidden);
}

TEST(DictationController, SettingsAreStoredAndChecked)
{
    Fixture f(false);
    EXPECT_FALSE(f.keys.running) << "off: no keys are watched";
    f.controller->setEnabled(true, f.context);
    EXPECT_TRUE(f.keys.running);
    // Language codes are matched as written: EN is refused and the setting stays auto, while de
    // below is accepted.
    f.controller->setLanguage(QStringLiteral("EN"));
    EXPECT_EQ(f.controller->settings().language, QStringLiteral("auto"));
    f.controller->setLanguage(QStringLiteral("de"));
    // The text is split at commas and line breaks into three words. The stored list has two, as
    // marl is left out.
    f.controller->setVocabulary(QStringLiteral("Kubernetes, marl,\nPostgreSQL"));
    f.controller->setShortcut(DictationShortcut::rightCommand);
    // Decoded from the stored bytes and compared with the live settings, so a setter that changed
    // memory without saving would fail here.
    const auto stored = DictationSettings::decode(*f.defaults.data(DictationController::settingsKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, f.controller->settings());
    EXPECT_EQ(stored->vocabulary, (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("PostgreSQL")}));
    EXPECT_EQ(stored->shortcut, DictationShortcut::rightCommand);

    // 134 is the keycode that goes with rightCommand; the former Right Alt would no longer start a
    // take.
    f.press(134);
    ASSERT_TRUE(f.controller->isRecording());
    f.controller->setInput(DictationInput{QStringLiteral("usb"), QStringLiteral("USB")});
    EXPECT_EQ(f.controller->settings().input, std::nullopt) << "ignored while recording";
    f.controller->setShortcut(DictationShortcut::rightOption);
    EXPECT_FALSE(f.controller->isRecording()) << "a new shortcut discards the take";

    std::vector<QString> actions;
    for (const auto &[e, p] : f.events) {
        if (e == MacAnalyticsEvent::dictationSettingChanged)
            actions.push_back(p.at(MacAnalyticsProperty::action).rawValue());
    }
    // Five setters ran before the take and two during it, but four changes are reported: the
    // refused EN, the vocabulary and the ignored input leave no event.
    EXPECT_EQ(actions, (std::vector<QString>{QStringLiteral("enabled"), QStringLiteral("language"), QStringLiteral("shortcut"),
                                             QStringLiteral("shortcut")}));
}

TEST(DictationController, LoadingKeepsWhatIsStored)
{
    VirtualClock clock;
    MemoryUserDefaults defaults;
    // A shortcut this program does not know and a key it does not use, as another program sharing
    // the settings might store them.
    defaults.setValue(DictationController::settingsKey, QByteArray(R"({"enabled":true,"shortcut":"fn","extra":1})"));
    FakeDictationKeys keys;
    FakeDictationRecorder recorder;
    FakeDictationInserter inserter;
    DictationController::Dependencies deps;
    deps.clock = &clock;
    deps.defaults = &defaults;
    deps.keys = &keys;
    deps.recorder = &recorder;
    deps.inserter = &inserter;
    deps.analyticsContext = [] { return QUuid(); };
    // Constructed without start(), so that only the loading is tested. The dependencies not set
    // here are not needed for that.
    DictationController controller(std::move(deps));
    EXPECT_TRUE(controller.settings().enabled);
    EXPECT_EQ(controller.settings().shortcut, DictationShortcut::rightOption);
    // The unknown shortcut is replaced in memory by rightOption, but the stored bytes stay as they
    // were. Writing back on load would lose what this program could not read.
    EXPECT_EQ(defaults.data(DictationController::settingsKey), QByteArray(R"({"enabled":true,"shortcut":"fn","extra":1})"));
}

TEST(DictationController, HandsFreeShowsAtOnceAndEscapeCancels)
{
    Fixture f;
    f.press();
    f.clock.advance(100ms);
    f.release();
    f.clock.advance(100ms);
    // The second press of a double tap, 100 ms after the first release, begins a take that
    // outlasts its own release.
    f.press();
    f.speak();
    f.clock.advance(100ms);
    f.release();
    EXPECT_TRUE(f.controller->isRecording());
    // Only 100 ms have passed since the second press, less than the 180 ms a held take waits, and
    // the overlay is already there.
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::listening);
    EXPECT_EQ(f.controller->overlayPhase().text, QStringLiteral("Press Right Alt to finish \u00B7 esc to cancel"));
    f.press(escape);
    EXPECT_FALSE(f.controller->isRecording());
    EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationResult), std::vector<QString>{QStringLiteral("cancelled")});
}

// The caret read may take up to half a second; whatever changes meanwhile is seen right before
// the clipboard is written.
TEST(DictationController, TheLastMomentCheckFollowsASlowCaretRead)
{
    struct Case {
        const char *name;
        std::function<void(Fixture &)> meanwhile;
        bool offered;
    };
    const Case cases[] = {
        {"unchanged", [](Fixture &) {}, false},
        {"the screen locked", [](Fixture &f) { f.lock.locked = true; }, false},
        {"signed out", [](Fixture &f) { f.signedIn = false; }, false},
        {"another field", [](Fixture &f) { f.inserter.focused = DictationInserter::Editor{QStringLiteral("field-2"), false, false}; },
         true},
    };
    for (const Case &c : cases) {
        Fixture f;
        // Makes the fake caret read last 400 ms of virtual time, which opens a gap between the
        // arrival of the text and the write to the clipboard.
        f.inserter.caretClock = &f.clock;
        f.inserter.caretDelay = 400ms;
        f.press();
        f.speak();
        f.clock.advance(400ms);
        f.release();
        f.settle();
        ASSERT_TRUE(f.inserter.pasted.empty()) << c.name << ": the caret is still being read";
        c.meanwhile(f);
        // Completes the caret read. The controller's check now sees what the case changed in the
        // meantime.
        f.clock.advance(400ms);
        f.settle();
        // Compares the characters; comparing the two const char pointers would not be reliable.
        const bool unchanged = std::string_view(c.name) == "unchanged";
        EXPECT_EQ(f.inserter.pasted.size(), unchanged ? 1u : 0u) << c.name;
        // A refusal means the inserter was asked and the last check turned it down, so each
        // changed case counts one refusal and no paste.
        EXPECT_EQ(f.inserter.refused, unchanged ? 0 : 1) << c.name;
        // Only another field leads to an offer. After a lock or a sign-out the overlay stays
        // hidden, so the words do not show on the screen.
        EXPECT_EQ(f.controller->overlayPhase().kind, c.offered ? Kind::recovery : Kind::hidden) << c.name;
        // In all four cases the last transcript is kept, so the words are not lost even where
        // nothing was pasted.
        EXPECT_EQ(f.controller->lastTranscript(), QStringLiteral("hello world")) << c.name;
    }
}

TEST(DictationController, AWindowWithoutAConfirmedFieldGetsACopy)
{
    Fixture f;
    // The last flag marks an editor that may only be copied to: the window has the keys, but no
    // text field in it is confirmed.
    f.inserter.focused = DictationInserter::Editor{QStringLiteral("x11:42"), false, false, true};
    f.press();
    f.speak();
    f.clock.advance(400ms);
    f.release();
    f.settle();
    EXPECT_TRUE(f.inserter.pasted.empty());
    EXPECT_EQ(f.inserter.copied, std::vector<QString>{QStringLiteral("hello world")});
    EXPECT_EQ(f.controller->notice(), QStringLiteral("Copied. Press Ctrl+V to paste."));
    EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationDelivery), std::vector<QString>{QStringLiteral("copied")});
}

// The recorder reports a failed start inside start(): held and hands-free takes end the same way,
// with one result, the notice kept, and the next press starting a take.
TEST(DictationController, AMicrophoneThatCannotStartEndsTheTakeAtOnce)
{
    struct Case {
        const char *name;
        DictationRecorder::Failure failure;
        QString notice;
        QString outcome;
    };
    const Case cases[] = {
        {"no microphone", DictationRecorder::Failure::noMicrophone, QStringLiteral("No microphone is connected."),
         QStringLiteral("unavailable")},
        {"engine", DictationRecorder::Failure::engine,
         QStringLiteral("Marl could not start the microphone. Check the input in Dictation settings."),
         QStringLiteral("microphone_failed")},
    };
    for (const Case &c : cases) {
        for (const bool handsFree : {false, true}) {
            const std::string name = std::string(c.name) + (handsFree ? ", hands-free" : ", held");
            Fixture f;
            if (handsFree) {
                f.press();
                f.clock.advance(100ms);
                f.release();
                f.clock.advance(100ms);
                // Set after the first tap, whose own start must succeed; a failure there would end
                // the gesture before the double tap was complete.
                f.recorder.failOnStart = c.failure; // the second press starts the hands-free take
                f.press();
                f.clock.advance(100ms);
                f.release();
            } else {
                f.recorder.failOnStart = c.failure;
                f.press();
                f.clock.advance(400ms);
                f.release();
            }
            EXPECT_FALSE(f.controller->isRecording()) << name;
            EXPECT_EQ(f.controller->notice(), c.notice) << name;
            EXPECT_EQ(f.controller->overlayPhase().kind, Kind::notice) << name;
            f.clock.advance(1s);
            EXPECT_EQ(f.controller->notice(), c.notice) << name << ": the notice stays its time";
            // Goes past the ten seconds after which missing audio fails a take. A timer left over
            // from the failed start would add a second result, and the list below allows one.
            f.clock.advance(10s);
            EXPECT_EQ(f.outcomes(MacAnalyticsEvent::dictationResult), std::vector<QString>{c.outcome}) << name;
            EXPECT_EQ(f.controller->machine().state(), DictationKeyMachine::State::idle()) << name;

            const int starts = f.recorder.starts;
            f.press();
            // Compared with the count before the press, since the number of earlier starts differs
            // between the held and the hands-free gesture.
            EXPECT_EQ(f.recorder.starts, starts + 1) << name << ": the next press starts a take";
            EXPECT_TRUE(f.controller->isRecording()) << name;
        }
    }
}

TEST(DictationController, AnInterruptedTakeGoesToRecovery)
{
    Fixture f;
    f.press();
    f.speak();
    f.clock.advance(400ms);
    // The microphone goes away in the middle of a hold. What was heard so far is still
    // transcribed, but it is offered and not pasted, although field-1 has kept the focus.
    f.recorder.interrupt();
    f.settle();
    EXPECT_FALSE(f.controller->isRecording());
    EXPECT_TRUE(f.inserter.pasted.empty());
    EXPECT_EQ(f.controller->overlayPhase().kind, Kind::recovery);
    EXPECT_EQ(f.controller->overlayPhase().reason, DictationOverlayPhase::RecoveryReason::microphoneUnavailable);
    // The key was down throughout the interruption; letting it go afterwards must not start or end
    // another take.
    f.release();
    EXPECT_FALSE(f.controller->isRecording());
}

} // namespace
} // namespace marl
