import QtQuick
import Marl

// The window's backdrop. The desktop offers no translucent material to applications here, so the
// sidebar colour stands in for it.
Rectangle {
    color: Theme.sidebar
}
