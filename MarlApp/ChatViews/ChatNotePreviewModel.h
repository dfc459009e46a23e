#pragma once

#include "Chat/MarlChatNoteReference.h"
#include "Chat/MarlChatStore.h"
#include "Chat/MarlNotePreview.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The saved-note preview of one reference: it asks the chat store for the note's current copy
// while it exists (and abandons the read when it goes away or the note changes), and gives the
// card what the store's preview state shows: the title, the details line, the notice of a state
// and the note's lines as rich text.
class ChatNotePreviewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(marl::MarlChatStore *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(QVariantMap note READ note WRITE setNote NOTIFY noteChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    // "loading", "loaded", "stale", "unavailable" or "failed"; "loading" without an entry.
    Q_PROPERTY(QString state READ stateName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString details READ details NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(QString retryName READ retryName NOTIFY changed)
    // {kind: "text"|"heading"|"open"|"done", text: rich text}, in order.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)

public:
    explicit ChatNotePreviewModel(QObject *parent = nullptr);
    ~ChatNotePreviewModel() override;

    MarlChatStore *chat() const { return m_chat; }
    void setChat(MarlChatStore *chat);
    QVariantMap note() const { return m_noteValue; }
    void setNote(const QVariantMap &note);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);

    QString stateName() const;
    QString title() const;
    QString details() const { return m_details; }
    QString notice() const;
    bool canRetry() const;
    QString retryName() const;
    QVariantList lines() const;

    // The store's state of the note; loading while it has none.
    MarlNotePreview preview() const;
    const std::optional<MarlChatNoteReference> &reference() const { return m_note; }

    // Starts a read of the note that is not tied to this preview ("Try again").
    Q_INVOKABLE void retry();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void chatChanged();
    void noteChanged();
    void linkColorChanged();
    void changed();

private:
    void startLoad();
    void abandonLoad();
    void refresh();

    QPointer<MarlChatStore> m_chat;
    QVariantMap m_noteValue;
    std::optional<MarlChatNoteReference> m_note;
    QColor m_linkColor;
    std::optional<QString> m_loadingId; // the id this preview asked the store to read
    MarlNotePreview m_shown;
    QString m_details;
    bool m_complete = false;
    QMetaObject::Connection m_storeConnection;
};

} // namespace marl
