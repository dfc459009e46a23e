/*
 * Presents the dictation settings, status and permissions to the views. The settings live in the
 * controller: getters read them from it, setters pass changes to it, and its signals are merged
 * into the single changed() signal. The view model itself holds the microphones and permissions
 * found by refresh(), which a timer repeats every two seconds. Controller and model may both be
 * null, in which case getters fall back to defaults and actions do nothing.
 */
#include "Dictation/DictationViewModel.h"

#include "AppModel/AppModel.h"
#include "Dictation/DictationRecorder.h"
#include "Runtime/Clock.h"
#include "Components/ViewClock.h"
#include "Windows/X11Desktop.h"


using namespace std::chrono_literals;

namespace marl {

namespace {
// The QPointer becomes null when the controller is destroyed, so a view model created later gets
// null instead of a dangling pointer.
QPointer<DictationController> &currentController()
{
    static QPointer<DictationController> controller;
    return controller;
}

} // namespace

DictationController *DictationViewModel::current() { return currentController(); }
void DictationViewModel::setCurrent(DictationController *controller) { currentController() = controller; }

// The current controller is read once, here. setCurrent() has to run before the view model is
// created, as a later call does not reach existing ones.
DictationViewModel::DictationViewModel(QObject *parent)
    : DictationViewModel(current(), AppModel::instance(), ViewClock::current(), parent)
{
}

DictationViewModel::DictationViewModel(DictationController *controller, AppModel *model, Clock &clock, QObject *parent)
    : QObject(parent), m_controller(controller), m_model(model)
{
    // Evaluated on every poll and for every permissionRows() call, so the controller pointer is
    // tested each time and not just at construction. The computer's accessibility entry repeats
    // the dictation one, and posting events depends on the X11 session alone.
    permissionInputs = [this] {
        DictationCopy::PermissionInputs in;
        in.x11Session = isX11Session();
        in.dictationAccessibility = m_controller && m_controller->accessibility();
        in.computerAccessibility = in.dictationAccessibility;
        in.computerPostEvents = in.x11Session;
        return in;
    };
    microphones = currentMicrophones;
    if (m_controller) {
        connect(m_controller, &DictationController::settingsChanged, this, &DictationViewModel::changed);
        connect(m_controller, &DictationController::statusChanged, this, &DictationViewModel::changed);
        connect(m_controller, &DictationController::phaseChanged, this, &DictationViewModel::changed);
        connect(m_controller, &DictationController::lastTranscriptChanged, this, &DictationViewModel::changed);
    }
    if (m_model)
        connect(m_model, &AppModel::previewModeChanged, this, &DictationViewModel::changed);
    // The timer callback holds a QPointer, so a tick that arrives after the view model is gone
    // does nothing.
    QPointer<DictationViewModel> self(this);
    m_refresh = std::make_unique<Repeater>(clock, [self] {
        if (self)
            self->refresh();
    });
    m_refresh->start(2s);
}

DictationViewModel::~DictationViewModel() = default;

void DictationViewModel::refresh()
{
    // The controller says itself when its status changed; the views hear of a poll only when
    // it found another microphone or permission, so an unchanged poll redraws nothing.
    if (m_controller)
        m_controller->refreshStatus();
    DictationMicrophones found = microphones ? microphones() : DictationMicrophones{};
    DictationCopy::PermissionInputs permissions = permissionInputs ? permissionInputs() : DictationCopy::PermissionInputs{};
    // m_polled lets the first poll through even when it finds no microphones and default
    // permissions, which would otherwise equal the initial state and never be announced.
    if (m_polled && found.inputs == m_microphones.inputs && found.defaultID == m_microphones.defaultID && permissions == m_permissions)
        return;
    m_polled = true;
    m_microphones = std::move(found);
    m_permissions = permissions;
    emit changed();
}

bool DictationViewModel::enabled() const { return m_controller && m_controller->settings().enabled; }
bool DictationViewModel::ready() const { return m_controller && m_controller->ready(); }
bool DictationViewModel::previewMode() const { return m_model && m_model->previewMode(); }

QString DictationViewModel::keyLabel() const
{
    // Without a controller the key comes from a default-constructed DictationSettings, so the
    // label still names a key. The other shortcut texts below do the same.
    return DictationShortcuts::keyName(m_controller ? m_controller->settings().shortcut : DictationSettings().shortcut);
}

QString DictationViewModel::shortcut() const
{
    // The same raw form as `value` in shortcuts(), so a picker can match the current choice to its
    // entry.
    return DictationShortcuts::rawValue(m_controller ? m_controller->settings().shortcut : DictationSettings().shortcut);
}

QVariantList DictationViewModel::shortcuts() const
{
    QVariantList out;
    for (DictationShortcut s : DictationShortcuts::offered())
        out.append(QVariantMap{{QStringLiteral("value"), DictationShortcuts::rawValue(s)},
                               {QStringLiteral("title"), DictationShortcuts::title(s)}});
    return out;
}

QString DictationViewModel::howTo() const
{
    return DictationCopy::howTo(m_controller ? m_controller->settings().shortcut : DictationSettings().shortcut);
}

QString DictationViewModel::stepLine() const
{
    return DictationCopy::stepLine(m_controller ? m_controller->settings().shortcut : DictationSettings().shortcut);
}

QString DictationViewModel::tryIt() const
{
    return DictationCopy::tryIt(m_controller ? m_controller->settings().shortcut : DictationSettings().shortcut);
}

QString DictationViewModel::language() const
{
    return m_controller ? m_controller->settings().language : DictationLanguage::automatic;
}

QVariantList DictationViewModel::languages() const
{
    QVariantList out;
    // Automatic is added by hand ahead of the listed languages. language() returns the same code
    // when there is no controller, so that case also has an entry to match.
    out.append(QVariantMap{{QStringLiteral("value"), DictationLanguage::automatic}, {QStringLiteral("title"), QStringLiteral("Automatic")}});
    for (const auto &entry : DictationLanguage::all())
        out.append(QVariantMap{{QStringLiteral("value"), entry.code}, {QStringLiteral("title"), entry.name}});
    return out;
}

QString DictationViewModel::storedVocabulary() const
{
    // Shown as one editable line: the terms "alpha" and "beta" become "alpha, beta".
    return m_controller ? m_controller->settings().vocabulary.join(QStringLiteral(", ")) : QString();
}

QString DictationViewModel::lastTranscript() const
{
    // No transcript yet and an empty transcript both read as an empty string.
    return m_controller ? m_controller->lastTranscript().value_or(QString()) : QString();
}

QVariantList DictationViewModel::permissionRows() const
{
    QVariantList out;
    const auto add = [&out](const DictationCopy::PermissionRow &row, const QString &id) {
        out.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("granted"), row.granted},
                               {QStringLiteral("title"), row.title},
                               {QStringLiteral("detail"), row.detail},
                               {QStringLiteral("action"), row.action},
                               {QStringLiteral("actionId"), row.actionId}});
    };
    add(DictationCopy::microphoneRow(), QStringLiteral("microphone"));
    // The permissions are asked for afresh instead of taken from m_permissions, which serves
    // refresh() to detect a change. The row's actionId is what permissionAction() expects back.
    add(DictationCopy::accessibilityRow(permissionInputs ? permissionInputs() : DictationCopy::PermissionInputs{}),
        QStringLiteral("accessibility"));
    return out;
}

