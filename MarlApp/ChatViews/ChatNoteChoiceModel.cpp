/*
 * Turns a list of note references into rows with a ready-made day name and serves them by role.
 * The note ids go to the base class as keys, while the rows stay here in the same order, so a row
 * number means the same note in both.
 */
#include "ChatViews/ChatNoteChoiceModel.h"

#include "ChatViews/ChatNoteTexts.h"
#include "Components/ViewClock.h"

#include <QSet>

namespace marl {

ChatNoteChoiceModel::ChatNoteChoiceModel(QObject *parent) : KeyListModel(parent) {}

// Keeps the list as given, duplicates included, for the property to return. Day names are computed
// against the clock at this call and stay until the choices are set again.
void ChatNoteChoiceModel::setChoices(const QVariantList &choices)
{
    m_value = choices;
    setChoices(MarlChatNoteReference::listFromVariant(choices), ViewClock::current().now(), GregorianCalendar::current(),
               QLocale());
    emit choicesChanged();
}

void ChatNoteChoiceModel::setChoices(const QList<MarlChatNoteReference> &choices, const QDateTime &now,
                                     const GregorianCalendar &calendar, const QLocale &locale)
{
    QList<Row> rows;
    QStringList ids;
    QSet<QString> seen;
    for (const MarlChatNoteReference &note : choices) {
        // The first note with an id wins: ids a, b, a give the rows a, b.
        if (seen.contains(note.id))
            continue;
        seen.insert(note.id);
        rows.append({note, ChatNoteTexts::choiceDay(note, now, calendar, locale)});
        ids.append(note.id);
    }
    // Compared before the old rows are replaced. The day name is part of a row, so the same notes
    // set on a later day can still count as changed.
    const bool same = rows == m_rows;
    m_rows = std::move(rows);
    setKeys(ids);
    if (!same && count() > 0)
        emit dataChanged(index(0), index(count() - 1));
}

QVariant ChatNoteChoiceModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The rows are replaced before the keys, so an index that passes the check above may still lie
    // beyond m_rows.
    if (index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case NoteRole: return row.note.toVariant();
    case TitleRole: return row.note.title;
    case DayRole: return row.day.value_or(QString());
    case StarredRole: return row.note.starred;
    case AccessibleValueRole: return ChatNoteTexts::choiceValue(row.day, row.note.starred);
    default: return KeyListModel::data(index, role);
    }
}

QHash<int, QByteArray> ChatNoteChoiceModel::roleNames() const
{
    // Starts from the base names so that the roles handled by the default case above keep theirs.
    QHash<int, QByteArray> names = KeyListModel::roleNames();
    names.insert(NoteRole, "note");
    names.insert(TitleRole, "title");
    names.insert(DayRole, "day");
    names.insert(StarredRole, "starred");
    names.insert(AccessibleValueRole, "accessibleValue");
    return names;
}

} // namespace marl
