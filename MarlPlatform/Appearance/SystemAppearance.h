#pragma once

#include <QObject>

namespace marl {

// Whether the desktop asks applications for a light or a dark look.
enum class Appearance { light, dark };

// The desktop's light/dark preference and whether it asks for less motion, watched for changes.
// Anything that cannot be read counts as light, with motion.
class SystemAppearance : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemAppearance() override = default;

    virtual Appearance appearance() const = 0;
    virtual bool reduceMotion() const { return false; }

signals:
    void appearanceChanged();
    void reduceMotionChanged();
};

} // namespace marl
