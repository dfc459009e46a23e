#pragma once

class QQmlEngine;

namespace marl {

// Every attached tooltip (`ToolTip.text`) of an engine is drawn by one shared tooltip, whose label
// Qt Quick Controls leaves to read a string as styled text when it looks like markup. Tooltips show
// titles, names and paths from outside, so the engine's shared one is made plain before any view
// shows it.
void usePlainToolTips(QQmlEngine &engine);

} // namespace marl
