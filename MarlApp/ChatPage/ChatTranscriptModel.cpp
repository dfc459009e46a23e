/*
 * Turns the chat's messages and task feeds into list rows keyed by message id, with a map of
 * bubble parts cached for each id. update() stores the newest input as pending and either applies
 * it at once or, when just streaming text differs, leaves it to a timer. apply() then tries the
 * short streamed path and falls back to a full pass that reuses unchanged parts. Both paths
 * replace the shown state before they emit signals, because views call data() from inside them.
 * Pending and shown state must stay apart, since the comparison between them decides which path
 * runs.
 */
#include "ChatPage/ChatTranscriptModel.h"

#include "ChatPage/ChatPageRules.h"
#include "ChatViews/ChatMarkdown.h"
#include "Components/ViewClock.h"
#include "Timeline/TimelineTime.h"

#include <QLocale>

#include <QSet>
#include <QStringList>

namespace marl {

// The clock is kept by reference and used again in the destructor, so it must outlive the model.
ChatTranscriptModel::ChatTranscriptModel(Clock &clock, QObject *parent) : KeyListModel(parent), m_clock(clock) {}

// A timer id of 0 means that nothing is scheduled.
ChatTranscriptModel::~ChatTranscriptModel()
{
    if (m_timer)
        m_clock.cancel(m_timer);
}

// True when both lists pair up by position, at least one text differs, and each differing message
// is streaming and otherwise equal. Two identical lists give false, so a poll without news takes
// the immediate path in update().
bool ChatTranscriptModel::onlyTextsGrew(const QList<MarlChatMessage> &messages) const
{
    if (messages.size() != m_shown.size())
        return false;
    bool textChanged = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MarlChatMessage &now = messages.at(i);
        const MarlChatMessage &before = m_shown.at(i);
        if (now == before)
            continue;
        // With the old text put into a copy of the new message, any remaining difference lies
        // outside the text. A reply that goes from streaming to finished fails here even if its
        // text grew as well, so its end is shown without delay.
        MarlChatMessage sameText = now;
        sameText.content.text = before.content.text;
        if (sameText != before || now.status != QStringLiteral("streaming"))
            return false;
        textChanged = true;
    }
    return textChanged;
}

void ChatTranscriptModel::update(const QList<MarlChatMessage> &messages, const QHash<QString, MarlComputerTaskFeed> &feeds)
{
    // Must be worked out before the two assignments below, or the feeds would be compared with
    // themselves. Changed feeds are applied at once, so between calls the pending feeds equal the
    // applied ones.
    const bool streamed = onlyTextsGrew(messages) && feeds == m_pendingFeeds;
    m_pending = messages;
    m_pendingFeeds = feeds;
    if (!streamed) {
        m_pendingStreamed = false;
        flush();
        return;
    }
    m_pendingStreamed = true;
    // The running timer is left alone, as its callback reads m_pending when it fires and so shows
    // the latest text. Restarting it would let a steady stream put off the display again and
    // again. Chunks at 0, 20 and 40 ms give one apply at about 50 ms; the next chunk, at 60 ms, is
    // shown at about 110 ms.
    if (m_timer)
        return;
    QPointer<ChatTranscriptModel> self(this);
    m_timer = m_clock.schedule(streamInterval, [self] {
        if (!self)
            return;
        // Cleared before apply(), so that an update() made by a signal handler can schedule again.
        // A stale id would make update() return early and leave later chunks waiting.
        self->m_timer = 0;
        self->apply();
    });
}

void ChatTranscriptModel::flush()
{
    // Cancelled first, so the callback does not apply the same state a second time. Without a
    // timer the pending state is still applied.
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    apply();
}

