#pragma once

#include "Models/AssistantProvider.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace marl {

class AppModel;

// The assistants card: one row each for Claude Code and Codex, what they show, and each row's
// action. A row's "busy" and the message of its last failed terminal setup are the card's own,
// kept per assistant for as long as the card lives.
class AssistantToolsCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {provider, appName, bundledIn, label, detail, color, detailColor, action, busy, pulses,
    //  claude, usageExecutable, accessibleName}; empty when there is nothing to show.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The rows' providers ("claude", "codex"); changes only when a row comes or goes, so the
    // views of the rows (and their usage sections) live on while the rows' values change.
    Q_PROPERTY(QStringList providers READ providers NOTIFY providersChanged)
    // The signed-in user's id; the usage sections start afresh for another one.
    Q_PROPERTY(QString identity READ identity NOTIFY rowsChanged)

public:
    explicit AssistantToolsCardModel(QObject *parent = nullptr); // on the shared model
    AssistantToolsCardModel(AppModel *model, QObject *parent);

    QVariantList rows() const;
    QStringList providers() const { return m_providers; }
    // One row of rows(), by provider; empty when there is none.
    Q_INVOKABLE QVariantMap row(const QString &provider) const;
    QString identity() const;

    // The row's button: connects the terminal, or restarts the connection.
    Q_INVOKABLE void act(const QString &provider);

    bool retrying(AssistantProvider provider) const { return m_retrying.value(provider); }
    std::optional<QString> terminalError(AssistantProvider provider) const;

signals:
    void rowsChanged();
    void providersChanged();

private:
    static QCoro::Task<void> run(QPointer<AssistantToolsCardModel> self, AssistantProvider provider);
    void setRetrying(AssistantProvider provider, bool on);
    void updateProviders();

    QPointer<AppModel> m_model;
    QHash<AssistantProvider, bool> m_retrying;
    QHash<AssistantProvider, QString> m_terminalErrors;
    QStringList m_providers;
};

} // namespace marl
