#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace marl {

// Who a process is, as call detection asks: its flatpak application id when it runs in a
// flatpak sandbox, else the file name of its executable. Read from /proc (a test gives its own
// tree), never from anything the process says about itself.
class ProcessIdentities {
public:
    explicit ProcessIdentities(QString procRoot = QStringLiteral("/proc")) : m_root(std::move(procRoot)) {}

    // Empty when the process is gone or unreadable.
    QString identity(qint64 pid) const;
    // Every readable process, by identity.
    QHash<QString, QList<qint64>> running() const;

private:
    QString m_root;
};

} // namespace marl
