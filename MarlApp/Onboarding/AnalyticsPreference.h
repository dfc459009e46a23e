#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marl {

class AppModel;
class MacAnalytics;

// The usage-sharing switch: the analytics consent, or in the interface preview a value of the
// switch's own that reaches nothing.
class AnalyticsPreference : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit AnalyticsPreference(QObject *parent = nullptr); // the shared model and analytics
    AnalyticsPreference(AppModel *model, MacAnalytics *analytics, QObject *parent = nullptr);

    bool enabled() const;
    void setEnabled(bool enabled);

    // The analytics the switches of this process use (none: the application's shared one).
    static void use(MacAnalytics *analytics);

signals:
    void enabledChanged();

private:
    QPointer<AppModel> m_model;
    QPointer<MacAnalytics> m_analytics;
    bool m_previewEnabled = true;
};

} // namespace marl
