/*
 * Turns a task value into what its card displays: a header, a list of credited sessions and one
 * line of detail. Nothing is stored between calls; the caller passes in the time that user
 * decisions are judged by. The functions for credits and detail each walk a fixed series of cases,
 * from a requested stop through blocked and active work to the recorded result, and the first case
 * that applies settles the answer. Both use recordedSteps for finished work, which pairs the last
 * writing step with a review of the same checkpoint. Steps with no usable provider or session get
 * no credit.
 */
#include "ChatPage/WorkspaceCardPresentation.h"

#include "ChatViews/ChatMarkdown.h"
#include "Models/MacSession.h"
#include "Models/MacSnapshot.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace marl::workspaceCard {

namespace {

using Step = WorkspaceTask::Step;

bool isOneOf(const QString &value, std::initializer_list<const char *> values)
{
    for (const char *candidate : values)
        if (value == QLatin1String(candidate))
            return true;
    return false;
}

bool writing(const Step &step) { return isOneOf(step.kind, {"write", "revise"}); }
bool reviewing(const Step &step) { return isOneOf(step.kind, {"review", "verify"}); }
bool blockedStatus(const QString &status) { return isOneOf(status, {"failed", "unknown", "unconfirmed"}); }

// The range 0x0A to 0x0D takes in line feed, vertical tab, form feed and carriage return; the
// other three are the next-line, line-separator and paragraph-separator characters.
bool lineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool wordSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || lineBreak(c);
}

QString labelled(const Step &step, const char *suffix)
{
    // The suffix holds UTF-8 bytes because callers pass a middle dot in a narrow literal; a
    // Latin-1 conversion would garble it.
    return capitalisedRole(step.role) + QString::fromUtf8(suffix);
}

// An uncredited step arrives here as nullopt and leaves no row, so callers need not test the
// result of credit().
void append(QList<Attribution> &list, const std::optional<Attribution> &entry)
{
    if (entry)
        list.append(*entry);
}

std::optional<Attribution> writerCredit(const RecordedSteps &recorded)
{
    return recorded.writer ? credit(*recorded.writer, QStringLiteral("Writer")) : std::nullopt;
}

// The steps the card focuses on while the task runs: pending, dispatching or running.
std::optional<Step> currentActiveStep(const WorkspaceTask &task)
{
    if (!isOneOf(task.status, {"queued", "running"}))
        return std::nullopt;
    // The task and its current step must both be active: a running task whose current step has
    // already completed yields nothing, and callers go on to the recorded steps.
    auto current = Step::current(task.steps);
    if (!current || !isOneOf(current->status, {"running", "dispatching", "pending"}))
        return std::nullopt;
    return current;
}

// Counts grapheme clusters, not UTF-16 units, so the cut never splits a surrogate pair or a letter
// from its combining mark. For "e" plus a combining accent plus "x", a count of 1 returns two
// units. Text with fewer clusters than the count comes back whole.
QString firstCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

