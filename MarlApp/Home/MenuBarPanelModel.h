#pragma once

#include "Runtime/Clock.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace marl {

class AppModel;

// What the menu-bar panel shows and does: the update notice, the header, the computer-use row, the
// lid-closed and meeting cards, the waiting decisions, the working sessions and the bottom row.
// Everything is read from the shared model and its services; nothing is kept between redraws
// except the meeting clock, which ticks every second on the views' clock while a recording runs.
class MenuBarPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool updateBlocks READ updateBlocks NOTIFY changed)
    Q_PROPERTY(QString updateMessage READ updateMessage NOTIFY changed)
    Q_PROPERTY(QString headerStatus READ headerStatus NOTIFY changed)
    Q_PROPERTY(QString headerColor READ headerColor NOTIFY changed)
    Q_PROPERTY(bool computerShown READ computerShown NOTIFY changed)
    Q_PROPERTY(bool computerActive READ computerActive NOTIFY changed)
    Q_PROPERTY(bool awakeHighlighted READ awakeHighlighted NOTIFY changed)
    Q_PROPERTY(QString awakeSubtitle READ awakeSubtitle NOTIFY changed)
    Q_PROPERTY(QString awakeMode READ awakeMode NOTIFY changed)
    Q_PROPERTY(bool meetingShown READ meetingShown NOTIFY changed)
    Q_PROPERTY(QString meetingPhase READ meetingPhase NOTIFY changed)
    Q_PROPERTY(bool meetingLive READ meetingLive NOTIFY changed)
    Q_PROPERTY(bool meetingHot READ meetingHot NOTIFY changed)
    Q_PROPERTY(bool meetingPaused READ meetingPaused NOTIFY changed)
    Q_PROPERTY(bool meetingOffered READ meetingOffered NOTIFY changed)
    Q_PROPERTY(QString meetingTitle READ meetingTitle NOTIFY changed)
    Q_PROPERTY(QString meetingStatus READ meetingStatus NOTIFY meetingStatusChanged)
    Q_PROPERTY(bool recordDisabled READ recordDisabled NOTIFY changed)
    Q_PROPERTY(QVariantList decisions READ decisions NOTIFY changed)
    Q_PROPERTY(QVariantList working READ working NOTIFY changed)
public:
    explicit MenuBarPanelModel(QObject *parent = nullptr);
    ~MenuBarPanelModel() override;

    bool updateBlocks() const;
    QString updateMessage() const;
    QString headerStatus() const;
    QString headerColor() const;
    bool computerShown() const;
    bool computerActive() const;
    bool awakeHighlighted() const;
    QString awakeSubtitle() const;
    QString awakeMode() const;
    bool meetingShown() const;
    QString meetingPhase() const;
    bool meetingLive() const;
    bool meetingHot() const;
    bool meetingPaused() const;
    bool meetingOffered() const;
    QString meetingTitle() const;
    QString meetingStatus() const;
    bool recordDisabled() const;
    QVariantList decisions() const;
    QVariantList working() const;

    // Selects the page, then brings the main window forward.
    Q_INVOKABLE void showPage(const QString &page);
    // The update notice's button: the main window without changing the page.
    Q_INVOKABLE void showMainWindow();
    Q_INVOKABLE void review(const QString &decisionId);
    Q_INVOKABLE void openSession(const QString &conversationKey);
    Q_INVOKABLE void quit();
    Q_INVOKABLE void stopComputerUse();
    Q_INVOKABLE void turnOffAwake();
    // A quick start: turns lid-closed mode on when it can be from here, else opens its page.
    // duration <= 0: no duration.
    Q_INVOKABLE void startAwake(const QString &mode, double duration);
    Q_INVOKABLE void extendAwake(double seconds);
    Q_INVOKABLE void toggleMeetingPause();
    Q_INVOKABLE void stopMeeting();
    Q_INVOKABLE void dismissMeetingOffer();
    Q_INVOKABLE void acceptMeetingOffer();
    Q_INVOKABLE void recordMeeting();

signals:
    void changed();
    void meetingStatusChanged();
    // A row or button asked for the main window; the panel closes.
    void dismissRequested();

private:
    AppModel &model() const;
    void followMeeting();

    std::unique_ptr<Repeater> m_tick;
};

} // namespace marl
