/*
 * Gives the awake page its texts, cards and buttons and carries the user's choices back to
 * AppModel. The getters work their values out from the model on each call, with fixed fallbacks
 * when there is no model, and the model's signals are passed on as changed to prompt a new
 * reading. A button's name comes back through act; a start may first install the helper and may
 * stop at a safety question, which confirmSafety completes. In preview, starting, stopping and
 * limit edits go to the preview settings and leave the real hold alone.
 */
#include "Awake/AwakePageModel.h"

#include "AppModel/AppModel.h"
#include "Components/ViewClock.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace marl {

using Kind = AwakePagePhase::Kind;
using namespace std::chrono_literals;

namespace {

struct ModeCard {
    AwakeMode mode;
    const char *symbol;
};
// Left to right; "off" is the page's buttons, never a card.
constexpr ModeCard modeCardList[] = {
    {AwakeMode::whileTasksRun, "sparkles"},
    {AwakeMode::timed, "timer"},
    {AwakeMode::untilTurnedOff, "power"},
};

// name is the word that act compares, so a button added here needs a branch there with the same
// spelling.
QVariantMap action(const QString &name, const QString &title, const QString &style, bool enabled = true)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("title"), title},
            {QStringLiteral("style"), style},
            {QStringLiteral("enabled"), enabled}};
}

} // namespace

AwakePageModel::AwakePageModel(QObject *parent) : AwakePageModel(AppModel::instance(), ViewClock::current(), parent) {}

AwakePageModel::AwakePageModel(AppModel *model, Clock &clock, QObject *parent)
    : QObject(parent), m_model(model), m_clock(clock)
{
    if (model) {
        connect(model, &AppModel::awakeStateChanged, this, &AwakePageModel::changed);
        connect(model, &AppModel::awakeSelectionChanged, this, &AwakePageModel::changed);
        connect(model, &AppModel::previewModeChanged, this, &AwakePageModel::changed);
        // The assistants reading follows the sessions of this computer.
        connect(model, &AppModel::snapshotChanged, this, &AwakePageModel::changed);
        connect(model, &AppModel::localChanged, this, &AwakePageModel::changed);
        connect(model, &AppModel::awakeStateChanged, this, &AwakePageModel::followRemaining);
    }
    // Called once directly, since a timed hold may already be on before the first signal arrives.
    followRemaining();
}

AwakePageModel::~AwakePageModel() = default;

bool AwakePageModel::preview() const
{
    return m_model && m_model->previewMode();
}

AwakeSettings AwakePageModel::settings() const
{
    return m_model ? m_model->awakeDisplaySettings() : AwakeSettings();
}

AwakePagePhase AwakePageModel::phase() const
{
    return m_model ? m_model->awakeDisplayPhase() : AwakePagePhase::off();
}

// The time left is read on every redraw; while a timed hold is on it is redrawn each minute.
void AwakePageModel::followRemaining()
{
    // The last test asks whether there is a value, not how large it is: a hold with 0 seconds left
    // still counts, an empty one does not.
    const bool counting = m_model && !preview() && phase().kind == Kind::active && m_model->awake().remaining();
    // A running repeater is left alone, because this is called on each awake state change and a
    // restart would put the next redraw off by up to a minute.
    if (counting && !m_minute) {
        m_minute = std::make_unique<Repeater>(m_clock, [this] { emit changed(); });
        m_minute->start(60s);
    } else if (!counting && m_minute) {
        m_minute.reset();
    }
}

QString AwakePageModel::statusDetail() const
{
    const std::optional<double> remaining = m_model ? m_model->awake().remaining() : std::nullopt;
    return AwakePageStatus::detail(phase(), remaining, preview());
}

QVariantList AwakePageModel::actions() const
{
    const QString turnOff = QStringLiteral("Turn off");
    switch (phase().kind) {
    case Kind::off:
        return {action(QStringLiteral("turnOn"), QStringLiteral("Turn on"), QStringLiteral("primary"))};
    case Kind::starting:
    case Kind::active:
    case Kind::waiting:
        return {action(QStringLiteral("turnOff"), turnOff, QStringLiteral("quiet"))};
    case Kind::stopping:
        return {};
    case Kind::needsApproval:
        return {action(QStringLiteral("openSettings"), QStringLiteral("Open Settings"), QStringLiteral("primary")),
                action(QStringLiteral("checkAgain"), QStringLiteral("Check again"), QStringLiteral("quiet"))};
    case Kind::failed: {
        const bool working = m_model && !preview() && m_model->awake().working();
        QVariantList list{action(QStringLiteral("tryAgain"), QStringLiteral("Try again"), QStringLiteral("primary"), !working)};
        // Turn off is offered as long as the settings still hold a mode, as they may after a
        // failure.
        if (settings().mode != AwakeMode::off)
            list.append(action(QStringLiteral("turnOff"), turnOff, QStringLiteral("quiet")));
        return list;
    }
    case Kind::unavailable:
        if (m_model && m_model->environmentKind() == QLatin1String("production"))
            return {action(QStringLiteral("getMarl"), QStringLiteral("Get Marl"), QStringLiteral("secondary"))};
        return {};
    }
    return {};
}

