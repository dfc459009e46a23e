#pragma once

#include "Appearance/SystemAppearance.h"

namespace marl {

// An appearance a test (or a preview) sets by hand.
class FakeAppearance final : public SystemAppearance
{
    Q_OBJECT
public:
    explicit FakeAppearance(Appearance initial = Appearance::light, QObject *parent = nullptr)
        : SystemAppearance(parent), m_appearance(initial)
    {
    }

    Appearance appearance() const override { return m_appearance; }
    bool reduceMotion() const override { return m_reduceMotion; }

    void set(Appearance appearance)
    {
        if (appearance == m_appearance)
            return;
        m_appearance = appearance;
        emit appearanceChanged();
    }

    void setReduceMotion(bool on)
    {
        if (on == m_reduceMotion)
            return;
        m_reduceMotion = on;
        emit reduceMotionChanged();
    }

private:
    Appearance m_appearance;
    bool m_reduceMotion = false;
};

} // namespace marl
