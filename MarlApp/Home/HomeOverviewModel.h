#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace marl {

class AppModel;

// What the home page's Mac overview, connection pill, set-up card, checklist, approvals card,
// session list and lid-closed indicator show, read from the shared model and kept in step with it.
// Each of those views holds one; the views only lay it out.
class HomeOverviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString pillName READ pillName NOTIFY changed)
    Q_PROPERTY(QString pillStatus READ pillStatus NOTIFY changed)
    Q_PROPERTY(QString pillColor READ pillColor NOTIFY changed)
    Q_PROPERTY(bool pillPulsing READ pillPulsing NOTIFY changed)
    Q_PROPERTY(QString pillTooltip READ pillTooltip NOTIFY changed)
    Q_PROPERTY(bool setupShown READ setupShown NOTIFY changed)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY changed)
    Q_PROPERTY(QString setupMessage READ setupMessage NOTIFY changed)
    Q_PROPERTY(QString setupButton READ setupButton NOTIFY changed)
    Q_PROPERTY(bool setupRunning READ setupRunning NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(bool showsChecklist READ showsChecklist NOTIFY changed)
    Q_PROPERTY(QString setupRunId READ setupRunId NOTIFY changed)
    Q_PROPERTY(QVariantList checklistRows READ checklistRows NOTIFY changed)
    Q_PROPERTY(bool hasIssue READ hasIssue NOTIFY changed)
    Q_PROPERTY(QString issueHeading READ issueHeading NOTIFY changed)
    Q_PROPERTY(QString issueReason READ issueReason NOTIFY changed)
    Q_PROPERTY(QString issueRecovery READ issueRecovery NOTIFY changed)
    Q_PROPERTY(QString issueDetails READ issueDetails NOTIFY changed)
    Q_PROPERTY(QString awakeStatus READ awakeStatus NOTIFY changed)
    Q_PROPERTY(QString awakeColor READ awakeColor NOTIFY changed)
    Q_PROPERTY(int decisionCount READ decisionCount NOTIFY changed)
    Q_PROPERTY(QVariantMap firstDecision READ firstDecision NOTIFY changed)
    Q_PROPERTY(QString firstDecisionTitle READ firstDecisionTitle NOTIFY changed)
    Q_PROPERTY(QString firstDecisionProvider READ firstDecisionProvider NOTIFY changed)
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY changed)
    Q_PROPERTY(QString noSessionsText READ noSessionsText NOTIFY changed)
public:
    explicit HomeOverviewModel(QObject *parent = nullptr);

    QString link() const;
    QString pillName() const;
    QString pillStatus() const;
    QString pillColor() const;
    bool pillPulsing() const;
    QString pillTooltip() const;
    bool setupShown() const;
    QString setupTitle() const;
    QString setupMessage() const;
    QString setupButton() const;
    bool setupRunning() const;
    bool reconnecting() const;
    bool showsChecklist() const;
    QString setupRunId() const;
    QVariantList checklistRows() const;
    bool hasIssue() const;
    QString issueHeading() const;
    QString issueReason() const;
    QString issueRecovery() const;
    QString issueDetails() const;
    QString awakeStatus() const;
    QString awakeColor() const;
    int decisionCount() const;
    QVariantMap firstDecision() const;
    QString firstDecisionTitle() const { return firstDecision().value(QStringLiteral("title")).toString(); }
    QString firstDecisionProvider() const { return firstDecision().value(QStringLiteral("provider"), QStringLiteral("claude")).toString(); }
    QVariantList sessions() const;
    QString noSessionsText() const;

    // The set-up card's button: starts the connector when it is stopped, else links this Mac.
    Q_INVOKABLE void pressSetupButton();
    // Puts the set-up failure's details on the clipboard; false when the clipboard refused them.
    Q_INVOKABLE bool copyDetails();
    Q_INVOKABLE void reviewFirstDecision();
    Q_INVOKABLE void openSession(const QString &conversationKey);
    Q_INVOKABLE void showPage(const QString &page);

signals:
    void changed();

private:
    AppModel &model() const;
    bool connectionConfirmed() const;
};

} // namespace marl
