#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace marl {

// Asks the user to choose folders in the desktop's own chooser window.
class FolderChooser
{
public:
    struct Request {
        QString title;       // the chooser's title: what the folders are for
        QString acceptLabel; // the confirm button
        bool multiple = true;
    };
    enum class Outcome { chosen, cancelled, unavailable };
    struct Answer {
        Outcome outcome = Outcome::cancelled;
        QStringList folders; // local paths, in the chooser's order
    };

    virtual ~FolderChooser() = default;
    // Whether the chooser can be asked at all; asks the desktop, so callers keep the answer.
    virtual bool available() const = 0;
    // `done` runs once, later, on the caller's thread, unless `context` is gone by then.
    virtual void choose(const Request &request, QObject *context, std::function<void(Answer)> done) = 0;

    // The desktop portal's chooser unless a test installed another.
    static FolderChooser &shared();
    static void use(FolderChooser *chooser);
};

// The desktop portal's FileChooser (OpenFile with directories only), on the session bus.
class PortalFolderChooser final : public FolderChooser
{
public:
    explicit PortalFolderChooser(QDBusConnection bus = QDBusConnection::sessionBus());
    bool available() const override;
    void choose(const Request &request, QObject *context, std::function<void(Answer)> done) override;

    // Local paths of the portal's file addresses; anything else is left out.
    static QStringList localFolders(const QStringList &uris);

private:
    QDBusConnection m_bus;
};

} // namespace marl