// Returns false before it has changed anything, which lets apply() go on with the full pass. It
// pairs messages by position, relying on onlyTextsGrew() having found the same messages in the
// same order.
bool ChatTranscriptModel::applyStreamed()
{
    // Rows are messages one to one only when no id repeats.
    if (keys().size() != m_pending.size() || m_shown.size() != m_pending.size())
        return false;
    // Taken before m_shown is replaced, as the old text is gone afterwards.
    const QString lastTextBefore = m_shown.isEmpty() ? QString() : m_shown.last().content.text;
    QList<int> changed;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const MarlChatMessage &message = m_pending.at(i);
        if (message == m_shown.at(i))
            continue;
        const QVariantMap now = parts(message, m_appliedFeeds);
        // A new text that leaves the parts equal causes no row update.
        if (m_parts.value(message.id) == now)
            continue;
        m_parts.insert(message.id, now);
        m_spoken.remove(message.id);
        changed.append(int(i));
    }
    m_shown = m_pending;
    // Signals wait until m_shown and m_parts are both new, so a delegate reading any row sees one
    // consistent state.
    for (const int row : std::as_const(changed)) {
        ++m_rowUpdates;
        emit dataChanged(index(row), index(row), {PartsRole, SpokenRole});
    }
    if (!m_shown.isEmpty() && m_shown.last().content.text != lastTextBefore)
        emit lastTextChanged();
    return true;
}

void ChatTranscriptModel::apply()
{
    // Only the texts of streaming replies grew since the last apply: every row, its order and
    // every other message's parts stay, so only the grown ones are worked out, however long the
    // chat.
    const bool streamed = m_pendingStreamed;
    // Reset before either path runs, so the flag describes a single batch.
    m_pendingStreamed = false;
    if (streamed && applyStreamed())
        return;
    const QString lastTextBefore = m_shown.isEmpty() ? QString() : m_shown.last().content.text;
    // A message that stays as it was keeps its parts: a streamed chunk or a poll works out only
    // what changed, whatever the chat's length. A note chip's date is relative to today, so its
    // parts are worked out again.
    const bool feedsKept = m_pendingFeeds == m_appliedFeeds;
    QHash<QString, qsizetype> before;
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        before.insert(m_shown.at(i).id, i);
    // This local hides the static function of the same name, hence the qualified call further
    // down.
    QHash<QString, QVariantMap> parts;
    QStringList ids;
    QSet<QString> changed;
    for (const MarlChatMessage &message : std::as_const(m_pending)) {
        // The first message with an id makes the row and repeats are skipped: ids a, b, a give
        // rows a, b. m_shown still holds all three, so applyStreamed() then refuses the batch.
        if (parts.contains(message.id))
            continue;
        ids.append(message.id);
        const auto was = before.constFind(message.id);
        const auto old = m_parts.constFind(message.id);
        // Parts depend on the message and on the feeds, so one changed feed has all of them worked
        // out again.
        if (feedsKept && was != before.cend() && old != m_parts.cend() && m_shown.at(*was) == message
            && old->value(QStringLiteral("noteForm")) != QLatin1String("chip")) {
            parts.insert(message.id, *old);
            continue;
        }
        const QVariantMap now = ChatTranscriptModel::parts(message, m_pendingFeeds);
        // An id without old parts is not marked as changed: its row is new, and setKeys() brings
        // it in.
        if (old != m_parts.cend() && *old != now)
            changed.insert(message.id);
        parts.insert(message.id, now);
    }
    m_shown = m_pending;
    m_appliedFeeds = m_pendingFeeds;
    for (const QString &id : std::as_const(changed))
        m_spoken.remove(id);
    // Drops the spoken words of messages that left the chat, so the cache does not outgrow the
    // rows.
    for (auto spoken = m_spoken.begin(); spoken != m_spoken.end();) {
        if (!parts.contains(spoken.key()))
            spoken = m_spoken.erase(spoken);
        else
            ++spoken;
    }
    // Has to come before setKeys(), so that a view reading a row as it is added finds its parts.
    m_parts = std::move(parts);
    setKeys(ids);
    // The position in ids is the row number because setKeys() has just been given the same list.
    for (int row = 0; row < ids.size() && !changed.isEmpty(); ++row) {
        if (changed.contains(ids.at(row))) {
            ++m_rowUpdates;
            emit dataChanged(index(row), index(row), {PartsRole, SpokenRole});
        }
    }
    const QString lastId = ids.isEmpty() ? QString() : ids.last();
    // The streamed path has no such check, as it keeps the rows and their order and so the last
    // id.
    if (lastId != m_lastId) {
        m_lastId = lastId;
        emit lastIdChanged();
    }
    const QString lastText = m_shown.isEmpty() ? QString() : m_shown.last().content.text;
    if (lastText != lastTextBefore)
        emit lastTextChanged();
}

