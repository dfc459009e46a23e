#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The timeline's typeface and text style (QML singleton "Pebble"): the bundled rounded face at
// four weights, registered once, with the desktop's interface font when it is missing; fixed line
// heights; and the pieces a text with tabular digits is laid out from.
class Pebble : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool registered READ registered CONSTANT)
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    // The four weights, in the order the views name them.
    enum Weight { Regular, Medium, Semibold, Bold };
    Q_ENUM(Weight)

    using QObject::QObject;

    // True when the bundled faces were found and handed to the font database (once per process).
    static bool isRegistered();
    bool registered() const { return isRegistered(); }
    QString family() const;

    static QFont font(qreal size, Weight weight);
    static QFont::Weight qtWeight(Weight weight);

    // What a fixed line height adds to the face's natural line (ascent, descent and leading);
    // never negative, so a line smaller than the face's own adds nothing.
    static qreal lineExtra(const QFontMetricsF &metrics, qreal line);
    // The stroke of the chevron icons: 1.5 units of their 24-unit grid.
    static qreal iconStrokeWidth(qreal size) { return size * 1.5 / 24.0; }

    Q_INVOKABLE qreal extra(qreal size, int weight, qreal line) const;
    // The advance of the widest digit: every digit of a tabular text gets a cell this wide.
    Q_INVOKABLE qreal digitWidth(qreal size, int weight) const;
    // The text cut into words (each keeping its trailing space), each word into runs of non-digits
    // and single digits: [[{"text", "digit"}...]...].
    Q_INVOKABLE QVariantList tabularWords(const QString &text) const;
    // Text made safe for a rich-text item.
    Q_INVOKABLE QString escaped(const QString &text) const;
};

} // namespace marl
