#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace marl {

// Short texts from coding assistants with inline Markdown (strong, emphasis, code, strikethrough,
// links) as rich text for a Text item; block syntax stays literal and line breaks are kept.
// Only http, https and mailto links and "marl://connect" links become links; any other target
// shows as its plain text. Everything else is escaped, so no markup from the text gets through.
class InlineMarkdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Which link targets stay links; the others show as their plain text.
    using LinkRule = bool (*)(const QUrl &url);

    // Links are drawn in `linkColor` (a colour name) when one is given. Without a rule, links
    // that isActivatable() accepts stay.
    static QString toHtml(const QString &text, const QString &linkColor = {}, LinkRule linkRule = nullptr);
    static bool isActivatable(const QUrl &url);
    // Only web addresses: http or https, with a host and without a user name or password.
    static bool isWebLink(const QUrl &url);
    // Text made safe for Qt's rich text: markup characters escaped, line breaks as <br>.
    static void appendEscaped(QString &out, QStringView text);
    static bool isConnectLink(const QUrl &url);
    // The address as it is handed to the desktop: a mailto address keeps only its "to", "cc",
    // "subject" and "body" fields (a mail program may read others as files to attach); any other
    // address is unchanged.
    static QUrl openable(const QUrl &url);

    Q_INVOKABLE QString markdown(const QString &text) const { return toHtml(text); }
    Q_INVOKABLE QString markdownWithLinkColor(const QString &text, const QColor &linkColor) const
    {
        return toHtml(text, linkColor.name(QColor::HexRgb));
    }
    Q_INVOKABLE bool activatable(const QString &link) const { return isActivatable(QUrl(link)); }
};

} // namespace marl