QVariant ChatTranscriptModel::data(const QModelIndex &index, int role) const
{
    if (role != PartsRole && role != SpeakerRole && role != SpokenRole)
        return KeyListModel::data(index, role);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &id = keys().at(index.row());
    const QVariantMap parts = m_parts.value(id);
    const bool user = parts.value(QStringLiteral("user")).toBool();
    switch (role) {
    case SpeakerRole: return user ? QStringLiteral("You") : QStringLiteral("Marl");
    case SpokenRole: {
        auto spoken = m_spoken.constFind(id);
        // Filled on first request, from a const method, which is why the cache is mutable. A
        // user's text is spoken as typed, while a reply has its Markdown removed. Whatever changes
        // a message's parts must also remove its entry here, or a reader would hear old words.
        if (spoken == m_spoken.cend()) {
            const QString text = parts.value(QStringLiteral("text")).toString();
            spoken = m_spoken.insert(id, user ? text : ChatMarkdown::plainText(text));
        }
        return *spoken;
    }
    default: return parts;
    }
}

QHash<int, QByteArray> ChatTranscriptModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyListModel::roleNames();
    names.insert(PartsRole, QByteArrayLiteral("parts"));
    names.insert(SpeakerRole, QByteArrayLiteral("speaker"));
    names.insert(SpokenRole, QByteArrayLiteral("spoken"));
    return names;
}

// Flattens a message into plain variants for QML. The apply paths compare these maps to decide
// whether a row changed, so a value that differed on each call would update the row each time.
QVariantMap ChatTranscriptModel::parts(const MarlChatMessage &message, const QHash<QString, MarlComputerTaskFeed> &feeds)
{
    const chatPage::BubbleParts parts = chatPage::bubbleParts(message, feeds);
    QVariantList tasks;
    for (const MarlComputerTaskReference &task : parts.tasks)
        tasks.append(QVariantMap{{QStringLiteral("kind"), task.kind},
                                 {QStringLiteral("taskId"), task.taskId},
                                 {QStringLiteral("provider"), task.provider},
                                 {QStringLiteral("key"), task.id()}});
    QVariantList sources;
    for (const auto &source : parts.sources)
        sources.append(QVariantMap{{QStringLiteral("url"), source.url.toString(QUrl::FullyEncoded)},
                                   {QStringLiteral("label"), source.label}});
    QVariantList attachments;
    for (const MarlChatAttachment &attachment : message.content.attachments)
        attachments.append(attachment.toVariant());
    const QList<MarlChatNoteReference> notes = message.savedNotesToOpen();
    QString chipDate;
    // first() needs a non-empty list, so the chip form must go with at least one saved note. For
    // other forms, or a note without a date, chipDate stays empty.
    if (parts.notes == chatPage::BubbleParts::Notes::chip && notes.first().date)
        chipDate = TimelineTime::relativeDay(*notes.first().date, ViewClock::current().now(), GregorianCalendar::current(),
                                             QLocale());
    const char *noteForm = parts.notes == chatPage::BubbleParts::Notes::rows ? "rows"
        : parts.notes == chatPage::BubbleParts::Notes::chip                  ? "chip"
                                                                             : "";
    return {
        {QStringLiteral("id"), message.id},
        {QStringLiteral("user"), parts.user},
        {QStringLiteral("text"), parts.text},
        {QStringLiteral("folded"), parts.folded},
        {QStringLiteral("tasks"), tasks},
        {QStringLiteral("attachments"), attachments},
        {QStringLiteral("noteChoices"), MarlChatNoteReference::toVariantList(message.content.noteChoices)},
        {QStringLiteral("notes"), MarlChatNoteReference::toVariantList(notes)},
        {QStringLiteral("chipDate"), chipDate},
        {QStringLiteral("noteForm"), QString::fromLatin1(noteForm)},
        {QStringLiteral("sources"), sources},
        {QStringLiteral("phoneNotice"), parts.phoneNotice},
        {QStringLiteral("interrupted"), parts.interrupted},
        {QStringLiteral("copy"), parts.copy},
        {QStringLiteral("streaming"), message.status == QStringLiteral("streaming")},
    };
}

} // namespace marl