bool AwakePageModel::showsFirstUseHint() const
{
    if (phase().kind != Kind::off)
        return false;
    // The preview shows the hint whenever it is off; otherwise it shows just while the helper has
    // not been registered.
    return preview() || (m_model && m_model->awake().helperState().kind == HelperState::Kind::notRegistered);
}

// The mode in force wins. The selection counts while the settings say off, so turning off brings
// the selected mode back into view.
AwakeMode AwakePageModel::displayedMode() const
{
    const AwakeSettings current = settings();
    if (current.mode != AwakeMode::off)
        return current.mode;
    return m_model ? m_model->awakeSelectedMode() : AwakeMode::whileTasksRun;
}

// Empty unless the mode shown is timed. While the settings are off, a stored chosenDuration is
// passed over: with chosenDuration 7200 and a selection of 3600 the result is 3600 when off and
// 7200 when the timed mode is on.
std::optional<double> AwakePageModel::duration() const
{
    if (displayedMode() != AwakeMode::timed)
        return std::nullopt;
    const AwakeSettings current = settings();
    const double selected = m_model ? m_model->awakeSelectedDuration() : 3600;
    if (current.mode != AwakeMode::off)
        return current.chosenDuration.value_or(selected);
    return selected;
}

QVariantList AwakePageModel::modeCards() const
{
    QVariantList cards;
    // When the modes cannot be chosen no card is marked, not even the one for the mode in force.
    const bool selectable = modesEnabled();
    const AwakeMode shown = displayedMode();
    for (const ModeCard &card : modeCardList) {
        cards.append(QVariantMap{{QStringLiteral("mode"), rawValue(card.mode)},
                                 {QStringLiteral("title"), title(card.mode)},
                                 {QStringLiteral("symbol"), QString::fromLatin1(card.symbol)},
                                 {QStringLiteral("selected"), selectable && shown == card.mode}});
    }
    return cards;
}

QString AwakePageModel::modeExplanation() const
{
    if (phase().kind == Kind::unavailable)
        return QStringLiteral("Lid-closed mode cannot start in this copy of Marl.");
    switch (displayedMode()) {
    case AwakeMode::off: return QStringLiteral("Choose when your computer stays awake.");
    case AwakeMode::timed: return QStringLiteral("Sleep resumes when the timer ends.");
    case AwakeMode::untilTurnedOff: return QStringLiteral("Stays awake until you turn this off. Automatic limits still apply.");
    case AwakeMode::whileTasksRun:
        return QStringLiteral("Sleep resumes ") + QString::number(settings().taskGraceMinutes)
            + QStringLiteral(" minutes after your tasks finish.");
    }
    return {};
}

QString AwakePageModel::durationLabel(double seconds)
{
    // From 86400 seconds up the answer is 1 day. Below that, part hours are cut off: 5400 gives 1
    // hour, 7200 gives 2 hours and 28800 gives 8 hours.
    if (seconds >= 86400)
        return QStringLiteral("1 day");
    const qint64 hours = qint64(std::trunc(seconds / 3600));
    return QString::number(hours) + (seconds >= 7200 ? QStringLiteral(" hours") : QStringLiteral(" hour"));
}

QVariantList AwakePageModel::durationChoices() const
{
    QVariantList choices;
    for (double seconds : AwakeSettings::durations())
        choices.append(QVariantMap{{QStringLiteral("seconds"), seconds}, {QStringLiteral("label"), durationLabel(seconds)}});
    return choices;
}

int AwakePageModel::durationIndex() const
{
    const double value = duration().value_or(m_model ? m_model->awakeSelectedDuration() : 3600);
    // indexOf needs an exact match and gives -1 for a length that is not among the choices, so
    // callers must be ready for -1.
    return int(AwakeSettings::durations().indexOf(value));
}

QString AwakePageModel::limitsSummary() const
{
    return QStringLiteral("Stops below ") + QString::number(settings().batteryFloor)
        + QStringLiteral("% battery or at critical temperature.");
}

QString AwakePageModel::darkenNote() const
{
    if (preview() || !m_model || m_model->awake().canDarkenDisplays())
        return {};
    return QStringLiteral("Turning the display off needs an X11 session.");
}

