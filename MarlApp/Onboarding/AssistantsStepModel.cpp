/*
 * Turns the model's record of installed assistants into the page's rows, computed on each read
 * with nothing cached. The static helpers decide name, text and readiness from one optional
 * install, so they need no model. A new check goes to the model, whose installsChanged comes back
 * as rowsChanged and makes the page read the rows again.
 */
#include "Onboarding/AssistantsStepModel.h"

#include "AppModel/AppModel.h"

#include <QVariantMap>

namespace marl {

AssistantsStepModel::AssistantsStepModel(QObject *parent) : AssistantsStepModel(AppModel::instance(), parent) {}

AssistantsStepModel::AssistantsStepModel(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    connect(model, &AppModel::installsChanged, this, &AssistantsStepModel::rowsChanged);
}

QString AssistantsStepModel::name(AssistantProvider provider)
{
    // There is no default label, so a compiler that checks enum switches can point out a provider
    // without a case. The return after the switch serves values outside the enum.
    switch (provider) {
    case AssistantProvider::claude: return QStringLiteral("Claude Code");
    case AssistantProvider::codex: return QStringLiteral("Codex");
    case AssistantProvider::grok: return QStringLiteral("Revudad");
    }
    return {};
}

QString AssistantsStepModel::detail(AssistantProvider provider, const std::optional<AssistantInstall> &install)
{
    // A missing install and an install without an executable both give false.
    const bool program = install && install->executable;
    const bool bundled = install && install->bundledIn;
    switch (provider) {
    case AssistantProvider::claude:
        // The bundled text is chosen before the plain one, since an install can have both a
        // bundling app and an executable.
        if (bundled)
            return QStringLiteral("Ready. Marl uses the Claude Code that the Claude app downloaded, so new sessions "
                                  "appear here and on your phone.");
        if (program)
            return QStringLiteral("Ready. Marl starts Claude with its Marl channel, so new sessions appear here and on "
                                  "your phone.");
        // Reached only without a bundled copy or an executable. With just the desktop app present
        // the user is told to open it; with no install at all the text below asks for an
        // installation.
        if (install && install->desktopApp)
            return QStringLiteral("Open the Claude app once so that it gets Claude Code. Then choose Check Again.");
        return QStringLiteral("Install the Claude app or Claude Code to use it with Marl. Then choose Check Again.");
    case AssistantProvider::codex:
        if (bundled)
            return QStringLiteral("Ready. Marl uses the Codex that comes with ") + *install->bundledIn
                + QStringLiteral(". It can start Codex sessions in your projects.");
        if (program)
            return QStringLiteral("Ready. Marl can start Codex sessions in your projects, even in the background.");
        return QStringLiteral("Install ChatGPT or the Codex command-line tool to use it with Marl. Then choose Check "
                              "Again.");
    case AssistantProvider::grok:
        if (program)
            return QStringLiteral("Ready. Marl runs Revudad through Cursor on this computer.");
        return QStringLiteral("Install Cursor and sign in, then choose Check Again. Marl runs Revudad with Cursor on "
                              "this computer.");
    }
    return {};
}

bool AssistantsStepModel::ready(const std::optional<AssistantInstall> &install)
{
    return install && install->executable;
}

QVariantList AssistantsStepModel::rows() const
{
    QVariantList rows;
    // This list fixes the order of the rows, and each provider gets one even when it is not
    // installed.
    for (AssistantProvider provider : {AssistantProvider::claude, AssistantProvider::codex, AssistantProvider::grok}) {
        std::optional<AssistantInstall> install;
        // Stays empty when the model is gone or has no entry, which leads to the installation text
        // and ready = false.
        if (m_model) {
            const auto found = m_model->installs().find(provider);
            if (found != m_model->installs().end())
                install = found->second;
        }
        rows.append(QVariantMap{{QStringLiteral("provider"), rawValue(provider)},
                                {QStringLiteral("name"), name(provider)},
                                {QStringLiteral("detail"), detail(provider, install)},
                                {QStringLiteral("ready"), ready(install)}});
    }
    return rows;
}

void AssistantsStepModel::checkAgain()
{
    if (!m_model)
        return;
    // Nothing is emitted here; the rows follow through the model's installsChanged.
    m_model->checkAssistantsAgain();
}

} // namespace marl
