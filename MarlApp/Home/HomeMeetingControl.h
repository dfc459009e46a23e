#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace marl {

// The meeting recorder as the menu-bar panel's meeting card sees it, and the calls it makes. The
// source of every call is the analytics value naming where the user acted ("menu_bar").
class HomeMeetingControl : public QObject
{
    Q_OBJECT
public:
    enum class Phase { idle, starting, recording, stopping };

    struct Summary {
        Phase phase = Phase::idle;
        bool paused = false;
        std::optional<QString> offerAppName; // the application of a call offered for recording
        std::optional<QDateTime> recordingStarted;
        bool operator==(const Summary &) const = default;
    };

    using QObject::QObject;

    virtual Summary summary() const = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void stop() = 0;
    virtual void dismissOffer(const QString &source) = 0;
    virtual void acceptOffer(const QString &source) = 0;
    virtual void record(const QString &source) = 0;

signals:
    void changed();
};

} // namespace marl
