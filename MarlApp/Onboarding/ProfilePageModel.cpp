/*
 * Feeds the profile page its values and carries out what its controls ask for. Most getters keep
 * no copy: they read the application model on each call, often shape the result through
 * profileText, and rely on one changed() signal to make the page read them again. Kept here are
 * the login item's state, the computer name read in the background, and the targets of the removal
 * and archive confirmations. Both confirmations take two calls: the first records the target, the
 * second clears the record and acts on that target.
 */
#include "Onboarding/ProfilePageModel.h"

#include "Analytics/LaunchAtLogin.h"
#include "AppModel/AppModel.h"
#include "Autostart/LoginItem.h"
#include "Bundle/BundleInfo.h"
#include "Desktop/SystemSettingsPages.h"
#include "Onboarding/AssistantsStepModel.h"
#include "Onboarding/ProfileTexts.h"

#include <QVariantMap>

namespace marl {

namespace {

QString eventOutcome(bool on)
{
    return on ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

} // namespace

ProfilePageModel::ProfilePageModel(QObject *parent)
    : ProfilePageModel(AppModel::instance(), LaunchAtLogin::applicationItem(), SystemSettingsPages::shared(), parent)
{
}

// The login item and the settings pages are held by reference and the model by a pointer that does
// not own it, so all three must outlive the calls made on this object.
ProfilePageModel::ProfilePageModel(AppModel *model, LoginItem &loginItem, SystemSettingsPages &pages, QObject *parent)
    : QObject(parent), m_model(model), m_loginItem(loginItem), m_pages(pages)
{
    m_launchAtLogin = m_loginItem.isRegistered();
    // These model signals are merged into one changed(). A getter that starts to read another part
    // of the model needs that part's signal in this list, or the page keeps showing the old value.
    // The braced list compiles only while all its signals share one signature.
    for (auto signal : {&AppModel::hasUserChanged, &AppModel::userEmailChanged, &AppModel::userDisplayNameChanged,
                        &AppModel::statsChanged, &AppModel::snapshotChanged, &AppModel::localChanged,
                        &AppModel::linkChanged, &AppModel::setupChanged, &AppModel::awakeDisplayPhaseChanged,
                        &AppModel::awakeHoldingChanged, &AppModel::grokRunsWithoutAskingChanged,
                        &AppModel::installsChanged, &AppModel::environmentKindChanged})
        connect(model, signal, this, &ProfilePageModel::changed);
    // Read once per showing of the page, as the login item is; the page shows the rest meanwhile.
    readComputerName(QPointer<ProfilePageModel>(this), &m_pages);
}

// Static, with a guarded pointer in place of this, because the page can be destroyed while the
// name is awaited. A QCoro task starts at once and runs on after its Task object is dropped, which
// is why the constructor can ignore the result. The pages object is used through a plain pointer
// and has to stay alive.
QCoro::Task<void> ProfilePageModel::readComputerName(QPointer<ProfilePageModel> self, SystemSettingsPages *pages)
{
    const std::optional<QString> name = co_await pages->computerName();
    // After the wait, self is tested before any member is touched. The stored name starts as
    // nullopt, so a lookup that finds none ends here without a needless changed().
    if (!self || name == self->m_computerName)
        co_return;
    self->m_computerName = name;
    emit self->changed();
}

QString ProfilePageModel::displayName() const
{
    return profileText::headerName(m_model->hasUser(), m_model->userDisplayName());
}

QString ProfilePageModel::email() const
{
    // The model's address counts only while there is a user; signed out, the result is empty
    // whatever the model still holds.
    return m_model->hasUser() ? m_model->userEmail() : QString();
}

QVariantList ProfilePageModel::statCells() const
{
    QVariantList cells;
    for (const auto &cell : profileText::statCells(m_model->stats(), m_model->clock().now()))
        cells.append(QVariantMap{{QStringLiteral("value"), cell.value}, {QStringLiteral("label"), cell.label}});
    return cells;
}

QVariantList ProfilePageModel::macRows() const
{
    // Without a config there is no id to compare with, so no row is marked as this computer.
    const std::optional<QString> configId =
        m_model->local().config ? std::optional<QString>(m_model->local().config->deviceId()) : std::nullopt;
    QVariantList rows;
    for (const MacDevice &device : m_model->snapshot().devices) {
        // One test drives both the name's suffix and the archive rule, so the row marked as this
        // computer is never archivable.
        const bool thisMac = profileText::isThisMac(device, configId);
        rows.append(QVariantMap{
            {QStringLiteral("id"), device.id},
            {QStringLiteral("name"), thisMac ? device.name + QStringLiteral(" (this computer)") : device.name},
            {QStringLiteral("dotColor"), profileText::macDotColor(device)},
            {QStringLiteral("status"), profileText::macStatus(device)},
            {QStringLiteral("archivable"), profileText::macArchivable(device, thisMac)},
            {QStringLiteral("archiveLabel"), QStringLiteral("Archive ") + device.name},
        });
    }
    return rows;
}

QString ProfilePageModel::nameText() const
{
    return profileText::nameText(m_model->thisDevice(), m_computerName);
}

QString ProfilePageModel::statusText() const
{
    return profileText::linkText(m_model->link().kind);
}

QString ProfilePageModel::statusColor() const
{
    return profileText::linkColor(m_model->link().kind);
}

QString ProfilePageModel::lastError() const
{
    const auto &status = m_model->local().status;
    const std::optional<QString> error = status ? status->lastError : std::nullopt;
    // Dereferencing the error is valid because showsLastError is true only when it holds a
    // non-empty text.
    return profileText::showsLastError(error, m_model->link().kind) ? *error : QString();
}

bool ProfilePageModel::showsChecklist() const
{
    // The checklist stays visible after a run that stopped with an issue, not just during the run.
    return m_model->setup().running || m_model->setup().issue.has_value();
}

QString ProfilePageModel::connectorButtonName() const
{
    switch (profileText::connectorButton(m_model->link().kind)) {
    case profileText::ConnectorButton::start: return QStringLiteral("start");
    case profileText::ConnectorButton::stop: return QStringLiteral("stop");
    case profileText::ConnectorButton::none: break;
    }
    return {};
}

bool ProfilePageModel::reconnectEnabled() const
{
    // The user's reconnect takes over from the automatic set-up.
    return !m_model->setup().running || m_model->automaticSetupRunning();
}

QString ProfilePageModel::awakePhaseText() const
{
    return profileText::phaseText(m_model->awakeDisplayPhase());
}

bool ProfilePageModel::awakeHolding() const
{
    return m_model->awakeHolding();
}

bool ProfilePageModel::phoneEnabled() const
{
    const auto device = m_model->thisDevice();
    // With no device known the switch reads as on.
    return device ? device->connectionEnabled : true;
}

bool ProfilePageModel::hasThisDevice() const
{
    return m_model->thisDevice().has_value();
}

bool ProfilePageModel::runWithoutAsking() const
{
    return m_model->grokRunsWithoutAsking();
}

QString ProfilePageModel::removeTitle() const
{
    // While the confirmation is open, the title names the device recorded at its opening, so the
    // name asked about and the device removed agree even if the model's device changes meanwhile.
    const auto device = m_confirmingRemoval ? m_removal : m_model->thisDevice();
    return QStringLiteral("Remove ") + (device ? device->name : QString()) + QStringLiteral("?");
}

void ProfilePageModel::setConfirmingRemoval(bool on)
{
    // Besides sparing a signal, this return keeps a second true from replacing the device already
    // recorded.
    if (on == m_confirmingRemoval)
        return;
    m_confirmingRemoval = on;
    m_removal = on ? m_model->thisDevice() : std::nullopt;
    emit confirmingRemovalChanged();
}

QVariantList ProfilePageModel::assistantRows() const
{
    QVariantList rows;
    const AssistantInstalls &installs = m_model->installs();
    for (const AssistantProvider provider : allAssistantProviders) {
        const auto found = installs.find(provider);
        // A provider missing from the map still gets a row: nullopt makes assistantRow answer "Not
        // found" with an install hint.
        const std::optional<AssistantInstall> install =
            found == installs.end() ? std::nullopt : std::optional<AssistantInstall>(found->second);
        const auto row = profileText::assistantRow(provider, install);
        rows.append(QVariantMap{{QStringLiteral("provider"), rawValue(provider)},
                                {QStringLiteral("name"), AssistantsStepModel::name(provider)},
                                {QStringLiteral("state"), row.state},
                                {QStringLiteral("color"), row.color},
                                {QStringLiteral("help"), row.help}});
    }
    return rows;
}

QString ProfilePageModel::version() const
{
    return BundleInfo::main().shortVersion();
}

QString ProfilePageModel::signedInAs() const
{
    return profileText::signedInAs(m_model->hasUser(), m_model->userEmail(), m_model->userDisplayName());
}

QString ProfilePageModel::serviceText() const
{
    return profileText::serviceText(m_model->environmentKind());
}

QString ProfilePageModel::archiveMessage() const
{
    if (!m_archiveId)
        return {};
    // The name is looked up by id on each read, so the text is empty once the chosen computer has
    // left the snapshot.
    for (const MacDevice &device : m_model->snapshot().devices)
        if (device.id == *m_archiveId)
            return profileText::archiveMessage(device.name);
    return {};
}

bool ProfilePageModel::takeScrollRequest()
{
    if (!m_model->settingsScrollPending())
        return false;
    m_model->setSettingsScrollPending(false);
    return true;
}

void ProfilePageModel::startConnector()
{
    m_model->startConnector(false);
}

void ProfilePageModel::stopConnector()
{
    m_model->stopConnector();
}

void ProfilePageModel::reconnect()
{
    m_model->connectThisMac();
}

void ProfilePageModel::setPhoneEnabled(bool on)
{
    // Without a device nothing is sent, yet changed() still goes out so that the page reads the
    // value again.
    if (hasThisDevice())
        m_model->setThisMacEnabled(on);
    // The switch keeps the model's value until the service's snapshot arrives.
    emit changed();
}

void ProfilePageModel::setRunWithoutAsking(bool on)
{
    m_model->setGrokRunsWithoutAsking(on);
    capture(QStringLiteral("mac_setting_changed"), QStringLiteral("assistant_auto_approve"), eventOutcome(on));
}

void ProfilePageModel::removeThisComputer()
{
    // The device is copied before the confirmation closes, because closing resets m_removal.
    // Called with no confirmation open, this takes the model's current device instead.
    const std::optional<MacDevice> device = m_confirmingRemoval ? m_removal : m_model->thisDevice();
    setConfirmingRemoval(false);
    if (device)
        m_model->removeDevice(*device);
}

void ProfilePageModel::checkAssistantsAgain()
{
    m_model->checkAssistantsAgain();
}

void ProfilePageModel::turnOffAwake()
{
    m_model->turnOffAwake();
}

void ProfilePageModel::openAwake()
{
    m_model->setPage(AppPage::awake);
}

void ProfilePageModel::setLaunchAtLogin(bool on)
{
    // On failure m_launchAtLogin is left alone, so the signal below makes the page read the
    // earlier value.
    const Result<> result = LaunchAtLogin::set(on, m_loginItem);
    if (!result) {
        m_model->showNotice(QStringLiteral("warning"), QStringLiteral("The system did not change the login item. Try again."));
        capture(QStringLiteral("mac_setting_changed"), QStringLiteral("launch_at_login"), QStringLiteral("failed"));
        // The switch returns to the value it had.
        emit launchAtLoginChanged();
        return;
    }
    // The login item is asked again instead of taking over the requested value, so the switch and
    // the event report what is registered. If on is true but the item is not registered
    // afterwards, the event says "disabled".
    m_launchAtLogin = m_loginItem.isRegistered();
    emit launchAtLoginChanged();
    capture(QStringLiteral("mac_setting_changed"), QStringLiteral("launch_at_login"), eventOutcome(m_launchAtLogin));
}

bool ProfilePageModel::hasNotificationSettings() const
{
    return m_pages.hasNotificationSettings();
}

void ProfilePageModel::openNotificationSettings()
{
    const bool opened = m_pages.openNotificationSettings();
    // Only the opening of the settings is known here, not what the user does there, hence
    // "requested" and not "enabled".
    capture(QStringLiteral("mac_permission_action"), QStringLiteral("notifications"),
            opened ? QStringLiteral("requested") : QStringLiteral("unavailable"));
}

void ProfilePageModel::checkForUpdates()
{
    m_model->checkForUpdates();
}

void ProfilePageModel::openGuide()
{
    (void)m_model->openAddress(m_model->helpURL());
}

void ProfilePageModel::contactSupport()
{
    const QUrl address = profileText::supportAddress(m_model->supportEmail());
    // supportAddress gives an empty URL for a text that is not a plain address, and then nothing
    // is opened.
    if (!address.isEmpty())
        (void)m_model->openAddress(address);
}

void ProfilePageModel::signOut()
{
    // The model's own sign-out: only the account in preview mode, else the home page first.
    m_model->signOut();
}

void ProfilePageModel::chooseArchive(const QString &id)
{
    m_archiveId = id;
    emit archiveChanged();
}

void ProfilePageModel::confirmArchive()
{
    // The choice is taken and cleared in one step before anything is archived, so the confirmation
    // closes in every case and a second call finds no id.
    const std::optional<QString> id = std::exchange(m_archiveId, std::nullopt);
    emit archiveChanged();
    if (!id)
        return;
    // The id is matched against the current snapshot; a computer that has gone from it since it
    // was chosen is left alone without a notice.
    for (const MacDevice &device : m_model->snapshot().devices)
        if (device.id == *id) {
            // Returning straight after the call means the loop does not go on through the list,
            // which matters if archiving changes the snapshot.
            m_model->archiveDevice(device);
            return;
        }
}

void ProfilePageModel::closeArchive()
{
    // confirmArchive has already cleared the id, so a close that follows it emits nothing more.
    if (!m_archiveId)
        return;
    m_archiveId.reset();
    emit archiveChanged();
}

void ProfilePageModel::capture(const QString &event, const QString &action, const QString &outcome)
{
    m_model->capture(event, {{QStringLiteral("action"), action}, {QStringLiteral("outcome"), outcome}});
}

} // namespace marl
