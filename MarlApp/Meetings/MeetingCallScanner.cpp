/*
 * Joins three sources into one scan: the running processes, the sound server's recording clients
 * and the window titles. Running processes are first grouped by call application; that grouping
 * fills the running set and later supplies the process ids for a browser's title lookup. Each
 * recording client then becomes one user in the result, whether or not its application is known.
 */
#include "Meetings/MeetingCallScanner.h"

#include "Apps/ProcessIdentities.h"
#include "Audio/SoundServer.h"
#include "Meetings/MeetingLog.h"
#include "Windows/WindowTitles.h"

#include <QHash>

#include <mutex>

namespace marl {

namespace {

class LinuxCallScanner final : public MeetingCallScanner {
public:
    LinuxCallScanner(std::shared_ptr<SoundServer> sound, std::shared_ptr<ProcessIdentities> processes,
                     std::shared_ptr<WindowTitles> titles)
        : m_sound(std::move(sound)), m_processes(std::move(processes)), m_titles(std::move(titles))
    {
    }

    MeetingCallScan scan() override
    {
        // Held for the whole scan, so calls from several threads take turns; it also guards the
        // lazily made m_titles and the m_toldNoTitles flag.
        std::lock_guard guard(m_lock);
        if (!m_titles)
            m_titles = WindowTitles::system();
        MeetingCallScan result;

        // Every process, by the designed application it stands for.
        QHash<QString, QList<qint64>> pidsByApp;
        const auto running = m_processes->running();
        for (auto it = running.cbegin(); it != running.cend(); ++it) {
            if (const auto app = MeetingCalls::appForProcess(it.key())) {
                result.running.insert(*app);
                // Several process identities can map to the same application, so their ids are
                // added together rather than replaced.
                pidsByApp[*app] += it.value();
            }
        }

        const bool titles = m_titles->available();
        if (!titles && !m_toldNoTitles) {
            m_toldNoTitles = true;
            qCInfo(logMeetings, "no X display answers: browsers count as calls only through a calendar event with a call link");
        }
        // An empty optional is stored as well, so a browser without a title is not asked again for
        // its other recording processes.
        QHash<QString, std::optional<QString>> titleByApp; // each browser asked once per scan
        for (qint64 pid : m_sound->recordingClients()) {
            MeetingMicUser user;
            user.pid = qint32(pid);
            // A process that stands for no known application keeps an empty bundleID and still
            // goes into the users.
            user.bundleID = MeetingCalls::appForProcess(m_processes->identity(pid)).value_or(QString());
            const auto app = MeetingCalls::app(user.bundleID);
            if (titles && app && app->browser) {
                if (!titleByApp.contains(app->id)) {
                    // The recording process may have started after the running list was read, so
                    // its own id is added; the set drops it if it is already there.
                    const QList<qint64> pids = pidsByApp.value(app->id) + QList<qint64>{pid};
                    titleByApp.insert(app->id, m_titles->frontTitle(QSet<qint64>(pids.cbegin(), pids.cend())));
                }
                user.windowTitle = titleByApp.value(app->id);
            }
            result.users.append(user);
        }
        return result;
    }

private:
    std::mutex m_lock;
    std::shared_ptr<SoundServer> m_sound;
    std::shared_ptr<ProcessIdentities> m_processes;
    std::shared_ptr<WindowTitles> m_titles;
    bool m_toldNoTitles = false;
};

} // namespace

std::shared_ptr<MeetingCallScanner> MeetingCallScanner::system()
{
    // Without titles given, the first scan() creates the system's, on the thread that scans.
    return make(SoundServer::system(), std::make_shared<ProcessIdentities>(), nullptr);
}

std::shared_ptr<MeetingCallScanner> MeetingCallScanner::make(std::shared_ptr<SoundServer> sound, std::shared_ptr<ProcessIdentities> processes,
                                                             std::shared_ptr<WindowTitles> titles)
{
    return std::make_shared<LinuxCallScanner>(std::move(sound), std::move(processes), std::move(titles));
}

} // namespace marl
