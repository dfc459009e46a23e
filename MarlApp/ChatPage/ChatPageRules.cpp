/*
 * Turns plain values from the chat page into decisions about what to draw and what to allow,
 * keeping no state that changes between calls. The layout, composer and link rules each answer one
 * question. bubbleParts() and taskCardRows() take a whole message or task feed and fill a struct,
 * starting from its defaults and setting the parts that apply.
 */
#include "ChatPage/ChatPageRules.h"

#include "Components/InlineMarkdown.h"
#include "Models/AssistantProvider.h"

#include <QStringList>

namespace marl::chatPage {

// SkipEmptyParts drops stray spaces, so a name made of blanks leaves no pieces and gets the
// welcome, and first() is reached only with a piece to return. Hour 11 is morning, 12 to 17
// afternoon, 18 and later evening.
QString greeting(int hour, bool signedIn, const QString &displayName)
{
    static const QString welcome = QStringLiteral("Welcome to Marl");
    if (!signedIn)
        return welcome;
    const QStringList pieces = displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return welcome;
    const QString word = hour < 12 ? QStringLiteral("Good morning")
        : hour < 18                ? QStringLiteral("Good afternoon")
                                   : QStringLiteral("Good evening");
    return word + QStringLiteral(", ") + pieces.first();
}

bool inspectorColumnShown(double pageWidth, bool showingWorkspace, bool hasReference)
{
    return pageWidth >= sideInspectorMinimum && showingWorkspace && hasReference;
}

// The column starts at exactly 1010, so the two forms cannot both be true. The popover asks for no
// reference: at 1200 with the workspace on and no reference, neither shows.
bool inspectorPopoverShown(double pageWidth, bool showingWorkspace)
{
    return pageWidth < sideInspectorMinimum && showingWorkspace;
}

// True when the side columns squeeze the chat below its minimum. At 1200 with the history open,
// 1200 - 244 - 302 leaves 654, under 710, so true; with it closed, 898 is left, so false. Below
// 1010 the inspector takes no column.
bool compactConnections(double pageWidth, bool showingWorkspace, bool showingHistory)
{
    if (pageWidth < sideInspectorMinimum || !showingWorkspace)
        return false;
    return pageWidth - (showingHistory ? sidebarWidth : 0) - inspectorWidth < chatColumnMinimum;
}

bool exceedsMessageLimit(const QString &draft)
{
    return draft.size() > messageLimit;
}

bool takesPastedAttachments(bool hasSources, bool hasOwner, bool historyReady, bool sending, bool preparing)
{
    return hasSources && hasOwner && historyReady && !sending && !preparing;
}

LinkAction linkAction(const QUrl &url)
{
    // Comes before the scheme test, which would otherwise drop a connect link that uses the marl
    // scheme.
    if (assistantProviderFromConnectLink(url))
        return LinkAction::showMac;
    if (url.scheme().compare(QLatin1String("marl"), Qt::CaseInsensitive) == 0)
        return LinkAction::ignore;
    return InlineMarkdown::isActivatable(url) ? LinkAction::openExternally : LinkAction::ignore;
}

BubbleParts bubbleParts(const MarlChatMessage &message, const QHash<QString, MarlComputerTaskFeed> &feeds)
{
    BubbleParts parts;
    const auto &content = message.content;
    parts.attachments = !content.attachments.isEmpty();
    if (message.role == QLatin1String("user")) {
        parts.user = true;
        parts.text = content.text;
        return parts;
    }
    const QList<MarlChatNoteReference> notes = message.savedNotesToOpen();
    const bool summary = content.noteChoices.isEmpty() && !notes.isEmpty() && content.noteListSummary.has_value();
    const QString displayText = content.displayText();
    parts.text = summary ? *content.noteListSummary : displayText;
    // Folding puts the display text back, so a summary chosen above does not replace the earlier
    // response.
    if (!parts.text.isEmpty() && content.hasRecoveredTask(feeds)) {
        parts.folded = true;
        parts.text = displayText;
    }
    parts.tasks = content.tasks();
    parts.noteChoices = !content.noteChoices.isEmpty();
    // With a summary even a single note becomes a row. Without one, one note is a chip and two or
    // more are rows.
    if (summary || notes.size() >= 2)
        parts.notes = BubbleParts::Notes::rows;
    else if (notes.size() == 1)
        parts.notes = BubbleParts::Notes::chip;
    for (const MarlChatSource &source : content.sources) {
        const auto url = source.safeURL();
        if (!url)
            continue;
        // The label falls back from title to host to a fixed word, because a mail link, for
        // example, has no host.
        QString label = source.title.value_or(QString());
        if (label.isEmpty())
            label = url->host();
        if (label.isEmpty())
            label = QStringLiteral("Source");
        parts.sources.append({*url, label});
    }
    parts.phoneNotice = content.phoneDetails;
    const QString status = message.status.value_or(QString());
    parts.interrupted = status == QLatin1String("interrupted") || status == QLatin1String("failed")
        || status == QLatin1String("error");
    parts.copy = !displayText.isEmpty() && status != QLatin1String("streaming");
    return parts;
}

TaskCardRows taskCardRows(const MarlComputerTaskReference &reference, const MarlComputerTaskFeed &feed,
                          const std::optional<QString> &controlError, bool controlBusy)
{
    using Status = MarlComputerTaskSnapshot::Status;
    using Kind = MarlComputerTaskSnapshot::Item::Kind;
    TaskCardRows rows;
    const auto &snapshot = feed.snapshot;
    // After a failed read the snapshot may be stale, so the done mark, the decision and the
    // controls all depend on this.
    const bool clean = !feed.error.has_value();
    rows.name = reference.name();
    rows.label = feed.label();
    // A reload with a snapshot already there does not spin by itself; only the first load does.
    if (feed.working() || (feed.loading && !snapshot))
        rows.mark = TaskCardRows::Mark::spinner;
    else if (snapshot && snapshot->status == Status::completed && clean)
        rows.mark = TaskCardRows::Mark::done;
    rows.refreshEnabled = !feed.loading && !controlBusy;
    rows.readError = feed.error;
    rows.controlError = controlError;
    if (!snapshot)
        return rows;

    const auto controls = snapshot->controls();
    const bool live = snapshot->status == Status::running && snapshot->connected && clean;
    if (live && controls && controls->decision)
        rows.decisionSummary = controls->decision->summary;
    // The decision's summary above is shown for any provider, but the buttons only for this one.
    if (live && snapshot->provider == QLatin1String("marl")) {
        rows.controls = true;
        if (controls && controls->resume) {
            // Searches from the end, so the last status item in the list gives the reason.
            for (auto it = snapshot->items.crbegin(); it != snapshot->items.crend(); ++it) {
                if (it->kind == Kind::status) {
                    rows.pauseReason = it->text;
                    break;
                }
            }
        }
        if (controls && controls->decision) {
            const QString id = controls->decision->approvalId;
            rows.deny = snapshot->allows(MarlComputerTaskAction::decision(id, MarlComputerTaskAction::Choice::deny));
            rows.approve = snapshot->allows(MarlComputerTaskAction::decision(id, MarlComputerTaskAction::Choice::approve));
        }
        rows.resume = snapshot->allows(MarlComputerTaskAction::resume());
        rows.stop = controls && controls->cancel;
        rows.controlsEnabled = !controlBusy && !feed.loading;
    }
    if (const auto latest = snapshot->latest())
        rows.latest = latest->displayText(reference.provider);
    else if (snapshot->status == Status::running)
        rows.waiting = QStringLiteral("Waiting for the first update from ") + rows.name + QLatin1Char('.');

    rows.footer = true;
    // A finish time wins even over a read error. After an error, a checkedAt of distantPast()
    // gives no time, as an age counted from it would mean nothing.
    if (snapshot->finished() && snapshot->updatedAt())
        rows.footerTime = TaskCardRows::FooterTime::finishedAt;
    else if (!clean)
        rows.footerTime = feed.checkedAt == MarlComputerTaskFeed::distantPast() ? TaskCardRows::FooterTime::none
                                                                                 : TaskCardRows::FooterTime::lastUpdate;
    else
        rows.footerTime = feed.loading ? TaskCardRows::FooterTime::checking : TaskCardRows::FooterTime::automatic;
    rows.activityButton = !snapshot->items.isEmpty();
    rows.truncatedNote = snapshot->truncated;
    return rows;
}

} // namespace marl::chatPage
