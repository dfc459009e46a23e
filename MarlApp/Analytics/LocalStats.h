#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <utility>

namespace marl {

class UserDefaults;

// How this computer has been used, kept only in the user defaults ("stats.local") and never sent.
struct LocalStats {
    qint64 tasksSent = 0;
    qint64 approvalsAnswered = 0;
    double awakeSeconds = 0;
    // Days of use, "yyyy-MM-dd" in the local time zone, without repeats, in the order added.
    QStringList activeDays;
    QDateTime firstUse;

    bool operator==(const LocalStats &) const = default;

    static constexpr qsizetype maxActiveDays = 400;

    // A record with nothing counted yet, first used now.
    static LocalStats fresh(const QDateTime &now);
    // The stored record, or a fresh one when none is stored or it does not decode.
    static LocalStats load(UserDefaults &defaults, const QDateTime &now);
    // Stores the record; a record the stored form cannot carry (a non-finite time) is not stored.
    void save(UserDefaults &defaults) const;

    // Adds the local day of `date` (the last 400 days are kept).
    void markActive(const QDateTime &date, const QTimeZone &zone = QTimeZone::systemTimeZone());

    // The current and longest runs of consecutive active days. The current run ends today or
    // yesterday.
    struct Streaks {
        int current = 0;
        int longest = 0;
        bool operator==(const Streaks &) const = default;
    };
    static Streaks streaks(const QStringList &days, const QDateTime &today, const QTimeZone &zone = QTimeZone::systemTimeZone());

    // The stored form: a JSON object with all five keys, "firstUse" in seconds since 2001-01-01 UTC.
    QByteArray encoded() const;
    static std::optional<LocalStats> decoded(const QByteArray &json);

    static inline const QString defaultsKey = QStringLiteral("stats.local");
};

} // namespace marl
