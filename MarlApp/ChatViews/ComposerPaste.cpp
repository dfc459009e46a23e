/*
 * Decides whether a clipboard item is pasted as text by narrowing it through the overloads: a
 * pasteboard gives its mime data, the mime data gives its plain text unless it holds a local file,
 * and the text is judged by its white space and URL scheme.
 */
#include "ChatViews/ComposerPaste.h"

#include "ChatViews/ChatPasteboard.h"
#include "Runtime/Text.h"

#include <QMimeData>
#include <QQmlEngine>
#include <QUrl>

namespace marl {

bool ComposerPaste::prefersText(const QMimeData *data)
{
    if (!data)
        return prefersText(std::optional<QString>());
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); }))
            return false;
    }
    return prefersText(data->hasText() ? std::optional(data->text()) : std::nullopt);
}

bool ComposerPaste::prefersText(const std::optional<QString> &text)
{
    const QString trimmed = text::trimmed(text.value_or(QString()));
    if (trimmed.isEmpty())
        return false;
    for (const char32_t c : trimmed.toUcs4()) {
        if (text::isWhitespace(c))
            return true;
    }
    const QUrl url(trimmed, QUrl::TolerantMode);
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    return scheme != QLatin1String("http") && scheme != QLatin1String("https");
}

bool ComposerPaste::prefersText(ChatPasteboard *pasteboard) const
{
    return prefersText(pasteboard ? pasteboard->mimeData() : nullptr);
}

ChatPasteboard *ComposerPaste::clipboard() const
{
    ChatPasteboard *board = ChatPasteboard::clipboard();
    // The explicit ownership lets the QML engine's garbage collector delete the board.
    QQmlEngine::setObjectOwnership(board, QQmlEngine::JavaScriptOwnership);
    return board;
}

} // namespace marl
