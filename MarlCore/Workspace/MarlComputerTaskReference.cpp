/*
 * Reads the task reference of a chat message and turns its provider into a name for display.
 * Decoding tests the types first and the contents second, and answers each failure with the same
 * message. A provider that passes holds no colon, so the key built by id() splits clearly at its
 * first colon.
 */
#include "Workspace/MarlComputerTaskReference.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace marl {

bool isUuidText(const QString &text)
{
    // The pattern is anchored, so a UUID inside a longer text, in braces or without hyphens does
    // not match.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return uuid.match(text).hasMatch();
}

Result<MarlComputerTaskReference> MarlComputerTaskReference::decode(const QJsonValue &json)
{
    // One to 48 characters, the first a letter.
    static const QRegularExpression providerPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_-]{0,47}")));
    if (!json.isObject())
        return failUser(invalid);
    const QJsonObject object = json.toObject();
    const QJsonValue kind = object.value(QLatin1String("kind"));
    const QJsonValue taskId = object.value(QLatin1String("taskId"));
    const QJsonValue provider = object.value(QLatin1String("provider"));
    // toString() would turn a number or a missing key into an empty string, so the types are
    // tested first.
    if (!kind.isString() || !taskId.isString() || !provider.isString())
        return failUser(invalid);
    MarlComputerTaskReference reference{kind.toString(), taskId.toString(), provider.toString()};
    if (reference.kind != QLatin1String("computer_task") || !isUuidText(reference.taskId)
        || !providerPattern.match(reference.provider).hasMatch())
        return failUser(invalid);
    return reference;
}

QString MarlComputerTaskReference::name() const
{
    if (provider == QLatin1String("codex"))
        return QStringLiteral("Codex");
    if (provider == QLatin1String("claude"))
        return QStringLiteral("Claude");
    // Two provider ids share this name, so a display name cannot serve as a key.
    if (provider == QLatin1String("grok") || provider == QLatin1String("revudad"))
        return QStringLiteral("Revudad");
    QString spaced = provider;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
    // Each word: first letter upper case, the rest lower case; the blanks stay as they are.
    QString out;
    // True at the start and after each blank: "my_tool-KIT" becomes "my tool KIT" above and leaves
    // the loop as "My Tool Kit".
    bool wordStart = true;
    for (const QChar c : spaced) {
        if (c.isSpace()) {
            out += c;
            wordStart = true;
            continue;
        }
        out += wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return out;
}

} // namespace marl
