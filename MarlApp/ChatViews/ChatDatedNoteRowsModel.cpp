/*
 * Turns a list of note references into parallel row, time label and key lists that share one
 * index, which data() reads and the base model's keys must match.
 */
#include "ChatViews/ChatDatedNoteRowsModel.h"

#include <QSet>

namespace marl {

ChatDatedNoteRowsModel::ChatDatedNoteRowsModel(QObject *parent) : KeyListModel(parent) {}

void ChatDatedNoteRowsModel::setNotes(const QVariantList &notes)
{
    m_value = notes;
    setNotes(MarlChatNoteReference::listFromVariant(notes), GregorianCalendar::current(), QLocale());
    emit notesChanged();
}

void ChatDatedNoteRowsModel::setNotes(const QList<MarlChatNoteReference> &notes, const GregorianCalendar &calendar,
                                      const QLocale &locale)
{
    // The labels are told apart among every listed note; the rows are one per id.
    QList<MarlChatNoteReference> rows;
    QList<std::optional<QString>> times;
    QSet<QString> seen;
    QStringList ids;
    // The first note with an id wins: ids a, b, a give rows a, b.
    for (const MarlChatNoteReference &note : notes) {
        if (seen.contains(note.id))
            continue;
        seen.insert(note.id);
        rows.append(note);
        times.append(note.resultTime(notes, calendar, locale));
        ids.append(note.id);
    }
    // Compared before the moves below overwrite the old rows.
    const bool same = rows == m_notes && times == m_times;
    m_notes = std::move(rows);
    m_times = std::move(times);
    setKeys(ids);
    // Keys alone don't show that a kept row's title, label or divider changed, so the whole range
    // is announced; an empty list has no last index to name.
    if (!same && count() > 0)
        emit dataChanged(index(0), index(count() - 1));
}

QVariant ChatDatedNoteRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype row = index.row();
    // The notes are replaced before the keys, so a row still counted by the base may already lie
    // past their end.
    if (row >= m_notes.size())
        return {};
    switch (role) {
    case NoteRole: return m_notes[row].toVariant();
    case TitleRole: return m_notes[row].title;
    case TimeLabelRole: return m_times[row].value_or(QString());
    // Ids are unique here, so only the first row goes without a divider.
    case DividerRole: return m_notes[row].id != m_notes.first().id;
    default: return KeyListModel::data(index, role);
    }
}

QHash<int, QByteArray> ChatDatedNoteRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyListModel::roleNames();
    names.insert(NoteRole, "note");
    names.insert(TitleRole, "title");
    names.insert(TimeLabelRole, "timeLabel");
    names.insert(DividerRole, "divider");
    return names;
}

} // namespace marl
