/*
 * Runs one assistant's usage-limits section from two pieces of state: whether it is expanded and
 * whether a report is held. Expanded without a report means loading, so toggle() and refresh()
 * clear the report before load() starts the run() coroutine. run() asks the connector, stores the
 * outcome and emits stateChanged, from which the derived properties are read again. Each load has
 * its own cancel source, which ties an outcome to the load that asked for it.
 */
#include "Onboarding/AgentUsageSectionModel.h"

#include "AppModel/AppModel.h"
#include "Onboarding/AssistantCardTexts.h"
#include "Runtime/CancelToken.h"

#include <QVariantMap>

namespace marl {

AgentUsageSectionModel::AgentUsageSectionModel(QObject *parent) : AgentUsageSectionModel(AppModel::instance(), parent) {}

AgentUsageSectionModel::AgentUsageSectionModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model) {}

AgentUsageSectionModel::~AgentUsageSectionModel()
{
    // A run still waiting holds a token from this source, so it finds itself cancelled when it
    // resumes and leaves the object alone.
    if (m_load)
        m_load->cancel();
}

void AgentUsageSectionModel::setProvider(const QString &raw)
{
    const auto provider = fromRaw<AssistantProvider>(raw);
    // Text that names no provider is ignored and the current one stays.
    if (!provider || *provider == m_provider)
        return;
    m_provider = *provider;
    emit providerChanged();
}

void AgentUsageSectionModel::setExecutable(const QString &path)
{
    if (path == m_executable)
        return;
    m_executable = path;
    emit providerChanged();
}

QString AgentUsageSectionModel::state() const
{
    // Closed and loading both read as empty; the loading property tells them apart.
    if (!m_expanded || !m_report)
        return {};
    switch (m_report->state) {
    case AgentUsageReport::Status::available: return QStringLiteral("available");
    case AgentUsageReport::Status::offline: return QStringLiteral("offline");
    case AgentUsageReport::Status::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

QVariantList AgentUsageSectionModel::meters() const
{
    QVariantList meters;
    // This looks at the report and not at m_expanded, so after closing, the meters remain until
    // the next opening clears them.
    if (!m_report || m_report->state != AgentUsageReport::Status::available)
        return meters;
    for (const auto &w : m_report->windows)
        meters.append(QVariantMap{
            {QStringLiteral("kind"), w.kind},
            {QStringLiteral("title"), w.title()},
            {QStringLiteral("percentText"), agentUsage::percentText(w.usedPercent)},
            {QStringLiteral("percentColor"), assistantCard::percentColor(w.usedPercent)},
            {QStringLiteral("barValue"), agentUsage::barValue(w.usedPercent)},
            {QStringLiteral("barColor"), assistantCard::barColor(w.usedPercent)},
            {QStringLiteral("resetText"), w.resetsAt ? agentUsage::resetText(*w.resetsAt) : QString()},
        });
    return meters;
}

QString AgentUsageSectionModel::message() const
{
    const QString s = state();
    // Available, loading and closed have no message; for the first, the meters are the content.
    if (s == QLatin1String("offline"))
        return assistantCard::offlineText(m_provider);
    if (s == QLatin1String("unavailable"))
        return assistantCard::unknownText(m_provider);
    return {};
}

QString AgentUsageSectionModel::toggleTitle() const
{
    return m_expanded ? QStringLiteral("Hide usage limits") : QStringLiteral("Usage limits");
}

QString AgentUsageSectionModel::refreshLabel() const
{
    return QStringLiteral("Refresh ") + displayName(m_provider) + QStringLiteral(" usage limits");
}

void AgentUsageSectionModel::toggle()
{
    m_expanded = !m_expanded;
    if (m_expanded) {
        // Dropping the old report makes loading() true at once, so every opening asks again
        // instead of showing earlier figures.
        m_report.reset();
        load();
    }
    // Closing lets a running load go on out of sight; the next opening supersedes it.
    emit stateChanged();
}

void AgentUsageSectionModel::refresh()
{
    // While open, a missing report means a load is already awaited, so a second click starts
    // nothing.
    if (!m_expanded || !m_report)
        return;
    m_report.reset();
    load();
    emit stateChanged();
}

void AgentUsageSectionModel::load()
{
    // Cancel before replacing the source: the older run keeps its own token and would otherwise
    // store its late outcome over the newer one.
    if (m_load)
        m_load->cancel();
    m_load = std::make_unique<CancelSource>();
    run(QPointer<AgentUsageSectionModel>(this), m_model, m_provider, m_executable, m_load->token());
}

// Static, with its arguments taken by value, because the section or the model may be destroyed
// while the coroutine is suspended; the copies live in its frame. It also means that a provider or
// path changed during the wait applies from the next load.
QCoro::Task<void> AgentUsageSectionModel::run(QPointer<AgentUsageSectionModel> self, QPointer<AppModel> model,
                                              AssistantProvider provider, QString executable, CancelToken token)
{
    if (!model)
        co_return;
    const Result<QByteArray> output = co_await model->connector().agentUsage(provider, executable, token);
    // Everything may have changed during the wait, so both checks come before self is used: the
    // token covers a superseded load, the pointer a destroyed section.
    if (token.isCancelled() || !self)
        co_return;
    // A failed call is passed on as no output, which outcome() turns into an unavailable report,
    // so a failure also ends the loading state.
    self->m_report = assistantCard::outcome(output ? std::optional<QByteArray>(*output) : std::nullopt);
    emit self->stateChanged();
}

} // namespace marl