QVariantList DictationViewModel::inputEntries() const
{
    QVariantList out;
    const auto saved = m_controller ? m_controller->settings().input : std::nullopt;
    // An entry without a value gets an empty string here. The choice comes back to selectInput()
    // as an index, so nothing has to tell the two apart later.
    for (const auto &entry : m_microphones.pickerEntries(saved))
        out.append(QVariantMap{{QStringLiteral("title"), entry.title}, {QStringLiteral("value"), entry.value.value_or(QString())}});
    return out;
}

int DictationViewModel::inputIndex() const
{
    const auto saved = m_controller ? m_controller->settings().input : std::nullopt;
    if (!saved)
        return 0;
    const auto entries = m_microphones.pickerEntries(saved);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // An entry without a value never equals an id. If the saved input is the third entry the
        // result is 2; if no entry carries its id, the first entry is shown as selected.
        if (entries[i].value == saved->id)
            return int(i);
    }
    return 0;
}

bool DictationViewModel::inputEditable() const
{
    if (!m_controller)
        return false;
    const auto phase = m_controller->phase();
    // The input can be changed only in these two phases; in any other, and without a controller,
    // the choice is locked.
    return phase == DictationController::Phase::idle || phase == DictationController::Phase::transcribing;
}

void DictationViewModel::setEnabled(bool on)
{
    // The call is not awaited here. What it changes reaches the views through the controller's
    // signals.
    if (m_controller)
        m_controller->setEnabled(on, m_model ? m_model->analyticsContext() : QUuid());
}

