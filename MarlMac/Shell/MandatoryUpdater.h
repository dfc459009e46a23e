#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marl {

// What the views read of the mandatory updater: whether it runs, whether a required update blocks
// work, and the status of the check and the installation.
class MandatoryUpdater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application model")
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    Q_PROPERTY(bool blocksWork READ blocksWork NOTIFY blocksWorkChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool showsManualCheck READ showsManualCheck WRITE setShowsManualCheck NOTIFY showsManualCheckChanged)
    Q_PROPERTY(bool checkingFeed READ checkingFeed NOTIFY checkingFeedChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool preparingInstallation READ preparingInstallation NOTIFY preparingInstallationChanged)

public:
    explicit MandatoryUpdater(QObject *parent = nullptr) : QObject(parent) {}

    bool started() const { return m_started; }
    bool blocksWork() const { return m_blocksWork; }
    QString message() const { return m_message; }
    bool showsManualCheck() const { return m_showsManualCheck; }
    bool checkingFeed() const { return m_checkingFeed; }
    bool failed() const { return m_failed; }
    bool hasProgress() const { return m_progress >= 0; }
    double progress() const { return m_progress < 0 ? 0 : m_progress; }
    QString version() const { return m_version; }
    bool preparingInstallation() const { return m_preparingInstallation; }

    // True while a required update keeps new work from starting.
    bool blocking() const { return m_started && m_blocksWork; }

    Q_INVOKABLE virtual void beginInstallation() { emit installationRequested(); }

    void setStarted(bool v) { if (v != m_started) { m_started = v; emit startedChanged(); } }
    void setBlocksWork(bool v) { if (v != m_blocksWork) { m_blocksWork = v; emit blocksWorkChanged(); } }
    void setMessage(const QString &v) { if (v != m_message) { m_message = v; emit messageChanged(); } }
    void setShowsManualCheck(bool v) { if (v != m_showsManualCheck) { m_showsManualCheck = v; emit showsManualCheckChanged(); } }
    void setCheckingFeed(bool v) { if (v != m_checkingFeed) { m_checkingFeed = v; emit checkingFeedChanged(); } }
    void setFailed(bool v) { if (v != m_failed) { m_failed = v; emit failedChanged(); } }
    // A negative value means no known progress.
    void setProgress(double v) { if (v != m_progress) { m_progress = v; emit progressChanged(); } }
    void setVersion(const QString &v) { if (v != m_version) { m_version = v; emit versionChanged(); } }
    void setPreparingInstallation(bool v) { if (v != m_preparingInstallation) { m_preparingInstallation = v; emit preparingInstallationChanged(); } }

signals:
    void startedChanged();
    void blocksWorkChanged();
    void messageChanged();
    void showsManualCheckChanged();
    void checkingFeedChanged();
    void failedChanged();
    void progressChanged();
    void versionChanged();
    void preparingInstallationChanged();
    void installationRequested();

private:
    bool m_started = false;
    bool m_blocksWork = false;
    QString m_message = QStringLiteral("Checking for updates…");
    bool m_showsManualCheck = false;
    bool m_checkingFeed = false;
    bool m_failed = false;
    double m_progress = -1;
    QString m_version;
    bool m_preparingInstallation = false;
};

} // namespace marl
