#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace marl::WindowOwners {

// One window of a process as the window system describes it.
struct Window {
    quint32 id = 0;
    QStringList wmClass;
    std::optional<quint32> transientFor;
};

// The application each window belongs to: the one whose desktop entry names its class
// (StartupWMClass, through `claim`), else the one of the window it is transient for, a few steps
// up (LibreOffice's dialogs carry the class "soffice"); empty where none does.
std::vector<QString> of(const std::vector<Window> &windows, const std::function<QString(const QStringList &wmClass)> &claim);

// Whether the process of `appId` shows another application's windows beside its own: then only
// the windows it owns are its.
bool shared(const std::vector<QString> &owners, const QString &appId);

} // namespace marl::WindowOwners
