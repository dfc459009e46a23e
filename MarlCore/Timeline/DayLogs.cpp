#include "Timeline/DayLogs.h"

#include "Timeline/TimelineTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace marl {

std::optional<double> FoodEntry::value(Nutrient nutrient) const
{
    switch (nutrient) {
    case Nutrient::kcal:
        return kcal;
    case Nutrient::protein:
        return protein;
    case Nutrient::carbs:
        return carbs;
    case Nutrient::fat:
        return fat;
    }
    return std::nullopt;
}

FoodEntry::NutrientState FoodEntry::state(Nutrient nutrient) const
{
    static const char *const words[] = {"kcal", "protein", "carbs", "fat"};
    if (!value(nutrient))
        return NutrientState::missing;
    if (numbersSaid.contains(QLatin1String(words[int(nutrient)])))
        return NutrientState::exact;
    if (nutrient != Nutrient::kcal)
        return NutrientState::estimated;
    return estimated ? NutrientState::estimated : NutrientState::exact;
}

namespace DayLogs {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

// A finite JSON number; strings of digits and Booleans are not numbers.
std::optional<double> number(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

std::optional<QString> str(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<FoodEntry> foodItem(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = str(o, "id");
    const auto name = str(o, "name");
    if (!id || !name)
        return std::nullopt;
    const auto status = str(o, "status");
    if (status == QLatin1String("deleted"))
        return std::nullopt;
    FoodEntry f;
    f.id = *id;
    f.name = *name;
    f.live = status != QLatin1String("provisional");
    f.requestId = str(o, "request_id");
    f.eatenAt = str(o, "eaten_at");
    f.createdAt = str(o, "created_at").value_or(QString());
    f.kcal = number(o.value(QLatin1String("kcal")));
    f.protein = number(o.value(QLatin1String("protein_g")));
    f.carbs = number(o.value(QLatin1String("carbs_g")));
    f.fat = number(o.value(QLatin1String("fat_g")));
    for (const QJsonValue &said : o.value(QLatin1String("numbers_said")).toArray()) {
        if (said.isString())
            f.numbersSaid.append(said.toString());
    }
    const QJsonValue estimated = o.value(QLatin1String("estimated"));
    f.estimated = estimated.isBool() ? estimated.toBool() : true;
    return f;
}

std::optional<WorkoutEntry> workoutItem(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = str(o, "id");
    const auto exercise = str(o, "exercise");
    if (!id || !exercise)
        return std::nullopt;
    const auto status = str(o, "status");
    if (status == QLatin1String("deleted"))
        return std::nullopt;
    WorkoutEntry w;
    w.id = *id;
    w.exercise = *exercise;
    w.live = status != QLatin1String("provisional");
    w.doneAt = str(o, "done_at");
    w.createdAt = str(o, "created_at").value_or(QString());
    w.type = str(o, "type").value_or(QStringLiteral("other"));
    w.sets = number(o.value(QLatin1String("sets")));
    w.reps = number(o.value(QLatin1String("reps")));
    w.weight = number(o.value(QLatin1String("weight_value")));
    w.weightUnit = str(o, "weight_unit_said");
    const QJsonValue added = o.value(QLatin1String("added_weight"));
    w.addedWeight = added.isBool() && added.toBool();
    w.seconds = number(o.value(QLatin1String("seconds")));
    w.meters = number(o.value(QLatin1String("meters")));
    w.distanceSaid = str(o, "distance_said");
    w.bandSteps = number(o.value(QLatin1String("band_steps")));
    const QJsonValue band = o.value(QLatin1String("band_minutes"));
    if (band.isObject()) {
        const QJsonObject b = band.toObject();
        w.bandSeconds = number(b.value(QLatin1String("seconds")));
        w.bandMinuteSteps = number(b.value(QLatin1String("steps")));
        w.bandPending = str(b, "status") == QLatin1String("pending");
        w.bandTo = str(b, "to");
    }
    return w;
}

QString workoutTime(const WorkoutEntry &w)
{
    return w.doneAt ? *w.doneAt : w.createdAt;
}

// Earliest first; a missing date counts as the earliest possible one.
bool earlier(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a || !b)
        return !a && b;
    return *a < *b;
}

QStringList distinctExercises(const LogGroup &group)
{
    QStringList names;
    for (const auto &w : group.workouts) {
        if (!names.contains(w.exercise))
            names.append(w.exercise);
    }
    return names;
}

qint64 roundHalfAway(double v)
{
    return qint64(std::round(v));
}

qint64 workoutMinutes(const LogGroup &group)
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    for (const auto &w : group.workouts) {
        const auto date = TimelineTime::date(w.doneAt ? w.doneAt : std::optional<QString>(w.createdAt));
        if (!date)
            continue;
        if (!start || *date < *start)
            start = date;
        QDateTime workoutEnd = *date;
        const auto bandTo = (w.bandTo && !w.bandTo->isEmpty()) ? TimelineTime::date(w.bandTo) : std::nullopt;
        if (bandTo)
            workoutEnd = std::max(*date, *bandTo);
        else if (group.workouts.size() == 1 && w.seconds)
            workoutEnd = date->addMSecs(qint64(std::llround(*w.seconds * 1000.0)));
        if (!end || workoutEnd > *end)
            end = workoutEnd;
    }
    if (!start || !end)
        return 0;
    return roundHalfAway(double(start->msecsTo(*end)) / 1000.0 / 60.0);
}

QString localeDecimal(double value, const QLocale &locale)
{
    QString text = locale.toString(value, 'f', 3);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

} // namespace

QString format(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == std::round(value) && std::fabs(value) < 9.0e18)
        return QString::number(qint64(value));
    QString text = QString::asprintf("%.1f", value);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QString number(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    return localeDecimal(value, QLocale(QLocale::English, QLocale::UnitedStates));
}

std::optional<QList<LogGroup>> decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QJsonObject root = doc.object();
    if (const QJsonValue envelope = root.value(QLatin1String("data")); envelope.isObject())
        root = envelope.toObject();

