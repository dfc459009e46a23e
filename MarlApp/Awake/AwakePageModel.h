#pragma once

#include "AwakeControl/AwakePagePhase.h"
#include "Awake/AwakeSettings.h"
#include "Runtime/Clock.h"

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

// The lid-closed page: its status card (phase, texts, actions), the mode cards and the duration,
// the safety and automatic limits, and the safety sheet's handshake. It reads the application
// model's phase and settings (the controller's, or the preview values) and acts only through the
// model's keep-awake controller, never on its own. One per page: the state of the sheet and of
// the limits group goes with the page.
class AwakePageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed)
    // Each {name, title, style ("primary", "secondary" or "quiet"), enabled}, top to bottom.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(bool showsFirstUseHint READ showsFirstUseHint NOTIFY changed)
    // Each {mode, title, symbol, selected}, left to right.
    Q_PROPERTY(QVariantList modeCards READ modeCards NOTIFY changed)
    Q_PROPERTY(bool modesEnabled READ modesEnabled NOTIFY changed)
    Q_PROPERTY(QString modeExplanation READ modeExplanation NOTIFY changed)
    Q_PROPERTY(bool showsDuration READ showsDuration NOTIFY changed)
    Q_PROPERTY(bool showsAddHour READ showsAddHour NOTIFY changed)
    // Each {seconds, label}.
    Q_PROPERTY(QVariantList durationChoices READ durationChoices CONSTANT)
    Q_PROPERTY(int durationIndex READ durationIndex NOTIFY changed)
    Q_PROPERTY(QString limitsSummary READ limitsSummary NOTIFY changed)
    Q_PROPERTY(int batteryFloor READ batteryFloor NOTIFY changed)
    Q_PROPERTY(QString batteryFloorText READ batteryFloorText NOTIFY changed)
    Q_PROPERTY(bool onlyOnPower READ onlyOnPower NOTIFY changed)
    Q_PROPERTY(bool darkenDisplay READ darkenDisplay NOTIFY changed)
    Q_PROPERTY(QString darkenNote READ darkenNote NOTIFY changed)
    Q_PROPERTY(int taskGraceMinutes READ taskGraceMinutes NOTIFY changed)
    Q_PROPERTY(QString graceText READ graceText NOTIFY changed)
    Q_PROPERTY(QString batteryText READ batteryText NOTIFY changed)
    Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY changed)
    Q_PROPERTY(QString assistantsText READ assistantsText NOTIFY changed)
    Q_PROPERTY(bool showingSafety READ showingSafety NOTIFY showingSafetyChanged)
    Q_PROPERTY(bool expandedSettings READ expandedSettings WRITE setExpandedSettings NOTIFY expandedSettingsChanged)

public:
    explicit AwakePageModel(QObject *parent = nullptr); // on the shared model and the view clock
    AwakePageModel(AppModel *model, Clock &clock, QObject *parent = nullptr);
    ~AwakePageModel() override;

    AwakePagePhase phase() const;
    QString phaseName() const { return rawValue(phase().kind); }
    QString statusLabel() const { return AwakePageStatus::label(phase()); }
    QString statusSymbol() const { return AwakePageStatus::symbol(phase()); }
    QString statusColor() const { return AwakePageStatus::color(phase()); }
    QString statusTitle() const { return AwakePageStatus::title(phase()); }
    QString statusDetail() const;
    QVariantList actions() const;
    bool showsProgress() const { return phase().kind == AwakePagePhase::Kind::stopping; }
    bool showsFirstUseHint() const;

    AwakeMode displayedMode() const;
    std::optional<double> duration() const;
    QVariantList modeCards() const;
    bool modesEnabled() const { return phase().kind != AwakePagePhase::Kind::unavailable; }
    QString modeExplanation() const;
    bool showsDuration() const { return displayedMode() == AwakeMode::timed && modesEnabled(); }
    bool showsAddHour() const { return showsDuration() && settings().mode == AwakeMode::timed; }
    QVariantList durationChoices() const;
    int durationIndex() const;
    static QString durationLabel(double seconds);

    QString limitsSummary() const;
    int batteryFloor() const { return int(settings().batteryFloor); }
    QString batteryFloorText() const { return QString::number(settings().batteryFloor) + QStringLiteral("% battery"); }
    bool onlyOnPower() const { return settings().onlyOnPower; }
    bool darkenDisplay() const { return settings().darkenDisplay; }
    QString darkenNote() const;
    int taskGraceMinutes() const { return int(settings().taskGraceMinutes); }
    QString graceText() const { return QString::number(settings().taskGraceMinutes) + QStringLiteral(" min"); }
    QString batteryText() const;
    QString temperatureText() const;
    QString assistantsText() const;

    bool showingSafety() const { return m_showingSafety; }
    bool expandedSettings() const { return m_expandedSettings; }
    void setExpandedSettings(bool expanded);
    std::optional<AwakeMode> confirmingMode() const { return m_confirmingMode; }
    std::optional<double> confirmingDuration() const { return m_confirmingDuration; }

    // The status card's buttons, by their action names.
    Q_INVOKABLE void act(const QString &name);
    Q_INVOKABLE void chooseMode(const QString &mode);
    Q_INVOKABLE void chooseDuration(double seconds);
    Q_INVOKABLE void addHour();
    Q_INVOKABLE void setBatteryFloor(double value);
    Q_INVOKABLE void setOnlyOnPower(bool on);
    Q_INVOKABLE void setDarkenDisplay(bool on);
    Q_INVOKABLE void setTaskGraceMinutes(int minutes);
    // The stepper: 5 minutes down (-1) or up (1), within 0...60.
    Q_INVOKABLE void stepGrace(int direction);
    Q_INVOKABLE void confirmSafety();
    Q_INVOKABLE void cancelSafety();

    // The designed operations behind the controls.
    void choose(AwakeMode mode, std::optional<double> duration);
    // Ends once the helper's registration (when needed) has been tried.
    QCoro::Task<void> start(AwakeMode mode, std::optional<double> duration);
    void turnOff();
    QCoro::Task<void> checkAgain();
    QCoro::Task<void> tryAgain();

signals:
    void changed();
    void showingSafetyChanged();
    void expandedSettingsChanged();

private:
    AwakeSettings settings() const;
    bool preview() const;
    void editLimit(const std::function<void(AwakeSettings &)> &change);
    void followRemaining();
    static QCoro::Task<void> startTask(QPointer<AwakePageModel> page, AwakeMode mode, std::optional<double> duration);
    static QCoro::Task<void> refreshThenStart(QPointer<AwakePageModel> page, bool start);
    void setShowingSafety(bool showing);

    QPointer<AppModel> m_model;
    Clock &m_clock;
    std::optional<AwakeMode> m_confirmingMode;
    std::optional<double> m_confirmingDuration;
    bool m_showingSafety = false;
    bool m_expandedSettings = false;
    std::unique_ptr<Repeater> m_minute;
};

} // namespace marl
