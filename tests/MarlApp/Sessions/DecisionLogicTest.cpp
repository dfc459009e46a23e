/*
 * Checks the logic behind decision cards and the Claude connect view on plain values, with no QML
 * and no app model. It covers how a prompt is split and normalized, which messages are hidden
 * because a pending decision repeats them, how a draft becomes a response, and what each connect
 * phase shows. Most tests are lists of independent cases, but the draft test takes one draft
 * through successive edits, so its steps depend on their order.
 */
#include "SessionSamples.h"
#include "Sessions/ClaudeSessionConnectModel.h"
#include "Sessions/DecisionDraft.h"
#include "Sessions/DecisionPresentation.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace marl;
using namespace sessions_test;

namespace {

// The rendered text without its markup.
QString plain(QString html)
{
    // The breaks must be replaced first: the pattern below matches any tag, so it would drop <br>
    // too and run the lines together.
    html.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    return html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

} // namespace

TEST(DecisionPresentation, PromptSplitsAfterTheFirstQuestionMarkFollowedBySpace)
{
    // No detail means that the text was not cut, and the title then keeps all of it, such as the
    // three trailing spaces of "Which one?   ". In "Really?! Sure? Yes." the first mark is
    // followed by "!", and the later "Sure? " is not tried instead.
    const struct {
        const char *text;
        const char *title;
        std::optional<const char *> detail;
    } cases[] = {
        {"Which one? The first is faster.", "Which one?", "The first is faster."},
        {"Which one?\nThe first is faster.", "Which one?", "The first is faster."},
        {"Which one?", "Which one?", std::nullopt},
        {"Really?! Sure? Yes.", "Really?! Sure? Yes.", std::nullopt}, // only the first mark counts
        {"Which one?   ", "Which one?   ", std::nullopt},
        {"No question here.", "No question here.", std::nullopt},
        {"Use **bold? really** now", "Use bold?", "really now"},
    };
    for (const auto &c : cases) {
        const auto p = DecisionPresentation::prompt(QString::fromUtf8(c.text));
        EXPECT_EQ(plain(p.title), QString::fromUtf8(c.title)) << c.text;
        EXPECT_EQ(p.detail.has_value(), c.detail.has_value()) << c.text;
        // Keeps a row with a missing or unexpected detail from dereferencing an empty optional;
        // the check above has already reported it.
        if (p.detail && c.detail) {
            EXPECT_EQ(plain(*p.detail), QString::fromUtf8(*c.detail)) << c.text;
        }
    }
    // Both halves keep the styling open at the cut.
    const auto bold = DecisionPresentation::prompt(QStringLiteral("Use **bold? really** now"));
    // The cut falls inside the bold run, so each half has to be complete markup by itself: the
    // title closes the tag and the detail opens it again.
    EXPECT_TRUE(bold.title.endsWith(QStringLiteral("bold?</b></span>"))) << qPrintable(bold.title);
    EXPECT_TRUE(bold.detail->contains(QStringLiteral("<b>really</b> now"))) << qPrintable(*bold.detail);
}

TEST(DecisionPresentation, NormalizedDropsMarkdownMarkersAndSpacing)
{
    // A dash counts as a list marker only with a space after it: "- one" loses it, "-5 degrees"
    // keeps its minus. Line breaks of every kind listed, U+2028 and U+2029 included, end up as
    // single spaces.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"- one\n- two", "one two"},
        {"**Pick** one:\n\n*   first\n\u2022  second", "Pick one: first second"},
        {"-5 degrees\r\n  and   more  ", "-5 degrees and more"},
        {"a\u2028b\u2029c", "a b c"},
        {"", ""},
        // The value is plain text: escaping is for drawing only.
        {"Don't stop", "Don't stop"},
        {"\"Quoted\" & <b>not bold</b>", "\"Quoted\" & <b>not bold</b>"},
        {"`it's <code>` & **'both'**", "it's <code> & 'both'"},
        {"&#39; stays &amp; as typed", "&#39; stays &amp; as typed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecisionPresentation::normalized(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(DecisionPresentation, VisibleMessagesHideOnlyTheLatestTrailingRepeat)
{
    TerminalDecision d = question("s1", "Database").decision;
    (*d.questions)[0].question = QStringLiteral("Which database?");
    auto msg = [](const char *id, AssistantMessage::Role role, const char *text) {
        AssistantMessage m;
        m.id = QString::fromLatin1(id);
        m.role = role;
        m.text = QString::fromUtf8(text);
        return m;
    };
    const auto A = AssistantMessage::Role::assistant, U = AssistantMessage::Role::user;
    // The question followed by a markdown list. Its markers and line breaks do not keep it from
    // being recognised as a repeat of the decision.
    const char *repeat = "Which database?\n- Postgres\n- SQLite";
    auto visible = [&](QList<AssistantMessage> messages, QList<TerminalDecision> pending) {
        QStringList out;
        for (const auto &m : DecisionPresentation::visibleMessages(messages, pending))
            out.append(m.id);
        return out;
    };
    // The cases in turn: a trailing repeat is hidden; one with a user message after it stays; of
    // two repeats only the last goes; and neither an approval nor an empty pending list hides
    // anything.
    EXPECT_EQ(visible({msg("1", U, "hi"), msg("2", A, repeat)}, {d}), QStringList{"1"});
    EXPECT_EQ(visible({msg("2", A, repeat), msg("3", U, "ok")}, {d}), (QStringList{"2", "3"}));
    EXPECT_EQ(visible({msg("2", A, repeat), msg("3", A, repeat)}, {d}), QStringList{"2"});
    EXPECT_EQ(visible({msg("2", A, repeat)}, {approval("s1", "Run").decision}), QStringList{"2"});
    EXPECT_EQ(visible({msg("2", A, repeat)}, {}), QStringList{"2"});
}

TEST(DecisionDraft, ResponseAndValidityFollowTheChosenSource)
{
    const TerminalDecision d = question("s1", "Database").decision; // options + isOther
    // A copy whose question has no options, so that only typed text can answer it; d keeps its
    // options for the first half of the test.
    TerminalDecision free = d;
    (*free.questions)[0].options.reset();

    DecisionDraft draft;
    EXPECT_FALSE(draft.response(d).isValid(d)); // nothing chosen
    // The map is present but empty, which is not the same as having no answers value at all.
    EXPECT_EQ(draft.response(d).answers, (QMap<QString, QStringList>{}));

    draft.pick("q1", "SQLite");
    EXPECT_TRUE(draft.response(d).isValid(d));
    EXPECT_EQ(draft.response(d).answers->value("q1"), QStringList{"SQLite"});

    draft.writeOwn("q1"); // own reply, nothing typed: no entry
    // The earlier pick of "SQLite" must not leak through once the user has switched to an own
    // reply.
    EXPECT_FALSE(draft.response(d).answers->contains("q1"));
    EXPECT_FALSE(draft.response(d).isValid(d));
    EXPECT_TRUE(DecisionDraft::showsField(d.questions->first(), draft.custom));

    // Typed text that is empty still makes an entry, unlike the step before, where nothing had
    // been typed. Both are invalid.
    draft.text.insert("q1", "");
    EXPECT_EQ(draft.response(d).answers->value("q1"), QStringList{""});
    EXPECT_FALSE(draft.response(d).isValid(d));

    // The limit is inclusive: 8001 characters are refused and 8000 accepted.
    draft.text.insert("q1", QString(8001, u'x'));
    EXPECT_FALSE(draft.response(d).isValid(d));
    draft.text.insert("q1", QString(8000, u'x'));
    EXPECT_TRUE(draft.response(d).isValid(d));

    draft.pick("q1", "Postgres"); // back to the options; the typed text stays
    EXPECT_EQ(draft.response(d).answers->value("q1"), QStringList{"Postgres"});
    EXPECT_FALSE(DecisionDraft::showsField(d.questions->first(), draft.custom));
    EXPECT_EQ(draft.text.value("q1").size(), 8000);

    // Without options the typed text always counts, untrimmed.
    DecisionDraft typed;
    EXPECT_TRUE(DecisionDraft::showsField(free.questions->first(), typed.custom));
    // Written straight into the map, past pick(), to show that a stored choice has no effect when
    // the question offers no options.
    typed.choices.insert("q1", "Postgres");
    EXPECT_FALSE(typed.response(free).answers->contains("q1"));
    typed.text.insert("q1", "  mine ");
    EXPECT_EQ(typed.response(free).answers->value("q1"), QStringList{"  mine "});
    EXPECT_TRUE(typed.response(free).isValid(free));

    // A question decision without questions is never answerable.
    TerminalDecision empty = d;
    // A check that merely looks for a bad answer would find none in an empty list and accept it,
    // so this case needs a refusal of its own.
    empty.questions = QList<TerminalQuestion>{};
    EXPECT_FALSE(DecisionDraft{}.response(empty).isValid(empty));
}

TEST(ClaudeSessionConnect, StatusLineAndButtonFollowThePhase)
{
    using L = ClaudeSessionLaunch;
    using Look = ClaudeSessionConnectModel::Look;
    const QString waiting = QStringLiteral("Waiting for Claude. Complete any prompts in Terminal.");
    const QString timedOut =
        QStringLiteral("Marl is still waiting. Check the original Terminal window before opening another session.");
    const struct {
        L::Phase phase;
        bool canConnect;
        // The values are, in order, status, waiting, failed and showsButton. The two idle rows
        // differ only in canConnect, which alone decides about the button there; a timeout offers
        // the button again and does not count as failed.
        Look expected;
    } cases[] = {
        {L::Idle{}, true, {QString(), false, false, true}},
        {L::Idle{}, false, {QString(), false, false, false}},
        {L::Waiting{}, true, {waiting, true, false, false}}, // never a button while waiting
        {L::TimedOut{}, true, {timedOut, false, false, true}},
        {L::Failed{QStringLiteral("Terminal could not be opened.")}, false,
         {QStringLiteral("Terminal could not be opened."), false, true, false}},
    };
    for (const auto &c : cases) {
        const Look look = ClaudeSessionConnectModel::look(c.phase, c.canConnect);
        EXPECT_EQ(look.status, c.expected.status);
        EXPECT_EQ(look.waiting, c.expected.waiting);
        EXPECT_EQ(look.failed, c.expected.failed);
        EXPECT_EQ(look.showsButton, c.expected.showsButton);
    }
}