    QList<FoodEntry> food;
    const QJsonValue items = root.value(QLatin1String("food")).toObject().value(QLatin1String("items"));
    for (const QJsonValue &element : items.toArray()) {
        if (auto f = foodItem(element))
            food.append(std::move(*f));
    }
    QList<WorkoutEntry> workouts;
    for (const QJsonValue &element : root.value(QLatin1String("workouts")).toArray()) {
        if (auto w = workoutItem(element))
            workouts.append(std::move(*w));
    }
    return groups(food, workouts);
}

QList<LogGroup> groups(const QList<FoodEntry> &food, const QList<WorkoutEntry> &workouts)
{
    QList<LogGroup> out;
    for (const auto &item : food) {
        const QString key = QStringLiteral("food:") + (item.requestId ? *item.requestId : item.id);
        auto it = std::find_if(out.begin(), out.end(), [&](const LogGroup &g) { return g.id == key; });
        if (it == out.end()) {
            LogGroup g;
            g.id = key;
            g.kind = LogGroup::Kind::food;
            g.at = item.eatenAt ? *item.eatenAt : item.createdAt;
            out.append(g);
            it = out.end() - 1;
        }
        it->food.append(item);
    }
    for (auto &g : out) {
        QStringList names;
        for (const auto &f : std::as_const(g.food))
            names.append(f.name);
        g.title = listTitle(names);
    }
    for (const auto &block : blocks(workouts)) {
        LogGroup g;
        g.id = QStringLiteral("workout:") + block.first().id;
        g.kind = LogGroup::Kind::workout;
        g.at = workoutTime(block.first());
        QStringList names;
        for (const auto &w : block)
            names.append(w.exercise);
        g.title = listTitle(names);
        g.workouts = block;
        out.append(g);
    }
    std::stable_sort(out.begin(), out.end(), [](const LogGroup &a, const LogGroup &b) {
        return earlier(TimelineTime::date(a.at), TimelineTime::date(b.at));
    });
    return out;
}

