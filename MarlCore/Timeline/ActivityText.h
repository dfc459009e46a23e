#pragma once

#include "Timeline/MarlTodo.h"
#include "Timeline/TimelineActivity.h"
#include "Timeline/TimelineTime.h"

namespace marl {

// The texts of an activity row: cleaned lines, people, times, the symbol and the shared text.
namespace ActivityText {

struct Timing {
    QString clock;
    QString observed;
    bool operator==(const Timing &) const = default;
};
struct Share {
    QString title;
    QString message;
    bool operator==(const Share &) const = default;
};

QString plain(const QString &text);
QString peopleLabel(const QStringList &names);
QString clock(const QString &date, const std::optional<QString> &reference, const GregorianCalendar &calendar,
              const QLocale &locale);
QString range(const TimelineActivity &activity, const QDateTime &now, const GregorianCalendar &calendar,
              const QLocale &locale);
Timing timing(const TimelineActivity &activity, const QDateTime &now, const GregorianCalendar &calendar,
              const QLocale &locale);
QString icon(const QString &headline, const std::optional<QString> &category);
Share shareText(const TimelineActivity &activity, const QList<MarlTodo> &todos, const QDateTime &now);

} // namespace ActivityText

} // namespace marl