QString AwakePageModel::batteryText() const
{
    if (preview())
        return QStringLiteral("82% · Plugged in");
    const AppModelAwake::Power power = m_model ? m_model->awake().power() : AppModelAwake::Power{};
    if (power.hasBattery && power.batteryPercent)
        return QString::number(*power.batteryPercent) + QStringLiteral("% · ")
            + (power.onExternalPower ? QStringLiteral("Plugged in") : QStringLiteral("On battery"));
    return QStringLiteral("Power adapter");
}

QString AwakePageModel::temperatureText() const
{
    if (preview() || !m_model)
        return QStringLiteral("Normal");
    switch (m_model->awake().power().thermal) {
    case ThermalState::nominal: return QStringLiteral("Normal");
    case ThermalState::fair: return QStringLiteral("Warm");
    case ThermalState::serious: return QStringLiteral("Hot");
    case ThermalState::critical: return QStringLiteral("Too hot");
    }
    return QStringLiteral("Unknown");
}

QString AwakePageModel::assistantsText() const
{
    return m_model && m_model->thisMacBusy() ? QStringLiteral("Working") : QStringLiteral("Idle");
}

void AwakePageModel::setExpandedSettings(bool expanded)
{
    // An unchanged value sends no signal, which keeps a two-way binding from looping.
    if (expanded == m_expandedSettings)
        return;
    m_expandedSettings = expanded;
    emit expandedSettingsChanged();
}

void AwakePageModel::setShowingSafety(bool showing)
{
    if (showing == m_showingSafety)
        return;
    m_showingSafety = showing;
    emit showingSafetyChanged();
}

// ---- actions ----

void AwakePageModel::act(const QString &name)
{
    if (!m_model)
        return;
    if (name == QLatin1String("turnOn")) {
        // The returned task is dropped, not awaited. A QCoro coroutine starts at once and goes on
        // by itself, so act may return before the start is complete.
        start(displayedMode(), duration());
    } else if (name == QLatin1String("turnOff")) {
        turnOff();
    } else if (name == QLatin1String("openSettings")) {
        if (!preview())
            m_model->awake().requestApproval();
    } else if (name == QLatin1String("checkAgain")) {
        checkAgain();
    } else if (name == QLatin1String("tryAgain")) {
        tryAgain();
    } else if (name == QLatin1String("getMarl")) {
        QUrl url = m_model->websiteURL();
        QString path = url.path();
        // The slash keeps the last folder and the added part separate: /eu and /eu/ both give
        // /eu/macapp, and an empty path gives /macapp.
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        url.setPath(path + QStringLiteral("macapp"));
        m_model->openLink(url);
    }
}

void AwakePageModel::chooseMode(const QString &raw)
{
    const auto mode = fromRaw<AwakeMode>(raw);
    // An unknown word, off, or a page whose modes are disabled leaves the selection alone. Turning
    // off goes through turnOff.
    if (!mode || *mode == AwakeMode::off || !modesEnabled())
        return;
    if (*mode == AwakeMode::timed) {
        const double selected = m_model ? m_model->awakeSelectedDuration() : 3600;
        choose(AwakeMode::timed, settings().chosenDuration.value_or(selected));
    } else {
        choose(*mode, std::nullopt);
    }
}

void AwakePageModel::chooseDuration(double seconds)
{
    choose(AwakeMode::timed, seconds);
}

void AwakePageModel::choose(AwakeMode mode, std::optional<double> duration)
{
    if (!m_model)
        return;
    m_model->setAwakeSelectedMode(mode);
    // A mode without a duration leaves the last selected one in place, ready for the next timed
    // choice.
    if (duration)
        m_model->setAwakeSelectedDuration(*duration);
    // While lid-closed mode is on a choice applies at once.
    if (settings().mode != AwakeMode::off)
        start(mode, duration);
}

QCoro::Task<void> AwakePageModel::start(AwakeMode mode, std::optional<double> duration)
{
    return startTask(QPointer<AwakePageModel>(this), mode, duration);
}