QList<QList<WorkoutEntry>> blocks(const QList<WorkoutEntry> &workouts)
{
    QList<WorkoutEntry> sorted = workouts;
    std::stable_sort(sorted.begin(), sorted.end(), [](const WorkoutEntry &a, const WorkoutEntry &b) {
        return earlier(TimelineTime::date(workoutTime(a)), TimelineTime::date(workoutTime(b)));
    });
    QList<QList<WorkoutEntry>> out;
    for (const auto &w : sorted) {
        if (!out.isEmpty()) {
            const auto date = TimelineTime::date(workoutTime(w));
            const auto previous = TimelineTime::date(workoutTime(out.last().last()));
            if (date && previous && previous->msecsTo(*date) <= 3600 * 1000) {
                out.last().append(w);
                continue;
            }
        }
        out.append({w});
    }
    return out;
}

QString listTitle(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    static const QRegularExpression capitalised(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z][^A-Z]*")));
    QStringList n{names.first()};
    for (qsizetype i = 1; i < names.size(); ++i) {
        QString name = names[i];
        if (capitalised.match(name).hasMatch())
            name[0] = name[0].toLower();
        n.append(name);
    }
    switch (n.size()) {
    case 1:
        return n[0];
    case 2:
        return n[0] + QStringLiteral(" and ") + n[1];
    case 3:
        return n[0] + QStringLiteral(", ") + n[1] + QStringLiteral(" and ") + n[2];
    default:
        return n[0] + QStringLiteral(", ") + n[1] + QStringLiteral(" and ") + QString::number(n.size() - 2)
               + QStringLiteral(" more");
    }
}

QString workoutSummary(const WorkoutEntry &e)
{
    const auto positive = [](const std::optional<double> &v) { return v && *v > 0; };
    const bool noCounts = (!e.sets || *e.sets == 0) && (!e.reps || *e.reps == 0);
    const bool cardio = e.type == QLatin1String("cardio")
                        || (noCounts && (positive(e.seconds) || positive(e.meters) || e.bandSeconds || e.bandPending));
    QStringList parts;
    if (!cardio) {
        const double s = e.sets.value_or(0);
        const double r = e.reps.value_or(0);
        if (s > 1 && r > 0)
            parts.append(format(s) + QStringLiteral("\u00D7") + format(r));
        else if (s > 0 && s <= 1 && r > 0)
            parts.append(format(r) + QStringLiteral(" reps"));
        else if (s > 0 && r <= 0)
            parts.append(format(s) + QStringLiteral(" sets \u00B7 reps?"));
        else if (s <= 0 && r > 0)
            parts.append(format(r) + QStringLiteral(" reps"));
        if (positive(e.weight)) {
            parts.append((e.addedWeight ? QStringLiteral("+") : QString()) + format(*e.weight) + QLatin1Char(' ')
                         + e.weightUnit.value_or(QStringLiteral("lb")));
        }
        return parts.join(separator);
    }
    const auto duration = e.seconds ? e.seconds : e.bandSeconds;
    if (positive(duration))
        parts.append(QString::number(std::max<qint64>(1, roundHalfAway(*duration / 60.0))) + QStringLiteral(" min"));
    if (positive(e.meters))
        parts.append(e.distanceSaid ? *e.distanceSaid : format(*e.meters / 1000.0) + QStringLiteral(" km"));
    const auto steps = e.bandSteps ? e.bandSteps : e.bandMinuteSteps;
    if (positive(steps))
        parts.append(localeDecimal(*steps, QLocale()) + QStringLiteral(" steps"));
    if (parts.isEmpty())
        return e.bandPending ? QStringLiteral("Band data pending") : QStringLiteral("Logged");
    return parts.join(separator);
}