// The first plain paragraph of a step's result, before any patch it quotes.
std::optional<QString> resultSummary(const QString &result)
{
    // Cutting first bounds the splitting and Markdown parsing below, however long the result is.
    const QString head = firstCharacters(result, resultLimit);
    QStringList lines;
    qsizetype start = 0;
    // The index runs one past the end so that a last line with no break after it is stored too:
    // "a\nb" gives "a" at index 1 and "b" at index 3, which is the size.
    for (qsizetype i = 0; i <= head.size(); ++i) {
        if (i == head.size() || lineBreak(head.at(i))) {
            lines.append(head.mid(start, i - start));
            start = i + 1;
        }
    }
    // The space after the dashes matters: a bare "---", which is a rule in Markdown, does not
    // count as the start of a patch.
    static const QStringList patchStarts{QStringLiteral("diff --"), QStringLiteral("@@"), QStringLiteral("--- "),
                                         QStringLiteral("+++ "), QStringLiteral("GIT binary patch")};
    QStringList kept;
    for (const QString &line : lines) {
        bool patch = false;
        for (const QString &prefix : patchStarts)
            patch = patch || line.startsWith(prefix);
        // The first patch line ends the text, so prose that follows a patch is not considered
        // either.
        if (patch)
            break;
        kept.append(line);
    }
    for (const ChatMarkdown::Block &block : ChatMarkdown::blocks(kept.join(QLatin1Char('\n')))) {
        // Blocks of other kinds are passed over, and so are bodies that are empty after trimming.
        if (!std::holds_alternative<ChatMarkdown::Body>(block.kind))
            continue;
        const QString text = block.text.text.trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

} // namespace

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Separators are copied unchanged and just mark the next character as a word start. A hyphen is no
// separator: "LEAD writer" becomes "Lead Writer", but "lead-writer" becomes "Lead-writer".
QString capitalisedRole(const QString &role)
{
    QString out;
    out.reserve(role.size());
    bool start = true;
    for (QChar c : role) {
        if (wordSeparator(c)) {
            out += c;
            start = true;
            continue;
        }
        out += start ? c.toUpper() : c.toLower();
        start = false;
    }
    return out;
}

std::optional<WorkspaceParticipant> participant(const Step &step)
{
    // A worker session takes precedence when set, even if it is blank: the step then has no
    // participant, with no fallback to sessionId.
    const QString session = step.workerSessionId ? *step.workerSessionId : step.sessionId;
    if (blank(step.provider) || blank(session))
        return std::nullopt;
    return WorkspaceParticipant{step.provider, session};
}

std::optional<WorkspaceTask::Checkpoint> checkpoint(const Step &step)
{
    // Both halves are required, since recordedSteps compares the pair to tell whether a review
    // covers the writer's patch.
    if (!step.checkpointId || !step.patchRevision || blank(*step.checkpointId) || blank(*step.patchRevision))
        return std::nullopt;
    return WorkspaceTask::Checkpoint{*step.checkpointId, *step.patchRevision};
}

bool hasNativeTurn(const Step &step)
{
    return step.nativeTurnId && !blank(*step.nativeTurnId);
}

std::optional<Attribution> credit(const Step &step, const QString &label)
{
    const auto who = participant(step);
    if (!who || !isOneOf(step.role, {"writer", "reviewer"}))
        return std::nullopt;
    // A completed write or revise step must also prove its work with a native turn and a
    // checkpoint. Steps in other states, and reviews, are credited without that.
    if (step.status == QLatin1String("completed") && writing(step) && (!hasNativeTurn(step) || !checkpoint(step)))
        return std::nullopt;
    return Attribution{step.id, *who, label};
}

// Searches from the end, so the latest blocked step wins. The task's own status is the gate: a
// failed step inside a running task is not reported, and a failed task with no blocked step gives
// nullopt.
std::optional<Step> blockedStep(const WorkspaceTask &task)
{
    if (!blockedStatus(task.status))
        return std::nullopt;
    for (auto it = task.steps.crbegin(); it != task.steps.crend(); ++it)
        if (blockedStatus(it->status))
            return *it;
    return std::nullopt;
}

// The last write or revise step decides alone. If a completed write is followed by a failed
// revise, the result is empty; the earlier write is not used in its place.
RecordedSteps recordedSteps(const WorkspaceTask &task)
{
    qsizetype at = -1;
    for (qsizetype i = task.steps.size() - 1; i >= 0; --i) {
        if (writing(task.steps.at(i))) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return {};
    const Step &writer = task.steps.at(at);
    if (writer.role != QLatin1String("writer") || writer.status != QLatin1String("completed") || !hasNativeTurn(writer))
        return {};
    const auto writerCheckpoint = checkpoint(writer);
    // Without a checkpoint there is nothing for a review to match, so the writer is returned
    // alone.
    if (!participant(writer) || !writerCheckpoint)
        return {writer, std::nullopt};
    // Just steps after the writer count. With write, review, revise, verify, the writer is at
    // index 2 and the verify at index 3 is the one examined; the earlier review judged an older
    // patch.
    for (qsizetype i = task.steps.size() - 1; i > at; --i) {
        const Step &review = task.steps.at(i);
        if (!reviewing(review))
            continue;
        // The latest review is final: if it is unfinished or holds another checkpoint, the loop
        // still ends here and no earlier review is tried.
        const bool accepted = review.role == QLatin1String("reviewer") && participant(review)
            && review.status == QLatin1String("completed") && hasNativeTurn(review)
            && checkpoint(review) == writerCheckpoint;
        return {writer, accepted ? std::optional<Step>(review) : std::nullopt};
    }
    return {writer, std::nullopt};
}

QString statusLabel(const WorkspaceTask &task)
{
    // A completion recorded as reviewed is shown as plain "Completed" when no review step backs it
    // up.
    if (task.status == QLatin1String("completed") && task.completion
        && task.completion->kind == QLatin1String("reviewed") && !recordedSteps(task).review)
        return QStringLiteral("Completed");
    if (task.status == QLatin1String("unknown"))
        return QStringLiteral("Unconfirmed");
    return task.statusLabel();
}

Header header(const std::optional<WorkspaceTask> &task, bool hasError)
{
    // The error is tested before the task, so a task that is still held does not hide it.
    if (hasError)
        return {QStringLiteral("Unavailable"), QStringLiteral("exclamationmark.circle"), false};
    if (!task)
        return {QStringLiteral("Loading\u2026"), QStringLiteral("rectangle.3.group"), false};
    if (task->status == QLatin1String("completed"))
        return {statusLabel(*task), QStringLiteral("checkmark.circle"), true};
    return {statusLabel(*task), QStringLiteral("rectangle.3.group"), false};
}

// Each case returns its list even when it is empty, so a stopped or blocked task never shows the
// credits of a later case.
QList<Attribution> attributions(const WorkspaceTask &task, const QDateTime &now)
{
    QList<Attribution> list;
    if (task.stopPending == true) {
        for (const Step &step : task.steps)
            if (step.stopPending == true)
                append(list, credit(step, labelled(step, " \u00B7 Stop requested")));
        return list;
    }
    if (task.status == QLatin1String("cancelled")) {
        for (const Step &step : task.steps)
            if (step.status == QLatin1String("cancelled") && hasNativeTurn(step))
                append(list, credit(step, labelled(step, " \u00B7 Stopped")));
        return list;
    }
    if (blockedStatus(task.status)) {
        if (const auto step = blockedStep(task))
            append(list, credit(*step, labelled(*step, step->status == QLatin1String("failed") ? " \u00B7 Failed"
                                                                                             : " \u00B7 Unconfirmed")));
        return list;
    }
    const RecordedSteps recorded = recordedSteps(task);
    const auto writer = writerCredit(recorded);
    const auto decision = task.userDecision(now);
    // A "finish" decision falls through, which leaves the finished writer and reviewer credited.
    // So does a decision whose step id matches no step.
    if (decision && decision->purpose != QStringLiteral("finish")) {
        for (const Step &step : task.steps) {
            if (step.id != decision->stepId)
                continue;
            // When the reviewer is the one waiting, the writer whose work is under review is
            // listed first; the active case below does the same.
            if (step.role == QLatin1String("reviewer"))
                append(list, writer);
            append(list, credit(step, capitalisedRole(step.role)));
            return list;
        }
    }
    if (const auto current = currentActiveStep(task)) {
        // A pending reviewer reads "Reviewer · Queued", a dispatching one "Reviewer · Starting",
        // and a running one just "Reviewer".
        const char *suffix = current->status == QLatin1String("pending") ? " \u00B7 Queued"
            : current->status == QLatin1String("dispatching")           ? " \u00B7 Starting"
                                                                         : "";
        if (current->role == QLatin1String("reviewer"))
            append(list, writer);
        append(list, credit(*current, labelled(*current, suffix)));
        return list;
    }
    append(list, writer);
    if (recorded.review)
        append(list, credit(*recorded.review, QStringLiteral("Reviewed")));
    return list;
}

std::optional<QString> detail(const WorkspaceTask &task, const MacSnapshot &snapshot, const QDateTime &now)
{
    if (task.stopPending == true) {
        for (auto it = task.steps.crbegin(); it != task.steps.crend(); ++it)
            if (it->stopPending == true)
                return it->title;
        return std::nullopt;
    }
    if (task.status == QLatin1String("cancelled"))
        return std::nullopt;
    // The prompt comes before a blocked step here, while attributions() tests the blocked status
    // first; "finish" decisions are included too.
    if (const auto decision = task.userDecision(now))
        return decision->prompt;
    if (const auto step = blockedStep(task))
        return step->title;
    if (const auto current = currentActiveStep(task)) {
        const auto who = participant(*current);
        if (!who)
            return current->title;
        const QString name = WorkspaceTask::providerName(who->provider);
        if (const auto session = task.session(who, snapshot)) {
            const QString title = session->displayTitle();
            // A title that merely repeats the provider's name, with or without " session", adds
            // nothing and is skipped, whatever its case.
            if (title.compare(name + QStringLiteral(" session"), Qt::CaseInsensitive) != 0
                && title.compare(name, Qt::CaseInsensitive) != 0)
                return title + QStringLiteral(" \u00B7 ") + current->title;
        }
        // A separate worker session with a native turn but no distinctive title gets the step
        // title alone, without the provider's name.
        if (current->workerSessionId && *current->workerSessionId != current->sessionId && hasNativeTurn(*current))
            return current->title;
        return name + QStringLiteral(" \u00B7 ") + current->title;
    }
    const RecordedSteps recorded = recordedSteps(task);
    // The writer's summary is preferred; the review's is used when the writer has no result or no
    // plain paragraph in it.
    for (const auto &step : {recorded.writer, recorded.review}) {
        if (!step || !step->result)
            continue;
        if (auto summary = resultSummary(*step->result))
            return summary;
    }
    return std::nullopt;
}

} // namespace marl::workspaceCard
