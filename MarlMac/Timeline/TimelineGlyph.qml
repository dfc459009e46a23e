import QtQuick
import Marl

// A symbol at a fixed square size, hidden from assistive technology.
SymbolIcon {
    property real size: 16
    width: size
    height: size
    Accessible.ignored: true
}
