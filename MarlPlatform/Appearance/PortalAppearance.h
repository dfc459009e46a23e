#pragma once

#include "Appearance/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

#include <functional>

namespace marl {

// Reads org.freedesktop.appearance color-scheme from the desktop portal's settings and follows
// its SettingChanged signal. 1 means "prefer dark"; 0 (no preference), 2 (prefer light), a missing
// portal or any unreadable answer mean light. Beside it, org.gnome.desktop.interface
// enable-animations: false asks for reduced motion; anything else (or nothing) keeps motion on.
class PortalAppearance final : public SystemAppearance
{
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    Appearance appearance() const override { return m_appearance; }
    bool reduceMotion() const override { return m_reduceMotion; }

    // The first answers are read asynchronously; true once both have arrived (or failed).
    bool settled() const { return m_settled; }

    static Appearance fromColorScheme(const QVariant &value);
    static bool reduceMotionFrom(const QVariant &enableAnimations);

signals:
    void settledChanged();

private slots:
    void onSettingChanged(const QDBusMessage &message);

private:
    void apply(Appearance appearance);
    void applyReduceMotion(bool on);
    void read(const QString &ns, const QString &key, std::function<void(const QVariant &)> apply);

    QDBusConnection m_bus;
    Appearance m_appearance = Appearance::light;
    bool m_reduceMotion = false;
    int m_pendingReads = 0;
    bool m_settled = false;
};

} // namespace marl
