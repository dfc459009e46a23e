#pragma once

#include "Timeline/TimelineActivity.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace marl {

struct FoodEntry {
    enum class Nutrient { kcal, protein, carbs, fat };
    enum class NutrientState { missing, exact, estimated };
    static constexpr Nutrient allNutrients[] = {Nutrient::kcal, Nutrient::protein, Nutrient::carbs, Nutrient::fat};

    QString id;
    std::optional<QString> requestId;
    std::optional<QString> eatenAt;
    QString createdAt;
    QString name;
    std::optional<double> kcal;
    std::optional<double> protein;
    std::optional<double> carbs;
    std::optional<double> fat;
    QStringList numbersSaid;
    bool estimated = true;
    bool live = true;

    std::optional<double> value(Nutrient nutrient) const;
    NutrientState state(Nutrient nutrient) const;
    bool operator==(const FoodEntry &) const = default;
};

struct WorkoutEntry {
    QString id;
    std::optional<QString> doneAt;
    QString createdAt;
    QString type = QStringLiteral("other");
    QString exercise;
    std::optional<double> sets;
    std::optional<double> reps;
    std::optional<double> weight;
    std::optional<QString> weightUnit;
    bool addedWeight = false;
    std::optional<double> seconds;
    std::optional<double> meters;
    std::optional<QString> distanceSaid;
    std::optional<double> bandSteps;
    std::optional<double> bandSeconds;
    std::optional<double> bandMinuteSteps;
    bool bandPending = false;
    std::optional<QString> bandTo;
    bool live = true;

    bool operator==(const WorkoutEntry &) const = default;
};

struct LogGroup {
    enum class Kind { food, workout };

    QString id;
    Kind kind = Kind::food;
    QString at;
    QString title;
    QList<FoodEntry> food;
    QList<WorkoutEntry> workouts;

    bool operator==(const LogGroup &) const = default;
};

// The day's food and workout logs: decoding, grouping and the texts of their rows.
namespace DayLogs {

std::optional<QList<LogGroup>> decode(const QByteArray &data);
QList<LogGroup> groups(const QList<FoodEntry> &food, const QList<WorkoutEntry> &workouts);
QList<QList<WorkoutEntry>> blocks(const QList<WorkoutEntry> &workouts);
QString listTitle(const QStringList &names);

QString title(const LogGroup &group);
QString workoutSummary(const WorkoutEntry &entry);
struct Names {
    QStringList names;
    qsizetype more = 0;
    bool operator==(const Names &) const = default;
};
Names workoutNames(const LogGroup &group, qsizetype max);
bool open(const LogGroup &group);
double kcal(const LogGroup &group);
// The number text of the log rows: whole numbers plain, else one decimal without a trailing ".0".
QString format(double value);
// A nutrition figure: US English grouping and decimal point, at most three fraction digits,
// whatever the user's locale.
QString number(double value);

QHash<QString, QString> runningTotals(const QList<LogGroup> &groups,
                                      const std::function<QString(const QString &)> &clock);
bool hides(const TimelineActivity &activity, const QList<LogGroup> &groups);
// The same with each group's time read beforehand: `times[i]` is the time of `groups[i]` in
// milliseconds since 1970, none when it does not parse.
bool hides(const TimelineActivity &activity, const QList<LogGroup> &groups, const QList<std::optional<qint64>> &times);

} // namespace DayLogs

} // namespace marl
