#pragma once

#include "Models/AgentUsageReport.h"
#include "Models/AssistantProvider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace marl {

class AppModel;
class CancelSource;
class CancelToken;

// One assistant's usage-limits section: closed at first, loading when opened or refreshed, then
// the report's meters, the offline line or the unknown line. A newer load, or the section going
// away, cancels the running one and drops its outcome.
class AgentUsageSectionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QString executable READ executable WRITE setExecutable NOTIFY providerChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // "", "available", "offline" or "unavailable".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    // {kind, title, percentText, percentColor, barValue, barColor, resetText}.
    Q_PROPERTY(QVariantList meters READ meters NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString toggleTitle READ toggleTitle NOTIFY stateChanged)
    Q_PROPERTY(QString refreshLabel READ refreshLabel NOTIFY providerChanged)

public:
    explicit AgentUsageSectionModel(QObject *parent = nullptr); // on the shared model
    AgentUsageSectionModel(AppModel *model, QObject *parent);
    ~AgentUsageSectionModel() override;

    QString provider() const { return rawValue(m_provider); }
    void setProvider(const QString &raw);
    QString executable() const { return m_executable; }
    void setExecutable(const QString &path);
    bool expanded() const { return m_expanded; }
    bool loading() const { return m_expanded && !m_report; }
    QString state() const;
    QVariantList meters() const;
    QString message() const;
    QString toggleTitle() const;
    QString refreshLabel() const;
    const std::optional<AgentUsageReport> &report() const { return m_report; }

    Q_INVOKABLE void toggle();
    // Disabled (does nothing) while a load is awaited.
    Q_INVOKABLE void refresh();

signals:
    void providerChanged();
    void stateChanged();

private:
    void load();
    static QCoro::Task<void> run(QPointer<AgentUsageSectionModel> self, QPointer<AppModel> model,
                                 AssistantProvider provider, QString executable, CancelToken token);

    QPointer<AppModel> m_model;
    AssistantProvider m_provider = AssistantProvider::claude;
    QString m_executable;
    bool m_expanded = false;
    std::optional<AgentUsageReport> m_report;
    std::unique_ptr<CancelSource> m_load;
};

} // namespace marl
