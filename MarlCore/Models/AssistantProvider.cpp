#include "Models/AssistantProvider.h"

namespace marl {

QString rawValue(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::claude: return QStringLiteral("claude");
    case AssistantProvider::codex: return QStringLiteral("codex");
    case AssistantProvider::grok: return QStringLiteral("grok");
    }
    return {};
}

template<>
std::optional<AssistantProvider> fromRaw<AssistantProvider>(const QString &raw)
{
    if (raw == u"claude")
        return AssistantProvider::claude;
    if (raw == u"codex")
        return AssistantProvider::codex;
    if (raw == u"grok")
        return AssistantProvider::grok;
    return std::nullopt;
}

QString displayName(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::claude: return QStringLiteral("Claude Code");
    case AssistantProvider::codex: return QStringLiteral("Codex");
    case AssistantProvider::grok: return QStringLiteral("Revudad");
    }
    return {};
}

std::optional<AssistantProvider> assistantProviderFromConnectLink(const QUrl &link)
{
    if (!link.isValid() || link.isRelative())
        return std::nullopt;
    if (link.scheme().toLower() != u"marl")
        return std::nullopt;
    const QString host = link.host();
    if (host.isEmpty() || host.toLower() != u"connect")
        return std::nullopt;
    const QString path = link.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != u"/")
        return std::nullopt;
    if (!link.hasQuery())
        return std::nullopt;

    // The first "target" item decides, later ones are ignored.
    std::optional<QString> target;
    const QString query = link.query(QUrl::FullyEncoded);
    for (const QString &piece : query.split(u'&')) {
        const qsizetype eq = piece.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding((eq < 0 ? piece : piece.left(eq)).toUtf8());
        if (name != u"target")
            continue;
        if (eq < 0)
            return std::nullopt; // an item without a value
        target = QUrl::fromPercentEncoding(piece.mid(eq + 1).toUtf8());
        break;
    }
    if (!target)
        return std::nullopt;
    const auto provider = fromRaw<AssistantProvider>(*target);
    if (provider == AssistantProvider::claude || provider == AssistantProvider::codex)
        return provider;
    return std::nullopt;
}

} // namespace marl
