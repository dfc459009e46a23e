#include "Dictation/DictationSettings.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(DictationSettings, DecodesToleranceFieldByField)
{
    const DictationSettings defaults;
    struct Case {
        const char *json;
        std::optional<DictationSettings> expected;
    };
    DictationSettings enabledOnly = defaults;
    enabledOnly.enabled = true;
    DictationSettings full;
    full.enabled = true;
    full.shortcut = DictationShortcut::rightCommand;
    full.input = DictationInput{QStringLiteral("alsa_input.usb"), QStringLiteral("USB Mic")};
    full.language = QStringLiteral("zh");
    full.vocabulary = {QStringLiteral("Kubernetes")};
    DictationSettings noInput = full;
    noInput.input.reset();
    const Case cases[] = {
        {"{}", defaults},
        {R"({"enabled":true,"shortcut":"globe","language":"xx","vocabulary":["a",1]})", enabledOnly},
        // Fn never arrives on X11: a stored "fn" reads as the default key.
        {R"({"enabled":true,"shortcut":"fn"})", enabledOnly},
        {R"({"enabled":"yes","shortcut":7,"language":"EN","vocabulary":"x"})", defaults},
        {R"({"enabled":true,"shortcut":"rightCommand","input":{"id":"alsa_input.usb","name":"USB Mic"},"language":"zh","vocabulary":[" Kubernetes ","kubernetes","marl"]})", full},
        {R"({"enabled":true,"shortcut":"rightCommand","input":{"id":"alsa_input.usb"},"language":"zh","vocabulary":["Kubernetes"]})", noInput},
        {R"({"enabled":true,"shortcut":"rightCommand","input":null,"language":"zh","vocabulary":["Kubernetes"]})", noInput},
        {"[]", std::nullopt},
        {"\"text\"", std::nullopt},
        {"{broken", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationSettings::decode(QByteArray(c.json)), c.expected) << c.json;
}

TEST(DictationSettings, EncodingRoundTripsAndLeavesOutNoInput)
{
    DictationSettings s;
    s.enabled = true;
    s.vocabulary = {QStringLiteral("Zürich"), QStringLiteral("San Francisco")};
    const QByteArray bytes = s.encode();
    EXPECT_FALSE(bytes.contains("input"));
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(DictationSettings::decode(bytes), s);
    s.input = DictationInput{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(DictationSettings::decode(s.encode()), s);
}

TEST(DictationSettings, KeytermsCleanTheWordsToSpell)
{
    const QString eighty = QString(80, u'x');
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    struct Case {
        QStringList terms;
        QStringList expected;
    };
    const Case cases[] = {
        {{QStringLiteral("  PostgreSQL\n"), QStringLiteral("postgresql"), QStringLiteral("POSTGRESQL"), QStringLiteral("marl"),
          QString(), QStringLiteral("k")},
         {QStringLiteral("PostgreSQL"), QStringLiteral("k")}},
        {{eighty, eighty + u'y'}, {eighty}},
        {{QStringLiteral("MARL"), QStringLiteral("Marlin")}, {QStringLiteral("Marlin")}},
        {{family, QStringLiteral(" \t ")}, {family}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationSettings::keyterms(c.terms), c.expected) << c.terms.join(u'|').toStdString();

    QStringList many;
    for (int i = 0; i < 150; ++i)
        many.append(QStringLiteral("term%1").arg(i));
    const QStringList kept = DictationSettings::keyterms(many);
    ASSERT_EQ(kept.size(), 99);
    EXPECT_EQ(kept.first(), QStringLiteral("term0"));
    EXPECT_EQ(kept.last(), QStringLiteral("term98"));
}

TEST(DictationSettings, KeytermsSplitTypedTextAtCommasAndLineBreaks)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral("alpha,\nbeta , gamma,,delta\r\nepsilon"),
         {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("delta"), QStringLiteral("epsilon")}},
        {QStringLiteral("New York, Rio de Janeiro"), {QStringLiteral("New York"), QStringLiteral("Rio de Janeiro")}},
        {QStringLiteral("a\u2028b\u2029c\u0085d\ve\ff"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")}},
        {QStringLiteral(" , ,\n"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictationSettings::keyterms(c.text), c.expected) << c.text.toStdString();
}

TEST(DictationSettings, ShortcutsAndLanguages)
{
    EXPECT_EQ(DictationShortcuts::fromRawValue(QStringLiteral("rightOption")), DictationShortcut::rightOption);
    EXPECT_EQ(DictationShortcuts::fromRawValue(QStringLiteral("RightOption")), std::nullopt);
    EXPECT_EQ(DictationShortcuts::keyCodes(DictationShortcut::rightOption), QSet<quint16>{108});
    EXPECT_EQ(DictationShortcuts::keyCodes(DictationShortcut::rightCommand), QSet<quint16>{134});
    EXPECT_EQ(DictationShortcuts::offered().size(), 2u);
    EXPECT_EQ(DictationShortcuts::title(DictationShortcut::rightOption), QStringLiteral("Right Alt"));
    for (DictationShortcut s : DictationShortcuts::all())
        EXPECT_EQ(DictationShortcuts::fromRawValue(DictationShortcuts::rawValue(s)), s);

    EXPECT_EQ(DictationLanguage::all().size(), 24u);
    for (const char *code : {"auto", "zh", "ro", "en"})
        EXPECT_TRUE(DictationLanguage::isSupported(QString::fromLatin1(code))) << code;
    for (const char *code : {"", "EN", "en-US", "Auto", "xx"})
        EXPECT_FALSE(DictationLanguage::isSupported(QString::fromLatin1(code))) << code;
}

using Machine = DictationKeyMachine;
using Action = Machine::Action;
using State = Machine::State;
using Event = Machine::Event;

const Event press = Event::shortcut(true, false);
const Event release = Event::shortcut(false, false);

struct Step {
    Event event;
    double at;
    Action action;
    State state;
};

void run(const char *name, std::initializer_list<Step> steps)
{
    Machine m;
    int i = 0;
    for (const Step &s : steps) {
        EXPECT_EQ(m.handle(s.event, s.at), s.action) << name << " step " << i;
        EXPECT_EQ(m.state(), s.state) << name << " step " << i;
        ++i;
    }
}

TEST(DictationKeyMachine, Gestures)
{
    run("tap, double tap into hands-free, press to finish",
        {{press, 10.00, Action::start, State::holding(10.00, false)},
         {release, 10.20, Action::cancel, State::idle(10.20)},
         {press, 10.50, Action::handsFree, State::holding(10.50, true)},
         {release, 10.60, Action::none, State::handsFreeMode()},
         {press, 12.00, Action::finish, State::waitingForRelease()},
         {release, 12.10, Action::none, State::idle()}});
    run("exactly the tap limit is a hold",
        {{press, 10.00, Action::start, State::holding(10.00, false)},
         {release, 10.25, Action::finish, State::idle()}});
    run("double tap window is inclusive",
        {{press, 9.90, Action::start, State::holding(9.90, false)},
         {release, 10.00, Action::cancel, State::idle(10.00)},
         {press, 10.35, Action::handsFree, State::holding(10.35, true)}});
    run("just past the window starts a plain hold",
        {{press, 9.90, Action::start, State::holding(9.90, false)},
         {release, 10.00, Action::cancel, State::idle(10.00)},
         {press, 10.36, Action::start, State::holding(10.36, false)}});
    run("a key between taps forgets the tap",
        {{press, 10.00, Action::start, State::holding(10.00, false)},
         {release, 10.10, Action::cancel, State::idle(10.10)},
         {Event::key(false), 10.15, Action::none, State::idle()},
         {press, 10.20, Action::start, State::holding(10.20, false)}});
    run("a chord cancels and waits for the release",
        {{press, 10.00, Action::start, State::holding(10.00, false)},
         {Event::key(false), 10.40, Action::cancel, State::waitingForRelease()},
         {press, 10.50, Action::none, State::waitingForRelease()},
         {release, 10.60, Action::none, State::idle()}});
    run("another modifier held first blocks the press",
        {{Event::shortcut(true, true), 10.00, Action::none, State::waitingForRelease()},
         {release, 10.50, Action::none, State::idle()}});
    run("hands-free ignores other keys, escape cancels",
        {{press, 10.00, Action::start, State::holding(10.00, false)},
         {release, 10.10, Action::cancel, State::idle(10.10)},
         {press, 10.20, Action::handsFree, State::holding(10.20, true)},
         {release, 10.30, Action::none, State::handsFreeMode()},
         {Event::key(false), 11.0, Action::none, State::handsFreeMode()},
         {Event::otherModifier(), 11.1, Action::none, State::handsFreeMode()},
         {release, 11.2, Action::none, State::handsFreeMode()},
         {Event::key(true), 11.3, Action::cancel, State::idle()}});
    run("a release in idle does nothing",
        {{release, 1.0, Action::none, State::idle()}});
    run("a release earlier than the tap is not a double tap",
        {{press, 10.00, Action::start, State::holding(10.00, false)},
         {release, 10.10, Action::cancel, State::idle(10.10)},
         {press, 10.05, Action::start, State::holding(10.05, false)}});
}

TEST(DictationKeyMachine, ConfirmationAndEndingByTheController)
{
    Machine m;
    EXPECT_FALSE(m.isConfirmedRecording(0));
    m.handle(press, 10.0);
    EXPECT_TRUE(m.isHolding());
    EXPECT_FALSE(m.isConfirmedRecording(10.24));
    EXPECT_TRUE(m.isConfirmedRecording(10.25));
    m.recordingEnded();
    EXPECT_EQ(m.state(), State::waitingForRelease());
    EXPECT_FALSE(m.isConfirmedRecording(11));
    EXPECT_EQ(m.handle(release, 11), Action::none);
    EXPECT_EQ(m.state(), State::idle());

    m.handle(press, 20.0);
    m.handle(release, 20.1);
    m.handle(press, 20.2);
    EXPECT_FALSE(m.isHolding()); // the second press of a double tap
    EXPECT_TRUE(m.isConfirmedRecording(20.2));
    m.handle(release, 20.3);
    EXPECT_TRUE(m.isConfirmedRecording(20.3));
    m.recordingEnded();
    EXPECT_EQ(m.state(), State::idle());
    m.handle(press, 30.0);
    m.reset();
    EXPECT_EQ(m.state(), State::idle());
}

} // namespace
} // namespace marl
