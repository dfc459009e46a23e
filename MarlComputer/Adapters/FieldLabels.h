#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace marl::FieldLabels {

// A text input of a window, and a static text of it, as the walk found them.
struct Field {
    QString label;
    std::optional<QRectF> frame;
};
struct Text {
    QString label;
    std::optional<QRectF> frame;
    // A control that names the field beside it and stays listed itself (mousepad's "Long line
    // margin at column:" check box before its number).
    bool keep = false;
};

// The text a person reads as a field's label: on its left in the same row, else just above its
// start. An unnamed field takes it as its label; a named field's own label beside it is not
// listed again (a dialog listed a field's value before the label it already carries).
struct Plan {
    std::vector<std::optional<std::size_t>> labels; // per field, the text it takes as its label
    std::vector<bool> dropped;                       // per text, whether a field speaks for it
};
Plan plan(const std::vector<Field> &fields, const std::vector<Text> &texts);

} // namespace marl::FieldLabels