void DictationViewModel::turnOn()
{
    // m_turningOn stays set until the task ends, so a second click meanwhile starts nothing.
    if (m_turningOn || !m_controller || previewMode())
        return;
    m_turningOn = true;
    emit changed();
    turnOnTask(QPointer<DictationViewModel>(this));
}

QCoro::Task<void> DictationViewModel::turnOnTask(QPointer<DictationViewModel> self)
{
    // Account and context are noted before the wait, since either can change while the controller
    // is turning dictation on.
    const QUuid context = self->m_model ? self->m_model->analyticsContext() : QUuid();
    const auto user = self->m_model ? self->m_model->user() : std::nullopt;
    const std::optional<QString> userId = user ? std::optional<QString>(user->id) : std::nullopt;
    co_await self->m_controller->setEnabled(true, context);
    // The view model may have been destroyed during the wait, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    const auto now = self->m_model ? self->m_model->user() : std::nullopt;
    const std::optional<QString> nowId = now ? std::optional<QString>(now->id) : std::nullopt;
    // The event is recorded only if the same user and context are still in place. Starting as one
    // user and finishing as another, or signed out, records nothing; being signed out both times
    // counts as the same user.
    if (nowId == userId && self->m_model && self->m_model->analyticsContext() == context)
        self->capture(QStringLiteral("enabled"));
    // Reset whether or not the event was recorded, otherwise turnOn() would stay blocked.
    self->m_turningOn = false;
    emit self->changed();
}

void DictationViewModel::setShortcut(const QString &raw)
{
    if (m_controller)
        m_controller->setShortcut(raw);
}

void DictationViewModel::setLanguage(const QString &code)
{
    if (m_controller)
        m_controller->setLanguage(code);
}

void DictationViewModel::setVocabulary(const QString &text)
{
    if (m_controller)
        m_controller->setVocabulary(text);
}

void DictationViewModel::selectInput(int index)
{
    if (!m_controller)
        return;
    // Built from the same polled microphones and saved input as inputEntries(), so the index means
    // the same entry as long as neither has changed since the views read the list.
    const auto entries = m_microphones.pickerEntries(m_controller->settings().input);
    if (index < 0 || index >= entries.size())
        return;
    const auto &value = entries[index].value;
    // The entry without a value clears the saved input.
    if (!value) {
        m_controller->setInput(std::nullopt);
        return;
    }
    // The controller takes the whole input, so the id is looked up among those of the last poll.
    // If it is not there, the saved choice stays as it was.
    for (const auto &input : std::as_const(m_microphones.inputs)) {
        if (input.id == *value) {
            m_controller->setInput(input);
            return;
        }
    }
}

void DictationViewModel::copyLastTranscript()
{
    if (m_controller)
        m_controller->copyLastTranscript();
}

void DictationViewModel::permissionAction(const QString &actionId)
{
    if (actionId == u"quit") {
        if (m_model)
            m_model->requestQuit();
        return;
    }
    if (actionId == u"openAccessibility" && m_controller)
        m_controller->turnOnAccessibility();
    // Shows the effect of the action at once instead of at the next two-second tick. An unknown id
    // does nothing but this.
    refresh();
}

void DictationViewModel::capture(const QString &action)
{
    if (m_model)
        m_model->capture(QStringLiteral("mac_onboarding_dictation_action"), {{QStringLiteral("action"), action}});
}

void DictationViewModel::stepAction(const QString &action)
{
    capture(action);
}

void DictationViewModel::practiceFocused()
{
    // Reported once in the life of this view model, however often the field gains focus.
    if (m_reportedFocus)
        return;
    m_reportedFocus = true;
    capture(QStringLiteral("practice_focused"));
}

void DictationViewModel::practiceChanged(const QString &text)
{
    // An empty text does not use up the single report, so the first real input still counts. Only
    // the fact of an edit is recorded, not the text.
    if (m_reportedEdit || text.isEmpty())
        return;
    m_reportedEdit = true;
    capture(QStringLiteral("practice_edited"));
}

} // namespace marl
