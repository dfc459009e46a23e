/*
 * Declares a fixed palette of light and dark colour pairs and a QML singleton that exposes each
 * pair as one property. A colour getter resolves its pair against the cached m_appearance at the
 * time of the call, so no resolved colour is stored. When the appearance switches, a single signal
 * makes QML read all the colours again.
 */
#pragma once

#include "Appearance/SystemAppearance.h"
#include "Components/DynamicColor.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marl {

// Makes a read-only property and its getter from one word, which must also be the name of a
// palette constant: panel becomes Theme::panel(), reading palette::panel. A new colour therefore
// needs its constant first and then a line in the class. The macro ends in a private section, so
// whatever follows the list has to state its own access.
#define MARL_THEME_COLOR(name) \
    Q_PROPERTY(QColor name READ name NOTIFY appearanceChanged) \
public: \
    QColor name() const { return palette::name.resolve(m_appearance); } \
private:

namespace palette {
// Each constant holds RGB and opacity for light, then the same for dark. For example, line is
// 0x293C4C at 0.10 in light and white at 0.08 in dark, so it tints whatever surface lies beneath
// it.
inline constexpr DynamicColor panel{0xFBFAF7, 1.0, 0x18191C, 1.0};
inline constexpr DynamicColor raised{0xFFFFFF, 1.0, 0x222327, 1.0};
inline constexpr DynamicColor sunken{0xF2F0EB, 1.0, 0x1D1E21, 1.0};
inline constexpr DynamicColor sidebar{0xF5F3EE, 1.0, 0x1C1D20, 1.0};
inline constexpr DynamicColor line{0x293C4C, 0.10, 0xFFFFFF, 0.08};
inline constexpr DynamicColor strongLine{0x293C4C, 0.18, 0xFFFFFF, 0.14};
inline constexpr DynamicColor ink{0x293C4C, 1.0, 0xF1F2EF, 1.0};
inline constexpr DynamicColor secondary{0x5E6E7A, 1.0, 0xA3A8AF, 1.0};
inline constexpr DynamicColor tertiary{0x8D979E, 1.0, 0x6F747B, 1.0};
inline constexpr DynamicColor accent{0x526F89, 1.0, 0x8FB0CF, 1.0};
inline constexpr DynamicColor success{0x3E8E64, 1.0, 0x6FCF97, 1.0};
inline constexpr DynamicColor warning{0x946B32, 1.0, 0xE0A24E, 1.0};
inline constexpr DynamicColor danger{0xB54B3B, 1.0, 0xF28B82, 1.0};
inline constexpr DynamicColor hover{0x293C4C, 0.05, 0xFFFFFF, 0.06};
inline constexpr DynamicColor selection{0x293C4C, 0.08, 0xFFFFFF, 0.10};
inline constexpr DynamicColor primaryFill{0x293C4C, 1.0, 0xF1F2EF, 1.0};
inline constexpr DynamicColor onPrimary{0xFFFFFF, 1.0, 0x16181B, 1.0};
inline constexpr DynamicColor userBubble{0x344D5D, 1.0, 0x2C3036, 1.0};
inline constexpr DynamicColor awake{0x5B6FB0, 1.0, 0x9AA8E6, 1.0};
inline constexpr DynamicColor signInProvider{0x1D1D1F, 1.0, 0xF5F5F7, 1.0};
} // namespace palette

// The palette every view draws with, following the desktop's light/dark preference, plus the
// interface fonts. One instance per QML engine; all follow the appearance set with use().
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    // The desktop asks for less motion: animations that only decorate stay still.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString roundedFontFamily READ roundedFontFamily CONSTANT)
    MARL_THEME_COLOR(panel)
    MARL_THEME_COLOR(raised)
    MARL_THEME_COLOR(sunken)
    MARL_THEME_COLOR(sidebar)
    MARL_THEME_COLOR(line)
    MARL_THEME_COLOR(strongLine)
    MARL_THEME_COLOR(ink)
    MARL_THEME_COLOR(secondary)
    MARL_THEME_COLOR(tertiary)
    MARL_THEME_COLOR(accent)
    MARL_THEME_COLOR(success)
    MARL_THEME_COLOR(warning)
    MARL_THEME_COLOR(danger)
    MARL_THEME_COLOR(hover)
    MARL_THEME_COLOR(selection)
    MARL_THEME_COLOR(primaryFill)
    MARL_THEME_COLOR(onPrimary)
    MARL_THEME_COLOR(userBubble)
    MARL_THEME_COLOR(awake)
    MARL_THEME_COLOR(signInProvider)

public:
    explicit Theme(QObject *parent = nullptr);

    // The source of the light/dark preference for every Theme (none: light).
    static void use(SystemAppearance *source);
    // Asks the shared source directly, while dark() answers from the instance's cached copy.
    static Appearance currentAppearance();

    bool dark() const { return m_appearance == Appearance::dark; }
    bool reduceMotion() const { return m_reduceMotion; }
    static bool currentReduceMotion();
    QString fontFamily() const;
    QString roundedFontFamily() const;

signals:
    // Notifies for dark and the colours together, after m_appearance has its new value.
    void appearanceChanged();
    void reduceMotionChanged();

private:
    void refresh();

    Appearance m_appearance = Appearance::light;
    // Changed only in refresh() after construction, so a getter and its signal agree.
    bool m_reduceMotion = false;
};

} // namespace marl
