#pragma once

#include "Models/MacSession.h"
#include "Runtime/CancelToken.h"
#include "Runtime/Result.h"
#include "Sessions/CodingChangesReview.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace marl {

class AppModel;

// The coding-changes sheet of one session: its turns, the diff of the chosen turn, and putting the
// working files back to their state before the latest turn. One load runs at a time; a load asked
// for while one runs is dropped. The session comes from the model's snapshot by conversation key,
// or from the host.
class CodingChangesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString conversationKey READ conversationKey WRITE setConversationKey NOTIFY sessionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sessionChanged)
    Q_PROPERTY(bool hasReview READ hasReview NOTIFY changed)
    Q_PROPERTY(bool noTurns READ noTurns NOTIFY changed)
    Q_PROPERTY(QStringList turnLabels READ turnLabels NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QString notReadyText READ notReadyText NOTIFY changed)
    Q_PROPERTY(bool showsDiff READ showsDiff NOTIFY changed)
    Q_PROPERTY(QString diff READ diff NOTIFY changed)
    Q_PROPERTY(bool recoveredNote READ recoveredNote NOTIFY changed)
    Q_PROPERTY(bool truncatedNote READ truncatedNote NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool canRestore READ canRestore NOTIFY changed)
    Q_PROPERTY(bool confirm READ confirm NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds readLimit{35'000};
    static constexpr std::chrono::milliseconds restoreLimit{130'000};

    explicit CodingChangesModel(QObject *parent = nullptr);
    CodingChangesModel(AppModel *model, QObject *parent);
    ~CodingChangesModel() override;

    QString conversationKey() const { return m_key; }
    void setConversationKey(const QString &key);
    // For hosts that hold the session themselves.
    void setSession(const MacSession &session);
    const std::optional<MacSession> &session() const { return m_session; }
    QString title() const { return m_session ? m_session->displayTitle() : QString(); }

    // The view state.
    const std::optional<CodingChangesReview> &review() const { return m_review; }
    const std::optional<QString> &selected() const { return m_selected; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool confirm() const { return m_confirm; }

    bool hasReview() const { return m_review.has_value(); }
    bool noTurns() const { return m_review && m_review->turns.isEmpty(); }
    QStringList turnLabels() const;
    int selectedIndex() const;
    // Empty unless the selected turn is not ready.
    QString notReadyText() const;
    bool showsDiff() const;
    QString diff() const { return m_review ? m_review->diff.value_or(QString()) : QString(); }
    bool recoveredNote() const;
    bool truncatedNote() const { return showsDiff() && m_review->truncated.value_or(false); }
    QString errorText() const { return m_error.value_or(QString()); }
    bool canRestore() const { return m_review && m_review->canRestore(m_selected); }

    // Loads the changes, restoring the files first when asked (and a turn is selected). Finishes
    // at once when a load is running. The task ends when the load has.
    QCoro::Task<void> load(bool restore, CancelToken token = {});

    // The sheet's own load when it opens; close() cancels it, and its results are not applied.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void refresh();
    // The picker: a change to another turn starts a load unless one is running.
    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void askToRestore();
    Q_INVOKABLE void cancelRestore();
    Q_INVOKABLE void confirmRestore();

signals:
    void sessionChanged();
    void changed();

private:
    static QCoro::Task<void> run(QPointer<CodingChangesModel> self, QPointer<AppModel> model, MacSession session,
                                 std::optional<QString> restoring, CancelToken token);
    static QCoro::Task<Result<QByteArray>> request(QPointer<AppModel> model, QString method, QStringList segments,
                                                   QMap<QString, QString> query, std::optional<QJsonObject> body,
                                                   std::chrono::milliseconds timeout);
    static QStringList segments(const MacSession &session);
    static void recordRestore(AppModel *model, const QUuid &context, bool completed);
    const CodingChangesReview::Turn *selectedTurn() const;
    void resolve();
    void setSelected(std::optional<QString> selected);
    void finish(std::optional<CodingChangesReview> review, std::optional<QString> error);

    QPointer<AppModel> m_model;
    QString m_key;
    std::optional<MacSession> m_session;
    std::optional<CodingChangesReview> m_review;
    std::optional<QString> m_selected;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_confirm = false;
    // The sheet's own load, cancelled when it closes.
    CancelSource m_opening;
    quint64 m_generation = 0;
    quint64 m_openingGeneration = 0;
};

} // namespace marl
