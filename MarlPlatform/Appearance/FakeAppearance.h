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

    void set(Appearance appearance)
    {
        if (appearance == m_appearance)
            return;
        m_appearance = appearance;
        emit appearanceChanged();
    }

private:
    Appearance m_appearance;
};

} // namespace marl
