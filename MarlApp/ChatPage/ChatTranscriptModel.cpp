#include "ChatPage/ChatTranscriptModel.h"

#include "ChatPage/ChatPageRules.h"
#include "Components/ViewClock.h"
#include "Timeline/TimelineTime.h"

#include <QLocale>

#include <QStringList>

namespace marl {

ChatTranscriptModel::ChatTranscriptModel(Clock &clock, QObject *parent) : KeyListModel(parent), m_clock(clock) {}

ChatTranscriptModel::~ChatTranscriptModel()
{
    if (m_timer)
        m_clock.cancel(m_timer);
}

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
    const bool streamed = onlyTextsGrew(messages) && feeds == m_pendingFeeds;
    m_pending = messages;
    m_pendingFeeds = feeds;
    if (!streamed) {
        flush();
        return;
    }
    if (m_timer)
        return;
    QPointer<ChatTranscriptModel> self(this);
    m_timer = m_clock.schedule(streamInterval, [self] {
        if (!self)
            return;
        self->m_timer = 0;
        self->apply();
    });
}

void ChatTranscriptModel::flush()
{
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    apply();
}

void ChatTranscriptModel::apply()
{
    const QString lastTextBefore = m_shown.isEmpty() ? QString() : m_shown.last().content.text;
    m_shown = m_pending;
    QHash<QString, QVariantMap> parts;
    QStringList ids;
    for (const MarlChatMessage &message : m_shown) {
        if (parts.contains(message.id))
            continue;
        ids.append(message.id);
        parts.insert(message.id, ChatTranscriptModel::parts(message, m_pendingFeeds));
    }
    const QHash<QString, QVariantMap> before = std::exchange(m_parts, parts);
    setKeys(ids);
    for (int row = 0; row < ids.size(); ++row) {
        const auto old = before.constFind(ids.at(row));
        if (old != before.cend() && *old != m_parts.value(ids.at(row))) {
            ++m_rowUpdates;
            emit dataChanged(index(row), index(row), {PartsRole});
        }
    }
    const QString lastId = ids.isEmpty() ? QString() : ids.last();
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
    if (role != PartsRole)
        return KeyListModel::data(index, role);
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_parts.value(keys().at(index.row()));
}

QHash<int, QByteArray> ChatTranscriptModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyListModel::roleNames();
    names.insert(PartsRole, QByteArrayLiteral("parts"));
    return names;
}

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