QString title(const LogGroup &group)
{
    if (group.kind == LogGroup::Kind::food)
        return group.title;
    const QStringList names = distinctExercises(group);
    static const QRegularExpression generic(
        QRegularExpression::anchoredPattern(QStringLiteral("workout|exercise|training|gym|session|other")),
        QRegularExpression::CaseInsensitiveOption);
    if (names.size() == 1) {
        QString trimmedName = names.first();
        while (!trimmedName.isEmpty() && (trimmedName.front() == QLatin1Char(' ') || trimmedName.front() == QLatin1Char('\t')))
            trimmedName.remove(0, 1);
        while (!trimmedName.isEmpty() && (trimmedName.back() == QLatin1Char(' ') || trimmedName.back() == QLatin1Char('\t')))
            trimmedName.chop(1);
        if (!generic.match(trimmedName).hasMatch()) {
            const QString &name = names.first();
            if (group.workouts.size() == 1) {
                const QString s = workoutSummary(group.workouts.first());
                return (s.isEmpty() || s == QLatin1String("Logged")) ? name : name + separator + s;
            }
            double totalSets = 0;
            bool sameReps = true;
            for (const auto &w : group.workouts) {
                totalSets += w.sets.value_or(1);
                if (w.reps != group.workouts.first().reps)
                    sameReps = false;
            }
            const auto reps = group.workouts.first().reps;
            if (sameReps && reps && *reps != 0)
                return name + separator + format(totalSets) + QStringLiteral("\u00D7") + format(*reps);
            return name + separator + format(totalSets) + QStringLiteral(" sets");
        }
    }
    bool allCardio = true;
    bool noneCardio = true;
    for (const auto &w : group.workouts) {
        if (w.type == QLatin1String("cardio"))
            noneCardio = false;
        else
            allCardio = false;
    }
    QString base = (names.size() == 2 && (allCardio || noneCardio)) ? listTitle(names) : QStringLiteral("Workout");
    const qint64 minutes = workoutMinutes(group);
    if (minutes >= 1)
        base += separator + QString::number(minutes) + QStringLiteral("\u00A0min");
    return base;
}

Names workoutNames(const LogGroup &group, qsizetype max)
{
    const QStringList names = distinctExercises(group);
    max = std::max<qsizetype>(0, max);
    return {names.mid(0, max), std::max<qsizetype>(0, names.size() - max)};
}

bool open(const LogGroup &group)
{
    return std::any_of(group.food.cbegin(), group.food.cend(), [](const FoodEntry &f) { return !f.live; })
           || std::any_of(group.workouts.cbegin(), group.workouts.cend(), [](const WorkoutEntry &w) { return !w.live; });
}

double kcal(const LogGroup &group)
{
    double sum = 0;
    for (const auto &f : group.food) {
        if (f.live)
            sum += f.kcal.value_or(0);
    }
    return sum;
}

