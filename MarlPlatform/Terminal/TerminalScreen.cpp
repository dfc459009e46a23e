#include "Terminal/TerminalScreen.h"

#include <vterm.h>

#include <algorithm>

namespace marl {

struct TerminalScreen::Private {
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    VTermState *state = nullptr;
    TerminalScreen *owner = nullptr;

    static void output(const char *bytes, size_t size, void *user)
    {
        auto *self = static_cast<Private *>(user);
        if (self->owner->onOutput)
            self->owner->onOutput(QByteArray(bytes, qsizetype(size)));
    }
    static int damage(VTermRect, void *user)
    {
        static_cast<Private *>(user)->owner->m_damaged = true;
        return 1;
    }
    static int moveCursor(VTermPos, VTermPos, int visible, void *user)
    {
        auto *owner = static_cast<Private *>(user)->owner;
        owner->m_damaged = true;
        owner->m_cursorVisible = visible != 0;
        return 1;
    }
    // Titles and icon names are kept nowhere; the cursor's visibility is all that is read.
    static int setProperty(VTermProp prop, VTermValue *value, void *user)
    {
        auto *owner = static_cast<Private *>(user)->owner;
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            owner->m_cursorVisible = value->boolean != 0;
            owner->m_damaged = true;
        }
        if (prop == VTERM_PROP_ALTSCREEN || prop == VTERM_PROP_REVERSE)
            owner->m_damaged = true;
        return 1;
    }
    static int bell(void *user)
    {
        auto *owner = static_cast<Private *>(user)->owner;
        if (owner->onBell)
            owner->onBell();
        return 1;
    }
    static int resized(int, int, void *user)
    {
        static_cast<Private *>(user)->owner->m_damaged = true;
        return 1;
    }

    static constexpr VTermScreenCallbacks callbacks{
        damage, nullptr, moveCursor, setProperty, bell, resized, nullptr, nullptr,
    };

    TerminalScreen::Rgb rgb(VTermColor color) const
    {
        vterm_screen_convert_color_to_rgb(screen, &color);
        return {color.rgb.red, color.rgb.green, color.rgb.blue};
    }
};

TerminalScreen::TerminalScreen(int rows, int columns)
    : d(std::make_unique<Private>()), m_rows(std::max(1, rows)), m_columns(std::max(1, columns))
{
    d->owner = this;
    d->vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(d->vt, 1);
    vterm_output_set_callback(d->vt, &Private::output, d.get());
    d->screen = vterm_obtain_screen(d->vt);
    d->state = vterm_obtain_state(d->vt);
    vterm_screen_set_callbacks(d->screen, &Private::callbacks, d.get());
    // Damage of a whole write is merged and reported once, when the write is flushed.
    vterm_screen_set_damage_merge(d->screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(d->screen, 1);
    vterm_screen_reset(d->screen, 1);
    setDefaultColors(m_foreground, m_background);
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(d->vt);
}

void TerminalScreen::write(const char *bytes, std::size_t size)
{
    if (size == 0)
        return;
    vterm_input_write(d->vt, bytes, size);
    vterm_screen_flush_damage(d->screen);
}

void TerminalScreen::resize(int rows, int columns)
{
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    if (rows == m_rows && columns == m_columns)
        return;
    m_rows = rows;
    m_columns = columns;
    vterm_set_size(d->vt, rows, columns);
    vterm_screen_flush_damage(d->screen);
    m_damaged = true;
}

TerminalScreen::Cell TerminalScreen::cell(int row, int column) const
{
    Cell out;
    VTermScreenCell c{};
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns
        || !vterm_screen_get_cell(d->screen, VTermPos{row, column}, &c))
        return out;
    if (c.chars[0] == uint32_t(-1)) {
        out.width = 0; // the second half of a wide character
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
            out.chars[out.count++] = char32_t(c.chars[i]);
        out.width = c.width;
    }
    out.bold = c.attrs.bold;
    out.italic = c.attrs.italic;
    out.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
    out.strike = c.attrs.strike;
    out.reverse = c.attrs.reverse;
    out.foreground = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? m_foreground : d->rgb(c.fg);
    out.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    out.background = out.defaultBackground ? m_background : d->rgb(c.bg);
    return out;
}

TerminalScreen::Cursor TerminalScreen::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(d->state, &pos);
    return {pos.row, pos.col, m_cursorVisible};
}

QString TerminalScreen::rowText(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    QString out;
    for (int col = 0; col < m_columns; ++col) {
        VTermScreenCell c{};
        if (!vterm_screen_get_cell(d->screen, VTermPos{row, col}, &c))
            break;
        if (c.chars[0] == uint32_t(-1))
            continue; // the second half of a wide character
        if (c.chars[0] == 0) {
            out += QLatin1Char(' ');
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) {
            const char32_t point = char32_t(c.chars[i]);
            out += QString::fromUcs4(&point, 1);
        }
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

void TerminalScreen::setDefaultColors(Rgb foreground, Rgb background)
{
    m_foreground = foreground;
    m_background = background;
    VTermColor fg, bg;
    vterm_color_rgb(&fg, foreground.red, foreground.green, foreground.blue);
    vterm_color_rgb(&bg, background.red, background.green, background.blue);
    vterm_state_set_default_colors(d->state, &fg, &bg);
    m_damaged = true;
}

namespace {

VTermKey vtermKey(TerminalScreen::Key key)
{
    using K = TerminalScreen::Key;
    switch (key) {
    case K::enter: return VTERM_KEY_ENTER;
    case K::tab: return VTERM_KEY_TAB;
    case K::backspace: return VTERM_KEY_BACKSPACE;
    case K::escape: return VTERM_KEY_ESCAPE;
    case K::up: return VTERM_KEY_UP;
    case K::down: return VTERM_KEY_DOWN;
    case K::left: return VTERM_KEY_LEFT;
    case K::right: return VTERM_KEY_RIGHT;
    case K::insert: return VTERM_KEY_INS;
    case K::del: return VTERM_KEY_DEL;
    case K::home: return VTERM_KEY_HOME;
    case K::end: return VTERM_KEY_END;
    case K::pageUp: return VTERM_KEY_PAGEUP;
    case K::pageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    return VTermKey(VTERM_KEY_FUNCTION_0 + 1 + (int(key) - int(K::f1)));
}

VTermModifier vtermModifiers(int modifiers)
{
    int out = VTERM_MOD_NONE;
    if (modifiers & TerminalScreen::shift)
        out |= VTERM_MOD_SHIFT;
    if (modifiers & TerminalScreen::alt)
        out |= VTERM_MOD_ALT;
    if (modifiers & TerminalScreen::control)
        out |= VTERM_MOD_CTRL;
    return VTermModifier(out);
}

} // namespace

void TerminalScreen::key(Key key, int modifiers)
{
    vterm_keyboard_key(d->vt, vtermKey(key), vtermModifiers(modifiers));
}

void TerminalScreen::character(char32_t c, int modifiers)
{
    vterm_keyboard_unichar(d->vt, uint32_t(c), vtermModifiers(modifiers));
}

void TerminalScreen::paste(const QString &text)
{
    vterm_keyboard_start_paste(d->vt);
    // Line breaks of any kind reach the program as the carriage return a typed Enter sends.
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QByteArray bytes = normalized.toUtf8();
    if (onOutput && !bytes.isEmpty())
        onOutput(bytes);
    vterm_keyboard_end_paste(d->vt);
}

bool TerminalScreen::takeDamage()
{
    const bool damaged = m_damaged;
    m_damaged = false;
    return damaged;
}

} // namespace marl
