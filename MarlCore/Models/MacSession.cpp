#include "Models/MacSession.h"

#include "Models/Paths.h"
#include "Runtime/Text.h"

#include <QRegularExpression>

namespace marl {

MacSession::MacSession(QString id, QString deviceId, AssistantProvider provider, QString title, QString cwd,
                       MacSessionState state, bool connected, std::optional<QString> model,
                       std::optional<QString> workspaceCwd, bool gitProject, bool workspaceNeedsTrust,
                       bool canViewWorkspaceHistory)
    : m_id(std::move(id))
    , m_deviceId(std::move(deviceId))
    , m_provider(provider)
    , m_title(std::move(title))
    , m_cwd(std::move(cwd))
    , m_workspaceCwd(std::move(workspaceCwd))
    , m_gitProject(gitProject)
    , m_workspaceNeedsTrust(workspaceNeedsTrust)
    , m_canViewWorkspaceHistory(canViewWorkspaceHistory)
    , m_state(provider == AssistantProvider::claude && connected && state == MacSessionState::setup
                  ? MacSessionState::viewOnly
                  : state)
    , m_connected(connected)
    , m_model(std::move(model))
{
}

QString MacSession::conversationKey() const
{
    return m_deviceId + u'/' + rawValue(m_provider) + u'/' + m_id;
}

bool MacSession::selectable() const
{
    return m_connected && (m_state == MacSessionState::ready || m_state == MacSessionState::busy);
}

QString MacSession::displayTitle() const
{
    const QString visible = visibleTitle(m_title);
    if (!visible.isEmpty())
        return text::boundedForDisplay(visible);
    return displayName(m_provider) + QStringLiteral(" session");
}

namespace {

// The assistant's own wrapper elements, tried in this order.
constexpr const char16_t *wrapperNames[] = {
    u"local-command-caveat", u"local-command-stdout", u"command-name", u"command-message",
    u"command-args", u"system-reminder", u"user-prompt-submit-hook", u"session-start-hook",
    u"task-notification", u"bash-input", u"bash-stdout", u"bash-stderr",
};

// Index of the first character that is not whitespace, from `from`.
qsizetype skipWhitespace(const QString &text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size()) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        if (!text::isWhitespace(c))
            break;
        i += width;
    }
    return i;
}

// The wrapper element that opens `text` at `from`, or none.
std::optional<QStringView> openingWrapper(const QString &text, qsizetype from)
{
    for (const char16_t *name : wrapperNames) {
        const QStringView n(name);
        const qsizetype end = from + 1 + n.size();
        if (end > text.size())
            continue;
        if (QStringView(text).mid(from + 1, n.size()).compare(n, Qt::CaseInsensitive) != 0)
            continue;
        if (end == text.size())
            return n;
        const QChar next = text.at(end);
        char32_t c = next.unicode();
        if (next.isHighSurrogate() && end + 1 < text.size())
            c = QChar::surrogateToUcs4(next, text.at(end + 1));
        if (next == u'>' || text::isWhitespace(c))
            return n;
    }
    return std::nullopt;
}

QString collapseWhitespace(const QString &text)
{
    return text::splitWhitespace(text).join(u' ');
}

const QRegularExpression &pasteMarker()
{
    static const QRegularExpression re(QStringLiteral(R"(<pasted_content\b[^>]*\bid=)"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &pasteBlock()
{
    static const QRegularExpression re(
        QStringLiteral(R"(<pasted_content\b[^>]*\bid=[^>]*>[\s\S]*?</pasted_content\b[^>]*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &unclosedPaste()
{
    static const QRegularExpression re(QStringLiteral(R"(<pasted_content\b[^>]*\bid=[^>]*>[\s\S]*$)"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &pasteTag()
{
    static const QRegularExpression re(QStringLiteral(R"(</?pasted_content\b[^>]*>)"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

QString MacSession::visibleTitle(const QString &title)
{
    const QString trimmed = text::trimmed(title);
    qsizetype start = 0;
    while (start < trimmed.size() && trimmed.at(start) == u'<') {
        const auto name = openingWrapper(trimmed, start);
        if (!name)
            break;
        const QString closing = QStringLiteral("</") + name->toString() + u'>';
        const qsizetype found = trimmed.indexOf(closing, start, Qt::CaseInsensitive);
        if (found < 0)
            return {};
        start = skipWhitespace(trimmed, found + closing.size());
    }
    return withoutPastes(trimmed.mid(start));
}

QString MacSession::withoutPastes(const QString &text)
{
    if (!text.contains(pasteMarker()))
        return text;
    QString stripped = text;
    stripped.replace(pasteBlock(), QStringLiteral(" "));
    stripped.replace(unclosedPaste(), QStringLiteral(" "));
    const QString collapsed = collapseWhitespace(stripped);
    if (!collapsed.isEmpty())
        return collapsed;
    QString tagsOnly = text;
    tagsOnly.replace(pasteTag(), QStringLiteral(" "));
    return collapseWhitespace(tagsOnly);
}

QString MacSession::changeBlockedMessage(const std::optional<MacSession> &blocker)
{
    if (!blocker)
        return QStringLiteral("Marl is busy. Try again when the current operation finishes.");
    const QString folder = paths::lastComponent(blocker->cwd());
    QString sentence = displayName(blocker->provider()) + QStringLiteral(" is working");
    if (!folder.isEmpty() && folder != u"/")
        sentence += QStringLiteral(" in ") + folder;
    return sentence + QStringLiteral(". Wait for that task to finish, then try again.");
}

} // namespace marl
