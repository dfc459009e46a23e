/*
 * Answers what the desktop currently allows computer control to do, and words those answers for
 * permission rows. The live functions build short-lived adapters, ask each one question and return
 * plain values, so no state is kept here between calls. The text functions work only from the
 * values passed in, so a caller reads a Status or FileManager first and then hands it over for its
 * sentences.
 */
#include "ComputerHost/ComputerPermissions.h"

#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/LiveAccessibility.h"
#include "Adapters/Linux/LiveScreenCapture.h"
#include "Adapters/ComputerPolicy.h"
#include "Adapters/Linux/InputSynth.h"
#include "Adapters/Linux/LinuxCatalog.h"
#include "Adapters/Linux/LiveApps.h"
#include "Adapters/Linux/LiveFinder.h"

#include <QGuiApplication>

namespace marl::ComputerPermissions {

QString appName()
{
    const QString display = QGuiApplication::applicationDisplayName();
    if (!display.isEmpty())
        return display;
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Marl") : name;
}

QString title(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return QStringLiteral("Accessibility");
    case PermissionKind::postEvents:
        return QStringLiteral("Keyboard and mouse control");
    case PermissionKind::screenRecording:
        return QStringLiteral("Screen Recording");
    }
    // Reached only by a value outside the enumerators; the row then gets an empty title.
    return {};
}

QString detail(PermissionKind kind, const Status &status, const QString &appName)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return QStringLiteral("Read the controls of an app and press them.");
    case PermissionKind::screenRecording:
        if (status.screenRecording)
            return QStringLiteral("See the app window so the phone can show a screenshot.");
        return QStringLiteral("Window screenshots need an X11 session.");
    case PermissionKind::postEvents:
        // The missing-extension sentence needs accessibility on and posting off. With both off,
        // the general sentence below is returned instead, so the row does not blame XTEST while
        // accessibility is still to be turned on.
        if (status.accessibility && !status.postEvents)
            return QStringLiteral("Accessibility is on, but this X session does not let %1 type and click "
                                  "(its XTEST extension is missing).")
                .arg(appName);
        return QStringLiteral("Type and click. The X server offers it through its XTEST extension.");
    }
    return {};
}

bool canRequest(PermissionKind kind) { return kind == PermissionKind::accessibility; }

QString missingHint(const QString &appName, bool x11Session)
{
    if (!x11Session)
        return QStringLiteral("Computer control needs an X11 session. Choose one when you sign in.");
    return QStringLiteral("Turn On switches on the desktop's accessibility support for %1 and your apps. "
                          "Apps that were already open may need a restart.")
        .arg(appName);
}

Status readLive()
{
    Status status;
    status.accessibility = LiveAccessibility().isTrusted();
    status.screenRecording = LiveScreenCapture().hasPermission();
    // The clock is a throwaway: this synthesiser lives only for the one question, so it need not
    // share the service's clock.
    status.postEvents = InputSynth(std::make_shared<PostedInputClock>()).canPost();
    return status;
}

FileManager fileManagerLive()
{
    // Must come before catalog() is read below, so that the lookup runs against the Linux catalog.
    LinuxCatalog::install();
    FileManager manager;
    const auto catalog = ComputerPolicy::catalog();
    const auto ids = catalog->idsWith(ComputerPolicy::AppRole::fileManager);
    // Without a file manager in the catalog the defaults go back: the name "Files", not ready.
    if (ids.empty())
        return manager;
    manager.name = catalog->displayName(ids.front());
    LiveApps apps(std::make_shared<SystemClock>());
    const auto running = apps.running(ids.front());
    // The name is already set here, so a file manager that is not running is still named, with
    // ready false.
    if (!running)
        return manager;
    LiveFinder finder;
    // Pins the finder to the process just found; the pid is copied into the callback.
    finder.fileManagerProcess = [pid = running->pid]() -> std::optional<qint64> { return pid; };
    // Only whether an answer came counts, not what it contains.
    manager.ready = finder.folders().has_value();
    return manager;
}

QString fileManagerTitle(const FileManager &manager)
{
    // A file manager called "Files" would read "Files files".
    if (manager.name.compare(QStringLiteral("Files"), Qt::CaseInsensitive) == 0)
        return manager.name;
    return QStringLiteral("%1 files").arg(manager.name);
}

QString fileManagerDetail(const FileManager &manager)
{
    return QStringLiteral("Copy or move files while %1 stays in the background.").arg(manager.name);
}

bool requestLive(PermissionKind kind)
{
    if (kind != PermissionKind::accessibility)
        return false;
    AtspiBus::enable();
    // The state is read back after enabling, and an unknown state counts as off.
    return AtspiBus::isEnabled().value_or(false);
}

} // namespace marl::ComputerPermissions
