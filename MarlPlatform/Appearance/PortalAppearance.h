#pragma once

#include "Appearance/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

namespace marl {

// Reads org.freedesktop.appearance color-scheme from the desktop portal's settings and follows
// its SettingChanged signal. 1 means "prefer dark"; 0 (no preference), 2 (prefer light), a missing
// portal or any unreadable answer mean light.
class PortalAppearance final : public SystemAppearance
{
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    Appearance appearance() const override { return m_appearance; }

    // The first answer is read asynchronously; true once it has arrived (or failed).
    bool settled() const { return m_settled; }

    static Appearance fromColorScheme(const QVariant &value);

signals:
    void settledChanged();

private slots:
    void onSettingChanged(const QDBusMessage &message);

private:
    void apply(Appearance appearance);

    QDBusConnection m_bus;
    Appearance m_appearance = Appearance::light;
    bool m_settled = false;
};

} // namespace marl