// Static, with guarded pointers in place of this, because the page or the model can be destroyed
// while install is awaited. The arguments are taken by value, so the coroutine keeps its own
// copies across that wait.
QCoro::Task<void> AwakePageModel::startTask(QPointer<AwakePageModel> page, AwakeMode mode, std::optional<double> duration)
{
    if (!page || !page->m_model)
        co_return;
    AppModel *model = page->m_model;
    // The preview goes straight to active and leaves before the helper or the safety question is
    // reached.
    if (model->previewMode()) {
        AwakeSettings preview = model->awakePreviewSettings();
        preview.mode = mode;
        preview.chosenDuration = duration;
        model->setAwakePreviewSettings(preview);
        model->setAwakePreviewPhase(AwakePagePhase::of(Kind::active));
        co_return;
    }
    QPointer<AppModel> shared(model);
    // An enabled helper skips the wait. After install both pointers are checked before the state
    // is read again, since either object may be gone.
    if (model->awake().helperState().kind != HelperState::Kind::enabled) {
        co_await model->awake().install();
        if (!page || !shared)
            co_return;
        // Registration failed, waits for approval, or cannot happen: the status says why.
        if (shared->awake().helperState().kind != HelperState::Kind::enabled)
            co_return;
    }
    if (shared->awakeDisplaySettings().acknowledgedSafety) {
        shared->awake().turnOn(mode, duration);
        co_return;
    }
    // The request is kept on the page because the answer comes in a later call, where
    // confirmSafety uses these two values to finish the start. They are set before
    // setShowingSafety, whose signal can already lead to an answer.
    page->m_confirmingMode = mode;
    page->m_confirmingDuration = duration;
    page->setShowingSafety(true);
}

void AwakePageModel::turnOff()
{
    if (!m_model)
        return;
    if (preview()) {
        AwakeSettings next = m_model->awakePreviewSettings();
        next.mode = AwakeMode::off;
        m_model->setAwakePreviewSettings(next);
        m_model->setAwakePreviewPhase(AwakePagePhase::off());
        return;
    }
    m_model->awake().turnOff();
}

QCoro::Task<void> AwakePageModel::checkAgain()
{
    return refreshThenStart(QPointer<AwakePageModel>(this), false);
}

QCoro::Task<void> AwakePageModel::tryAgain()
{
    return refreshThenStart(QPointer<AwakePageModel>(this), true);
}

// Serves both buttons: checkAgain ends after the refresh, tryAgain goes on to a start. The preview
// skips the refresh, as it has no helper to ask.
QCoro::Task<void> AwakePageModel::refreshThenStart(QPointer<AwakePageModel> page, bool start)
{
    if (!page || !page->m_model)
        co_return;
    QPointer<AppModel> model(page->m_model);
    if (!model->previewMode())
        co_await model->awake().refreshHelperStatus();
    if (!start || !page || !model)
        co_return;
    // Mode and duration are read after the wait, so a choice made in the meantime is the one that
    // starts.
    co_await page->start(page->displayedMode(), page->duration());
}

void AwakePageModel::addHour()
{
    if (m_model && !preview())
        m_model->awake().extend(3600);
}

// The shared route for the limit setters. In preview the change runs here on a copy, which is then
// written back; otherwise the function itself is handed to update. The setters capture their
// values by copy, so a change never refers back to their arguments.
void AwakePageModel::editLimit(const std::function<void(AwakeSettings &)> &change)
{
    if (!m_model)
        return;
    if (preview()) {
        AwakeSettings next = m_model->awakePreviewSettings();
        change(next);
        m_model->setAwakePreviewSettings(next);
        return;
    }
    m_model->awake().update(change);
}

void AwakePageModel::setBatteryFloor(double value)
{
    // Fractions are cut off, not rounded: 19.9 becomes 19.
    const qint64 floor = qint64(std::trunc(value));
    editLimit([floor](AwakeSettings &s) { s.batteryFloor = floor; });
}

void AwakePageModel::setOnlyOnPower(bool on)
{
    editLimit([on](AwakeSettings &s) { s.onlyOnPower = on; });
}

void AwakePageModel::setDarkenDisplay(bool on)
{
    editLimit([on](AwakeSettings &s) { s.darkenDisplay = on; });
}

void AwakePageModel::setTaskGraceMinutes(int minutes)
{
    editLimit([minutes](AwakeSettings &s) { s.taskGraceMinutes = minutes; });
}

void AwakePageModel::stepGrace(int direction)
{
    const qint64 current = settings().taskGraceMinutes;
    // Steps by 5 within 0 to 60, and a direction of 0 counts as up. From 58 a step up gives 63,
    // held to 60; a further one stays at 60 and so makes no edit.
    const qint64 next = std::clamp<qint64>(current + (direction < 0 ? -5 : 5), 0, 60);
    if (next != current)
        setTaskGraceMinutes(int(next));
}

void AwakePageModel::confirmSafety()
{
    if (!m_model)
        return;
    // startTask looks for this acknowledgement in the settings, so once it is stored later starts
    // pass the question. It is recorded ahead of the hold it allows.
    m_model->awake().update([](AwakeSettings &s) { s.acknowledgedSafety = true; });
    if (m_confirmingMode)
        m_model->awake().turnOn(*m_confirmingMode, m_confirmingDuration);
    setShowingSafety(false);
}

void AwakePageModel::cancelSafety()
{
    // Closes the question without recording an acknowledgement, so the next start asks again.
    setShowingSafety(false);
}

} // namespace marl
