#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace marl {

// Which session the sessions and projects pages show, and the attempt to take control of one.
struct SessionNavigation {
    // Equal only to itself: a second attempt on the same session never matches the first.
    struct Attempt {
        QString key;
        QUuid id = QUuid::createUuid();
        bool operator==(const Attempt &) const = default;
    };

    std::optional<QString> displayed;
    std::optional<Attempt> opening;
    std::optional<QString> error;
    bool isReading = false;

    static SessionNavigation display(std::optional<QString> key) { return {std::move(key), std::nullopt, std::nullopt, false}; }
    static SessionNavigation reading(QString key) { return {std::move(key), std::nullopt, std::nullopt, true}; }

    void begin(const Attempt &attempt)
    {
        opening = attempt;
        error.reset();
    }
    bool accept(const Attempt &attempt)
    {
        if (opening != attempt)
            return false;
        isReading = false;
        displayed = attempt.key;
        return true;
    }
    void finish(const Attempt &attempt, const std::optional<QString> &message)
    {
        if (opening != attempt)
            return;
        opening.reset();
        error = displayed == attempt.key ? message : std::nullopt;
    }

    bool operator==(const SessionNavigation &) const = default;
};

} // namespace marl