QHash<QString, QString> runningTotals(const QList<LogGroup> &groups,
                                      const std::function<QString(const QString &)> &clock)
{
    struct Total {
        double value = 0;
        qint64 known = 0;
        qint64 missing = 0;
        bool estimated = false;
    };
    QList<LogGroup> food;
    for (const auto &g : groups) {
        if (g.kind == LogGroup::Kind::food)
            food.append(g);
    }
    std::stable_sort(food.begin(), food.end(), [](const LogGroup &a, const LogGroup &b) {
        return earlier(TimelineTime::date(a.at), TimelineTime::date(b.at));
    });
    Total totals[4];
    const auto text = [&](FoodEntry::Nutrient n, const QString &unit) {
        const Total &t = totals[int(n)];
        const QString figure = t.known >= 1 ? number(t.value) : QStringLiteral("\u2014");
        QStringList marks;
        if (t.estimated)
            marks.append(QStringLiteral("estimated"));
        if (t.known >= 1 && t.missing >= 1)
            marks.append(QStringLiteral("partial total"));
        QString out = figure + QStringLiteral("\u00A0") + unit;
        if (!marks.isEmpty())
            out += QStringLiteral(" (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        return out;
    };
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, QString> out;
    for (const auto &g : std::as_const(food)) {
        for (const auto &item : g.food) {
            if (!item.live)
                continue;
            for (const auto n : FoodEntry::allNutrients) {
                Total &t = totals[int(n)];
                const auto v = item.value(n);
                if (!v) {
                    ++t.missing;
                    continue;
                }
                t.value += *v;
                ++t.known;
                if (item.state(n) == FoodEntry::NutrientState::estimated)
                    t.estimated = true;
            }
        }
        QString time = clock(g.at);
        time.replace(spaces, QStringLiteral("\u00A0"));
        out.insert(g.id, QStringLiteral("By ") + time + separator + text(FoodEntry::Nutrient::kcal, QStringLiteral("kcal"))
                             + QStringLiteral(" \u00B7 protein ") + text(FoodEntry::Nutrient::protein, QStringLiteral("g"))
                             + QStringLiteral(" \u00B7 carbs ") + text(FoodEntry::Nutrient::carbs, QStringLiteral("g"))
                             + QStringLiteral(" \u00B7 fat ") + text(FoodEntry::Nutrient::fat, QStringLiteral("g")));
    }
    return out;
}

bool hides(const TimelineActivity &activity, const QList<LogGroup> &groups)
{
    QList<std::optional<qint64>> times;
    times.reserve(groups.size());
    for (const auto &g : groups) {
        const auto at = g.at.isEmpty() ? std::nullopt : TimelineTime::date(g.at);
        times.append(at ? std::optional<qint64>(at->toMSecsSinceEpoch()) : std::nullopt);
    }
    return hides(activity, groups, times);
}

bool hides(const TimelineActivity &activity, const QList<LogGroup> &groups, const QList<std::optional<qint64>> &times)
{
    const auto start = TimelineTime::date(activity.firstHeardAt);
    const auto end = TimelineTime::date(activity.endedAt ? *activity.endedAt : activity.lastHeardAt);
    if (!start || !end)
        return false;
    const qint64 from = start->toMSecsSinceEpoch() - 900 * 1000;
    const qint64 to = end->toMSecsSinceEpoch() + 900 * 1000;
    const auto near = [&](qsizetype i) { return times.at(i) && *times.at(i) >= from && *times.at(i) <= to; };
    bool anyNear = false;
    for (qsizetype i = 0; i < groups.size() && i < times.size() && !anyNear; ++i)
        anyNear = near(i);
    // The headline is read only when some log lies near the activity.
    if (!anyNear)
        return false;
    static const QRegularExpression mealWords(
        QStringLiteral("\\b(breakfast|lunch|dinner|meal|snack|eat|ate|coffee|restaurant)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression workoutWords(
        QStringLiteral("\\b(workout|gym|run|running|exercise|training|lift|walk)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const bool mealLike = activity.icon == QLatin1String("meal") || activity.icon == QLatin1String("coffee")
                          || mealWords.match(activity.headline).hasMatch();
    const bool workoutLike = activity.icon == QLatin1String("workout") || activity.icon == QLatin1String("walk")
                             || workoutWords.match(activity.headline).hasMatch();
    if (!mealLike && !workoutLike)
        return false;
    for (qsizetype i = 0; i < groups.size() && i < times.size(); ++i) {
        const auto &g = groups.at(i);
        if (!near(i))
            continue;
        if ((g.kind == LogGroup::Kind::workout && workoutLike) || (g.kind == LogGroup::Kind::food && mealLike))
            return true;
    }
    return false;
}

} // namespace DayLogs

} // namespace marl
