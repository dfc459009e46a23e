pragma ComponentBehavior: Bound
import QtQuick
import Marl

// What the feed shows when the day has no rows: a skeleton while it loads, otherwise a short
// title and an optional detail explaining the day, on the rail with a dot.
Item {
    id: status
    objectName: "timeline.dayStatus"
    property string dayState: "loading"
    property string title
    property string detail
    readonly property bool loading: dayState === "loading"
    readonly property bool hasCopy: !loading && title !== ""

    implicitHeight: loading ? skeleton.implicitHeight : hasCopy ? copy.implicitHeight : 0
    height: implicitHeight

    Column {
        id: skeleton
        objectName: "timeline.skeleton"
        visible: status.loading
        width: parent.width
        Accessible.role: Accessible.StaticText
        Accessible.name: "Loading your timeline"
        Repeater {
            model: [0.72, 0.56, 0.64]
            delegate: Item {
                id: bone
                required property real modelData
                required property int index
                objectName: "timeline.skeletonRow"
                width: skeleton.width
                height: 44 + 18
                Accessible.ignored: true
                Rectangle {
                    x: 4
                    y: bone.index === 0 ? 9 : 0
                    width: 1
                    height: Math.max(0, bone.height - y)
                    color: Quiet.line
                }
                TimelineDot {
                    x: 1.5
                    y: 6
                    ring: Quiet.quiet
                }
                Column {
                    x: 20
                    y: 4
                    width: bone.width - 20
                    spacing: 10
                    Rectangle {
                        width: 44
                        height: 10
                        radius: 5
                        color: Quiet.line
                    }
                    Rectangle {
                        objectName: "timeline.skeletonBar"
                        width: parent.width * bone.modelData
                        height: 10
                        radius: 5
                        color: Quiet.line
                    }
                }
            }
        }
    }

    Item {
        id: copy
        objectName: "timeline.dayStatusCopy"
        visible: status.hasCopy
        width: parent.width
        implicitHeight: Math.max(44, texts.implicitHeight) + 18
        height: implicitHeight
        Accessible.role: Accessible.StaticText
        Accessible.name: status.detail !== "" ? status.title + ". " + status.detail : status.title
        Rectangle {
            objectName: "timeline.dayStatusSpine"
            x: 4
            y: 11.5
            width: 1
            height: Math.max(0, copy.height - 11.5)
            color: Quiet.line
        }
        TimelineDot {
            x: 1.5
            y: 8.5
            ring: Quiet.quiet
        }
        Column {
            id: texts
            x: 20
            width: parent.width - 20
            spacing: 4
            PebbleText {
                objectName: "timeline.dayStatusTitle"
                width: parent.width
                wrapMode: Text.Wrap
                text: status.title
                size: 15
                line: 23
                color: Quiet.secondary
                Accessible.ignored: true
            }
            TabularText {
                objectName: "timeline.dayStatusDetail"
                visible: status.detail !== ""
                width: parent.width
                wrap: true
                text: status.detail
                size: 11
                line: 16
                color: Quiet.muted
                Accessible.ignored: true
            }
        }
    }
}
