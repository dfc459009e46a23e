#pragma once

#include "Chat/MarlChatNoteReference.h"
#include "Components/KeyListModel.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The rows of a list of saved notes a reply refers to, one per note id in the given order: the
// note, its time label (fuller where listed notes of the same title would read alike) and whether
// a divider goes above it. A new list moves, inserts and removes rows, so a row whose note stays
// keeps its state (an open preview).
class ChatDatedNoteRowsModel : public marl::KeyListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList notes READ notes WRITE setNotes NOTIFY notesChanged)

public:
    enum Role {
        NoteRole = KeyRole + 1, // the note in the views' form
        TitleRole,
        TimeLabelRole, // empty when there is none
        DividerRole,
    };
    Q_ENUM(Role)

    explicit ChatDatedNoteRowsModel(QObject *parent = nullptr);

    QVariantList notes() const { return m_value; }
    void setNotes(const QVariantList &notes);
    void setNotes(const QList<MarlChatNoteReference> &notes, const GregorianCalendar &calendar, const QLocale &locale);

    const QList<MarlChatNoteReference> &references() const { return m_notes; }
    const QList<std::optional<QString>> &timeLabels() const { return m_times; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void notesChanged();

private:
    QVariantList m_value;
    QList<MarlChatNoteReference> m_notes; // one per id, in order
    QList<std::optional<QString>> m_times;
};

} // namespace marl
