/*
 * Pairs a light and a dark value for each named colour and hands QML whichever suits the current
 * appearance. The constants hold both values, the macro turns a constant into a read-only
 * property, and a getter resolves it anew on each read. Theme's change signal is passed on as this
 * class's own, which makes bindings read again. A new colour therefore needs a constant, a macro
 * line and an entry in colors().
 */
#pragma once

#include "Components/Theme.h"

#include <QVariantMap>

namespace marl {

namespace quiet {
// Each constant gives the light colour and its opacity, then the dark colour and its opacity. In
// dark appearance canvas resolves to 0x18191C, in light to 0xF7F5F0.
inline constexpr DynamicColor canvas{0xF7F5F0, 1.0, 0x18191C, 1.0};
inline constexpr DynamicColor surface{0xFFFFFF, 1.0, 0x222327, 1.0};
inline constexpr DynamicColor inset{0xEEEDE8, 1.0, 0x2A2B30, 1.0};
inline constexpr DynamicColor ink{0x293C4C, 1.0, 0xF1F2EF, 1.0};
inline constexpr DynamicColor secondary{0x516574, 1.0, 0xA3A8AF, 1.0};
inline constexpr DynamicColor muted{0x606E78, 1.0, 0x8A9097, 1.0};
inline constexpr DynamicColor quiet{0x8D979E, 1.0, 0x6F747B, 1.0};
inline constexpr DynamicColor accent{0x526F89, 1.0, 0x8FB0CF, 1.0};
inline constexpr DynamicColor onAccent{0xFFFFFF, 1.0, 0x16181B, 1.0};
inline constexpr DynamicColor accentSoft{0xE5EBEF, 1.0, 0x26303A, 1.0};
inline constexpr DynamicColor line{0xE1E5E7, 1.0, 0x2E3034, 1.0};
inline constexpr DynamicColor danger{0xB54B3B, 1.0, 0xF28B82, 1.0};
inline constexpr DynamicColor warning{0x946B32, 1.0, 0xE0A24E, 1.0};
inline constexpr DynamicColor warningInk{0x835D29, 1.0, 0xE0A24E, 1.0};
inline constexpr DynamicColor warningSoft{0xF6EFE3, 1.0, 0x3A3020, 1.0};
// White in both appearances; only the opacity differs, 0.7 in light and 0.08 in dark.
inline constexpr DynamicColor cardEdge{0xFFFFFF, 0.7, 0xFFFFFF, 0.08};
inline constexpr DynamicColor headerWash{0xF7F5F0, 0.94, 0x18191C, 0.96};
inline constexpr DynamicColor scrim{0x1F2C38, 0.22, 0x000000, 0.45};
inline constexpr DynamicColor shadow{0x1F2C38, 0.12, 0x000000, 0.45};
} // namespace quiet

// One name serves as property, getter and constant, so the three must match. The quiet:: prefix
// still finds the namespace although a getter is called quiet, because lookup before :: ignores
// functions. The macro ends in private:, so a public section must be opened again after the last
// use.
#define MARL_QUIET_COLOR(name) \
    Q_PROPERTY(QColor name READ name NOTIFY appearanceChanged) \
public: \
    QColor name() const { return quiet::name.resolve(m_theme.dark() ? Appearance::dark : Appearance::light); } \
private:

// The calmer second palette of the Timeline pages (QML singleton "Quiet"), following the same
// appearance as Theme.
class QuietPalette : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Quiet)
    QML_SINGLETON
    MARL_QUIET_COLOR(canvas)
    MARL_QUIET_COLOR(surface)
    MARL_QUIET_COLOR(inset)
    MARL_QUIET_COLOR(ink)
    MARL_QUIET_COLOR(secondary)
    MARL_QUIET_COLOR(muted)
    MARL_QUIET_COLOR(quiet)
    MARL_QUIET_COLOR(accent)
    MARL_QUIET_COLOR(onAccent)
    MARL_QUIET_COLOR(accentSoft)
    MARL_QUIET_COLOR(line)
    MARL_QUIET_COLOR(danger)
    MARL_QUIET_COLOR(warning)
    MARL_QUIET_COLOR(warningInk)
    MARL_QUIET_COLOR(warningSoft)
    MARL_QUIET_COLOR(cardEdge)
    MARL_QUIET_COLOR(headerWash)
    MARL_QUIET_COLOR(scrim)
    MARL_QUIET_COLOR(shadow)
    // The colours by name, for views whose model names the colour to use.
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY appearanceChanged)

public:
    explicit QuietPalette(QObject *parent = nullptr) : QObject(parent)
    {
        // Signal to signal: all properties and the map share this one notification.
        connect(&m_theme, &Theme::appearanceChanged, this, &QuietPalette::appearanceChanged);
    }

    // A snapshot of resolved colours, not live ones: a view must read it again after
    // appearanceChanged. The keys are spelled by hand and must equal the property names.
    QVariantMap colors() const
    {
        return {{QStringLiteral("canvas"), canvas()},         {QStringLiteral("surface"), surface()},
                {QStringLiteral("inset"), inset()},           {QStringLiteral("ink"), ink()},
                {QStringLiteral("secondary"), secondary()},   {QStringLiteral("muted"), muted()},
                {QStringLiteral("quiet"), quiet()},           {QStringLiteral("accent"), accent()},
                {QStringLiteral("onAccent"), onAccent()},     {QStringLiteral("accentSoft"), accentSoft()},
                {QStringLiteral("line"), line()},             {QStringLiteral("danger"), danger()},
                {QStringLiteral("warning"), warning()},       {QStringLiteral("warningInk"), warningInk()},
                {QStringLiteral("warningSoft"), warningSoft()}, {QStringLiteral("cardEdge"), cardEdge()},
                {QStringLiteral("headerWash"), headerWash()}, {QStringLiteral("scrim"), scrim()},
                {QStringLiteral("shadow"), shadow()}};
    }

signals:
    void appearanceChanged();

private:
    Theme m_theme;
};

} // namespace marl
