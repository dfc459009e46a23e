/*
 * Keeps one preview card in step with the chat store's state for one note. Setting the chat or the
 * note, or finishing QML construction, leads to startLoad, which asks the store once and keeps the
 * id in m_loadingId; abandonLoad later gives that id back. The store reports through
 * notePreviewsChanged, and refresh then copies its state into m_shown and m_details. The card's
 * getters read those copies, so a new state reaches the view once refresh has emitted changed.
 */
#include "ChatViews/ChatNotePreviewModel.h"

#include "Chat/MarlChatStore.h"
#include "ChatViews/ChatNoteTexts.h"
#include "Components/ViewClock.h"

namespace marl {

namespace {

QString kindName(MarlSavedNote::Line::Kind kind)
{
    switch (kind) {
    case MarlSavedNote::Line::Kind::heading: return QStringLiteral("heading");
    case MarlSavedNote::Line::Kind::open: return QStringLiteral("open");
    case MarlSavedNote::Line::Kind::done: return QStringLiteral("done");
    case MarlSavedNote::Line::Kind::text: break;
    }
    // Reached by text and by a value the switch does not list, so a new kind shows as plain text.
    return QStringLiteral("text");
}

} // namespace

ChatNotePreviewModel::ChatNotePreviewModel(QObject *parent) : QObject(parent) {}

ChatNotePreviewModel::~ChatNotePreviewModel()
{
    abandonLoad();
}

void ChatNotePreviewModel::setChat(MarlChatStore *chat)
{
    if (chat == m_chat)
        return;
    // Must run while m_chat is still the old store: it is the one that was asked for the read.
    abandonLoad();
    // An old store that lives on would otherwise keep triggering refresh here.
    QObject::disconnect(m_storeConnection);
    m_chat = chat;
    if (m_chat)
        m_storeConnection = connect(m_chat, &MarlChatStore::notePreviewsChanged, this, &ChatNotePreviewModel::refresh);
    emit chatChanged();
    startLoad();
    refresh();
}

void ChatNotePreviewModel::setNote(const QVariantMap &note)
{
    const std::optional<MarlChatNoteReference> reference = MarlChatNoteReference::fromVariant(note);
    m_noteValue = note;
    // Compared before m_note is overwritten. A map that gives no reference never counts as the
    // same id, and the load is then abandoned with no new one started.
    const bool sameId = reference && m_note && reference->id == m_note->id;
    m_note = reference;
    emit noteChanged();
    // The read is keyed by the note's id: another id abandons the running one and starts anew.
    if (!sameId) {
        // Works from m_loadingId, not m_note, so it still gives back the old id although m_note
        // already holds the new one.
        abandonLoad();
        startLoad();
    }
    refresh();
}

void ChatNotePreviewModel::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    emit linkColorChanged();
    // The colour is written into the HTML of lines(), so the rows have to be read again too.
    emit changed();
}

void ChatNotePreviewModel::componentComplete()
{
    // QML sets the properties one by one before this call. Until the flag is set startLoad does
    // nothing, so no read starts from half-set properties.
    m_complete = true;
    startLoad();
    refresh();
}

void ChatNotePreviewModel::startLoad()
{
    // A set m_loadingId means the store was already asked. The store's answer does not clear it,
    // only abandonLoad does, so later calls for the same note ask nothing.
    if (!m_complete || !m_chat || !m_note || m_loadingId)
        return;
    m_loadingId = m_note->id;
    m_chat->loadNotePreview(m_note->id);
}

void ChatNotePreviewModel::abandonLoad()
{
    if (m_loadingId && m_chat)
        m_chat->abandonNotePreview(*m_loadingId);
    m_loadingId.reset();
}

void ChatNotePreviewModel::retry()
{
    if (m_chat && m_note)
        m_chat->previewNote(m_note->id);
}

MarlNotePreview ChatNotePreviewModel::preview() const
{
    if (!m_chat || !m_note)
        return MarlNotePreview::loadingState();
    return m_chat->notePreviews().value(m_note->id, MarlNotePreview::loadingState());
}

void ChatNotePreviewModel::refresh()
{
    const MarlNotePreview shown = preview();
    const QString details = m_note ? ChatNoteTexts::previewDetails(*m_note, shown, ViewClock::current().now()) : QString();
    // The details name a relative day, so they can change with the clock while the store's state
    // stays equal.
    if (shown == m_shown && details == m_details)
        return;
    m_shown = shown;
    m_details = details;
    emit changed();
}

QString ChatNotePreviewModel::stateName() const
{
    return rawValue(m_shown.state);
}

QString ChatNotePreviewModel::title() const
{
    return m_note ? ChatNoteTexts::previewTitle(*m_note, m_shown) : QString();
}

QString ChatNotePreviewModel::notice() const
{
    switch (m_shown.state) {
    case MarlNotePreview::State::unavailable: return ChatNoteTexts::unavailable;
    case MarlNotePreview::State::failed: return ChatNoteTexts::failed;
    case MarlNotePreview::State::stale: return ChatNoteTexts::stale;
    case MarlNotePreview::State::loaded:
    case MarlNotePreview::State::loading: break;
    }
    return {};
}

bool ChatNotePreviewModel::canRetry() const
{
    return m_shown.state == MarlNotePreview::State::failed || m_shown.state == MarlNotePreview::State::stale;
}

QString ChatNotePreviewModel::retryName() const
{
    // The failed card names the note: it shows nothing else of it.
    if (m_shown.state == MarlNotePreview::State::failed && m_note)
        return ChatNoteTexts::tryAgain + QStringLiteral(": ") + m_note->title;
    return ChatNoteTexts::tryAgain;
}

QVariantList ChatNotePreviewModel::lines() const
{
    QVariantList out;
    if (!m_shown.showsNote() || !m_shown.note)
        return out;
    // HexRgb drops the alpha: half-transparent red gives "#ff0000". An unset colour gives an empty
    // string.
    const QString linkColor = m_linkColor.isValid() ? m_linkColor.name(QColor::HexRgb) : QString();
    // Line spacing is a block property in Qt's rich text: each line's text sits in one block.
    static const QString spaced = QStringLiteral("<div style=\"-qt-line-height-type: line-distance; line-height: 3px\">%1</div>");
    // The text goes in with a single arg call, so a "%1" typed in a note is kept as it stands.
    for (const MarlSavedNote::Line &line : m_shown.note->lines)
        out.append(QVariantMap{{QStringLiteral("kind"), kindName(line.kind)},
                               {QStringLiteral("text"), spaced.arg(ChatNoteTexts::lineText(line.text, linkColor))}});
    return out;
}

} // namespace marl
