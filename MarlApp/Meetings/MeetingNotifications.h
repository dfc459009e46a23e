#pragma once

#include <QString>
#include <QVariantMap>

namespace marl {

// One notification of the recorder. A later one with the same identifier replaces it.
struct MeetingNotification {
    QString identifier;
    QString category; // empty: no buttons
    QString title;
    QString body;
    // What an answer to it carries: "page", and the "meetingActionToken" of the offer or recording.
    QVariantMap userInfo;

    bool operator==(const MeetingNotification &) const = default;
};

// The desktop's notifications as the recorder uses them.
class MeetingNotifications {
public:
    virtual ~MeetingNotifications() = default;
    // False: nothing is posted and nothing removed.
    virtual bool available() const = 0;
    virtual void post(const MeetingNotification &notification) = 0;
    // Withdraws the shown notification and one still on its way.
    virtual void remove(const QString &identifier) = 0;
};

} // namespace marl
