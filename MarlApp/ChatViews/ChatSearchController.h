#pragma once

#include "Chat/MarlChatThread.h"
#include "Runtime/CancelToken.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marl {

class AppModel;
class Clock;
class MarlChatStore;

// The chat search palette's state and rules: recent chats while the query is empty, a search of
// all chats through the chat store once it has 3 to 100 Unicode scalars, further pages on request,
// the highlight over the rows and the two quick actions, and what Return or a click opens.
//
// Three guards let the newest search win: the search started by a query change is cancelled by
// the next change; a reply is applied only while the trimmed query is still the one it was made
// for; and only while `requestID` is still the one its search made. A search waits 0.25 s on the
// views' clock before it asks the store, so a pause in typing makes one request.
//
// Entries: the result rows 0 … N−1, "New chat" N and "Settings" N+1.
class ChatSearchController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool queryEmpty READ queryEmpty NOTIFY queryChanged)
    Q_PROPERTY(bool validQuery READ validQuery NOTIFY queryChanged)
    // {id, title, excerpt (search results only, may be empty), recent (query empty)}, in order.
    Q_PROPERTY(QVariantList results READ resultValues NOTIFY resultsChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY cursorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(int resultHeight READ resultHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY queryChanged)
    // The message under the rows ("" for none), and whether "Try again" goes with it.
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY layoutChanged)
    Q_PROPERTY(bool showsTryAgain READ showsTryAgain NOTIFY layoutChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY sendingChanged)

public:
    // On the application's model and the views' clock.
    explicit ChatSearchController(QObject *parent = nullptr);
    ChatSearchController(AppModel &model, Clock &clock, QObject *parent = nullptr);
    ~ChatSearchController() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString trimmedQuery() const;
    bool queryEmpty() const { return trimmedQuery().isEmpty(); }
    bool validQuery() const;
    // Unicode scalars of the trimmed query.
    qsizetype queryLength() const;

    const QList<MarlChatThread> &results() const { return m_results; }
    QVariantList resultValues() const;
    int resultCount() const { return int(m_results.size()); }
    const std::optional<QString> &cursor() const { return m_cursor; }
    bool hasMore() const { return m_cursor.has_value(); }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    int selected() const { return m_selected; }
    const QUuid &requestID() const { return m_requestID; }
    bool sending() const;

    int resultHeight() const;
    QString sectionTitle() const;
    QString stateMessage() const;
    bool showsTryAgain() const;
    QString footerText() const;

    // The palette was shown: the search of the (empty) query starts at once.
    Q_INVOKABLE void open();
    // "Try again" and "Show more results": searches of their own, which the next query change
    // does not cancel.
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void showMore();
    Q_INVOKABLE void move(int step);
    Q_INVOKABLE void activate(int index);
    // Esc, the backdrop, the "esc" button.
    Q_INVOKABLE void close();

    static inline const QString couldNotLoad = QStringLiteral("Chats could not load. Try again.");
    static inline const QString tooShort = QStringLiteral("Enter at least 3 characters to search all chats.");
    static inline const QString tooLong = QStringLiteral("Use 100 characters or fewer.");
    static inline const QString noChats = QStringLiteral("No chats yet.");
    static inline const QString noneFound = QStringLiteral("No chats found. Try different words.");

signals:
    void queryChanged();
    void resultsChanged();
    void cursorChanged();
    void loadingChanged();
    void errorChanged();
    void selectedChanged();
    void layoutChanged();
    void sendingChanged();

private:
    void startKeyedSearch();
    MarlChatStore *store() const;
    void setResults(QList<MarlChatThread> results);
    void setCursor(std::optional<QString> cursor);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setSelected(int selected);
    static QCoro::Task<void> search(QPointer<ChatSearchController> self, bool more, CancelToken token);

    QPointer<AppModel> m_model;
    Clock *m_clock = nullptr;
    QString m_query;
    QList<MarlChatThread> m_results;
    std::optional<QString> m_cursor;
    bool m_loading = false;
    std::optional<QString> m_error;
    int m_selected = 0;
    QUuid m_requestID = QUuid::createUuid();
    std::shared_ptr<CancelSource> m_keyed;
};

} // namespace marl
