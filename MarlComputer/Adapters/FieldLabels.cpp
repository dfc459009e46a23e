/*
 * Pairs text inputs with the texts that label them, by position alone. `plan` takes the fields in
 * order, asks `besides` for the distance to each text still free and keeps the nearest. A text
 * given to one field is passed over for the later ones unless it is marked `keep`, so the order of
 * the fields matters.
 */
#include "Adapters/FieldLabels.h"

#include <limits>

namespace marl::FieldLabels {

namespace {

// How far a text may be from the field it labels, in points.
constexpr double besideGap = 160;
constexpr double aboveGap = 32;

// The distance of a text that labels the field, or nothing when it does not.
std::optional<double> besides(const QRectF &field, const QRectF &text)
{
    if (field.isEmpty() || text.isEmpty())
        return std::nullopt;
    const double middle = text.center().y();
    const double left = field.left() - text.right();
    if (middle >= field.top() && middle <= field.bottom() && left >= -2 && left <= besideGap)
        return std::max(left, 0.0);
    const double above = field.top() - text.bottom();
    // Adding besideGap ranks a text above behind one beside: 10 points above gives 170, while the
    // farthest text beside gives 160. The 2 points of slack accept frames that overlap slightly.
    if (above >= -2 && above <= aboveGap && text.left() >= field.left() - 12 && text.left() <= field.left() + field.width() / 2)
        return std::max(above, 0.0) + besideGap;
    return std::nullopt;
}

} // namespace

Plan plan(const std::vector<Field> &fields, const std::vector<Text> &texts)
{
    Plan out{std::vector<std::optional<std::size_t>>(fields.size()), std::vector<bool>(texts.size(), false)};
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (!fields[f].frame)
            continue;
        std::optional<std::size_t> best;
        double nearest = std::numeric_limits<double>::max();
        for (std::size_t t = 0; t < texts.size(); ++t) {
            if (out.dropped[t] || !texts[t].frame || texts[t].label.isEmpty())
                continue;
            // A named field looks only for its own label repeated as text, which can then be
            // dropped.
            if (!fields[f].label.isEmpty() && (texts[t].keep || texts[t].label.trimmed() != fields[f].label.trimmed()))
                continue;
            if (const auto d = besides(*fields[f].frame, *texts[t].frame); d && *d < nearest) {
                nearest = *d;
                best = t;
            }
        }
        if (!best)
            continue;
        out.dropped[*best] = !texts[*best].keep;
        if (fields[f].label.isEmpty())
            out.labels[f] = best;
    }
    return out;
}

} // namespace marl::FieldLabels
