/*
 * Builds the card's rows afresh from the app model on each read and runs the action behind a row's
 * button. The model's signals are passed on as rowsChanged, which also sets off a comparison of
 * the provider list, so providersChanged follows only when that list differs. A press sets a busy
 * flag for the provider, then a coroutine writes the terminal setup or restarts the connection and
 * clears the flag at the end. The flags and stored error texts are the only row state kept here,
 * and they flow into the next rows().
 */
#include "Onboarding/AssistantToolsCardModel.h"

#include "AppModel/AppModel.h"
#include "Onboarding/AssistantCardTexts.h"


namespace marl {

AssistantToolsCardModel::AssistantToolsCardModel(QObject *parent) : AssistantToolsCardModel(AppModel::instance(), parent)
{
}

AssistantToolsCardModel::AssistantToolsCardModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    connect(model, &AppModel::assistantsChanged, this, &AssistantToolsCardModel::rowsChanged);
    connect(model, &AppModel::setupChanged, this, &AssistantToolsCardModel::rowsChanged);
    connect(model, &AppModel::userIdChanged, this, &AssistantToolsCardModel::rowsChanged);
    // Hung on the card's own signal, so changes of flags and errors pass through it as well. It
    // cannot loop, because updateProviders() emits only providersChanged.
    connect(this, &AssistantToolsCardModel::rowsChanged, this, &AssistantToolsCardModel::updateProviders);
    // The connections report later changes only, so the first list is read here.
    updateProviders();
}

void AssistantToolsCardModel::updateProviders()
{
    QStringList providers;
    for (const QVariant &row : rows())
        providers.append(row.toMap().value(QStringLiteral("provider")).toString());
    // The comparison includes order: the same providers in another order count as a change.
    if (providers == m_providers)
        return;
    m_providers = providers;
    emit providersChanged();
}

QVariantMap AssistantToolsCardModel::row(const QString &provider) const
{
    for (const QVariant &row : rows()) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("provider")).toString() == provider)
            return map;
    }
    return {};
}

std::optional<QString> AssistantToolsCardModel::terminalError(AssistantProvider provider) const
{
    const auto it = m_terminalErrors.constFind(provider);
    return it == m_terminalErrors.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QString AssistantToolsCardModel::identity() const
{
    return m_model ? m_model->userId() : QString();
}

QVariantList AssistantToolsCardModel::rows() const
{
    QVariantList rows;
    if (!m_model)
        return rows;
    const AppModel &model = *m_model;
    for (const AssistantToolsStatus &tool : model.assistantTools()) {
        // Without a row here, this provider is also absent from providers(), and row() finds
        // nothing for it.
        if (tool.provider == AssistantProvider::grok)
            continue;
        assistantCard::RowInput input;
        input.provider = tool.provider;
        input.state = tool.state;
        input.conn = model.assistantConnection(tool.provider);
        input.needsTerminalSetup = assistantCard::needsTerminalSetup(tool.provider, model.installs(), model.local());
        input.terminalError = terminalError(tool.provider);
        const auto install = model.installs().find(tool.provider);
        const bool hasInstall = install != model.installs().end();
        const QString label = assistantCard::label(input);
        // An empty action means there is no button, so busy below stays false for that row. A row
        // with an action is busy during any running setup, even when its own flag is off.
        const QString action = assistantCard::action(input);
        rows.append(QVariantMap{
            {QStringLiteral("provider"), rawValue(tool.provider)},
            {QStringLiteral("appName"), tool.appName()},
            {QStringLiteral("bundledIn"), hasInstall ? install->second.bundledIn.value_or(QString()) : QString()},
            {QStringLiteral("label"), label},
            {QStringLiteral("detail"), assistantCard::detail(input)},
            {QStringLiteral("color"), assistantCard::color(input)},
            {QStringLiteral("detailColor"), assistantCard::detailColor(input)},
            {QStringLiteral("action"), action},
            {QStringLiteral("busy"), !action.isEmpty() && (retrying(tool.provider) || model.setup().running)},
            {QStringLiteral("pulses"), assistantCard::pulses(input)},
            {QStringLiteral("claude"), tool.provider == AssistantProvider::claude},
            {QStringLiteral("usageExecutable"),
             hasInstall ? install->second.executable.value_or(QString()) : QString()},
            {QStringLiteral("accessibleName"), tool.appName() + QStringLiteral(", ") + label},
        });
    }
    return rows;
}

void AssistantToolsCardModel::act(const QString &provider)
{
    const auto which = fromRaw<AssistantProvider>(provider);
    // An unknown provider string is ignored, and so is a second press while the first is still at
    // work.
    if (!which || !m_model || retrying(*which))
        return;
    // The flag goes up before run(), which executes up to its first suspension inside this call
    // and may clear the flag again there.
    setRetrying(*which, true);
    run(QPointer<AssistantToolsCardModel>(this), *which);
}

void AssistantToolsCardModel::setRetrying(AssistantProvider provider, bool on)
{
    // A provider without an entry reads as false, so switching off an absent flag emits nothing.
    if (m_retrying.value(provider) == on)
        return;
    m_retrying[provider] = on;
    emit rowsChanged();
}

QCoro::Task<void> AssistantToolsCardModel::run(QPointer<AssistantToolsCardModel> self, AssistantProvider provider)
{
    QPointer<AppModel> model = self->m_model;
    // The choice is made from the state at the time of the press, not from the button's text.
    if (assistantCard::needsTerminalSetup(provider, model->installs(), model->local())) {
        const Result<> configured = co_await model->connector().configureTerminal();
        // The card or the model may have been destroyed during the wait, so both are checked
        // before use.
        if (!self || !model)
            co_return;
        if (configured) {
            self->m_terminalErrors.remove(provider);
            // The button goes with the work done: the notice says it worked.
            model->showNotice(QStringLiteral("success"), QStringLiteral("New Claude terminal sessions now connect to this Marl app."));
            // The flag is still up, so without this signal the removed error would stay on screen
            // until the refresh ends.
            emit self->rowsChanged();
            co_await model->refresh();
            if (self)
                self->setRetrying(provider, false);
        } else {
            // The error is stored first, so the rowsChanged from setRetrying() shows the message
            // and the freed button together.
            self->m_terminalErrors[provider] = configured.error().message();
            self->setRetrying(provider, false);
        }
        co_return;
    }
    // In preview mode or during a running setup nothing is restarted, and the flag is simply
    // cleared.
    if (!model->previewMode() && !model->setup().running)
        co_await model->restartConnection();
    if (self)
        self->setRetrying(provider, false);
}

} // namespace marl
