/*
 * Backs the calendar's day grid and the wheels for choosing a month and year. The date picker
 * takes the selected day, today and markers from its page's store, rebuilds the grid when one of
 * them or the displayed month changes, and sends a chosen day back to the store. The month picker
 * works on its own month and year, seeded from a value; its confirmed date is meant for
 * confirmMonth, which moves the grid there. The page has to be set before open has an effect.
 */
#include "Timeline/TimelinePickerModels.h"

#include "Runtime/Assign.h"
#include "Timeline/TimelineCalendar.h"
#include "Timeline/TimelinePageModel.h"
#include "TimelineStore/TimelineStore.h"
#include "Timeline/TimelineViewRules.h"

#include <QVariantMap>

namespace marl {

// ---- date picker ----

TimelineDatePickerModel::TimelineDatePickerModel(QObject *parent) : QObject(parent)
{
    // The clock gives a month until a page is set; after that the store's today decides.
    m_month = TimelineCalendar::startOfMonth(QDateTime::currentDateTimeUtc(), GregorianCalendar::current());
}

void TimelineDatePickerModel::setPage(TimelinePageModel *page)
{
    if (page == m_page)
        return;
    // The connections run from the old page's store to this object, so changing m_page alone would
    // leave that store triggering rebuilds.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_page = page;
    if (page) {
        TimelineStore &store = page->store();
        for (auto signal : {&TimelineStore::dayChanged, &TimelineStore::todayChanged, &TimelineStore::markersChanged})
            m_connections.append(connect(&store, signal, this, &TimelineDatePickerModel::rebuild));
        // The month is written directly rather than through setMonth, so no markers are requested
        // for it here; open does that.
        m_month = TimelineCalendar::startOfMonth(store.today(), GregorianCalendar::current());
    }
    emit pageChanged();
    emit monthChanged();
    rebuild();
}

QString TimelineDatePickerModel::monthKey() const
{
    return TimelineTime::dayKey(m_month, GregorianCalendar::current());
}

QString TimelineDatePickerModel::title() const
{
    return TimelinePicker::title(m_month);
}

QString TimelineDatePickerModel::titleAccessibleName() const
{
    return TimelinePicker::shortTitle(m_month) + QStringLiteral(". Choose month and year");
}

QStringList TimelineDatePickerModel::weekdays() const
{
    return TimelineCalendar::weekdays();
}

void TimelineDatePickerModel::setChoosingMonth(bool on)
{
    if (assign(m_choosingMonth, on))
        emit choosingMonthChanged();
}

void TimelineDatePickerModel::open()
{
    if (!m_page)
        return;
    // Set before setMonth, which loads markers only once the picker has been opened.
    m_opened = true;
    const QDateTime target = TimelineCalendar::startOfMonth(m_page->store().selectedDate(), GregorianCalendar::current());
    // The markers of the month first drawn, then those of the selected day's month when it differs.
    loadMarkers();
    // When the target is the month already shown, setMonth returns early and the request above is
    // the only one.
    setMonth(target);
}

void TimelineDatePickerModel::setMonth(const QDateTime &month)
{
    // The value has to be the start of a month, as the callers here ensure. Two moments of one
    // month would otherwise count as different months.
    if (!assign(m_month, month))
        return;
    emit monthChanged();
    rebuild();
    if (m_opened)
        loadMarkers();
}

void TimelineDatePickerModel::loadMarkers()
{
    if (m_page)
        m_page->store().loadMarkers(TimelinePicker::markerKeys(m_month, GregorianCalendar::current()));
}

void TimelineDatePickerModel::step(int months)
{
    setMonth(TimelinePicker::step(m_month, months, GregorianCalendar::current()));
}

bool TimelineDatePickerModel::dragEnded(qreal dx, qreal dy)
{
    const int months = TimelinePicker::dragStep(dx, dy);
    // Zero months means the drag did not count as a step, and false tells the caller that nothing
    // moved.
    if (months == 0)
        return false;
    step(months);
    return true;
}

void TimelineDatePickerModel::choose(const QString &dayKey)
{
    if (!m_page)
        return;
    // A key that does not parse as a day is ignored and the selection stays.
    if (const auto date = TimelineTime::day(dayKey, GregorianCalendar::current()))
        m_page->store().select(*date);
}

void TimelineDatePickerModel::chooseToday()
{
    if (m_page)
        m_page->store().select(m_page->store().today());
}

void TimelineDatePickerModel::close()
{
    if (m_page)
        m_page->store().setCalendarOpen(false);
}

void TimelineDatePickerModel::confirmMonth(const QDateTime &date)
{
    // The month moves before the choosing mode ends, so the grid is already right when the view
    // returns to it.
    setMonth(TimelineCalendar::startOfMonth(date, GregorianCalendar::current()));
    setChoosingMonth(false);
}

void TimelineDatePickerModel::rebuild()
{
    QVariantList weeks;
    // Without a page the list stays empty, which also clears the grid when the page is taken away.
    if (m_page) {
        const TimelineStore &store = m_page->store();
        const GregorianCalendar calendar = GregorianCalendar::current();
        const QString todayKey = TimelineTime::dayKey(store.today(), calendar);
        for (const auto &week : TimelineCalendar::weeks(m_month, calendar)) {
            QVariantList days;
            for (const auto &d : week) {
                const auto f = TimelinePicker::day(d, store.day(), todayKey, store.markers(), calendar);
                days.append(QVariantMap{{QStringLiteral("key"), f.key},
                                        {QStringLiteral("number"), f.number},
                                        {QStringLiteral("inMonth"), f.inMonth},
                                        {QStringLiteral("selected"), f.selected},
                                        {QStringLiteral("today"), f.today},
                                        {QStringLiteral("marked"), f.marked},
                                        {QStringLiteral("textColor"), f.textColor},
                                        {QStringLiteral("dotColor"), f.dotColor},
                                        {QStringLiteral("accessibleName"), f.accessibleName}});
            }
            weeks.append(QVariant(days));
        }
    }
    // The lists are compared by content, so a store signal that alters nothing in this grid, such
    // as markers of another month, does not make the view redraw.
    if (assign(m_weeks, weeks))
        emit weeksChanged();
}

// ---- month picker ----

TimelineMonthPickerModel::TimelineMonthPickerModel(QObject *parent) : QObject(parent) {}

void TimelineMonthPickerModel::setValue(const QDateTime &value)
{
    if (!assign(m_value, value))
        return;
    // The date is read in the calendar's time zone, as a moment late on the last of a month in one
    // zone can lie in the next month in another.
    const QDate local = value.toTimeZone(GregorianCalendar::current().timeZone).date();
    emit valueChanged();
    if (local.isValid()) {
        // QDate counts months from 1 and the wheel from 0, so March arrives as 3 and is stored as
        // 2. An invalid value changes neither month nor year.
        setMonth(local.month() - 1);
        if (assign(m_year, local.year())) {
            emit yearChanged();
            emit chosenChanged();
        }
    }
}

QStringList TimelineMonthPickerModel::months() const
{
    return TimelinePicker::monthNames();
}

QStringList TimelineMonthPickerModel::years() const
{
    // The range hangs on the value's year, not on the wheel's, so the rows do not shift while the
    // user turns the wheel. Only without a valid value does m_year stand in.
    const QDate local = m_value.toTimeZone(GregorianCalendar::current().timeZone).date();
    const auto range = TimelinePicker::years(local.isValid() ? local.year() : m_year);
    QStringList out;
    for (int y = range.lowest; y <= range.highest; ++y)
        out.append(QString::number(y));
    return out;
}

void TimelineMonthPickerModel::setMonth(int month)
{
    // Rejecting other numbers keeps m_month a valid index into the month names. A view that
    // reports -1 for no selection changes nothing.
    if (month < 0 || month > 11)
        return;
    if (assign(m_month, month)) {
        emit monthChanged();
        emit chosenChanged();
    }
}

// The row is the distance from the lowest year: if the range starts at 2016, the year 2026 is row
// 10. The range must be worked out as in years(), or the row would point at another year.
int TimelineMonthPickerModel::yearIndex() const
{
    const QDate local = m_value.toTimeZone(GregorianCalendar::current().timeZone).date();
    return m_year - TimelinePicker::years(local.isValid() ? local.year() : m_year).lowest;
}

void TimelineMonthPickerModel::setYearIndex(int index)
{
    const QDate local = m_value.toTimeZone(GregorianCalendar::current().timeZone).date();
    const auto range = TimelinePicker::years(local.isValid() ? local.year() : m_year);
    const int year = range.lowest + index;
    // An index outside the rows is dropped: with a range from 2016 to 2036, index 21 would give
    // 2037 and is refused.
    if (year < range.lowest || year > range.highest)
        return;
    if (assign(m_year, year)) {
        emit yearChanged();
        emit chosenChanged();
    }
}

QString TimelineMonthPickerModel::confirmAccessibleName() const
{
    return QStringLiteral("Confirm ") + TimelinePicker::monthNames().value(m_month) + QLatin1Char(' ')
           + QString::number(m_year);
}

// Combines the wheels' year and zero-based month with the original value and changes nothing here;
// the caller passes the result on.
QDateTime TimelineMonthPickerModel::confirmed() const
{
    return TimelinePicker::confirm(m_year, m_month, m_value, GregorianCalendar::current());
}

} // namespace marl
