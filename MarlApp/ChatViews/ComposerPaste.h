#pragma once

#include "ChatViews/ChatPasteboard.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QMimeData;

namespace marl {

// Whether a paste into the composer is text, or is first offered to the host as attachments:
// files, images without text, blank text and a lone web address go to the host first; any other
// text is pasted as text at once.
class ComposerPaste : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // False when the item holds local files; else the rule on its plain text.
    static bool prefersText(const QMimeData *data);
    // True for text that holds white space inside, or one word that is not an http(s) address.
    static bool prefersText(const std::optional<QString> &text);

    Q_INVOKABLE bool prefersText(marl::ChatPasteboard *pasteboard) const;
    // The system clipboard as it is now; owned by the script that asked.
    Q_INVOKABLE marl::ChatPasteboard *clipboard() const;
};

} // namespace marl
