pragma ComponentBehavior: Bound
import QtQuick
import Marl

// "From the conversation": the activity's time line and its quoted moments, folded away until
// the user opens it. Without quotes, only the time line.
Column {
    id: evidence
    objectName: "timeline.evidence"
    required property var row
    property bool open: false
    readonly property bool hasItems: row.evidence.length > 0

    PebbleText {
        objectName: "timeline.observedAlone"
        visible: !evidence.hasItems
        width: parent.width
        wrapMode: Text.Wrap
        text: evidence.row.observed
        size: 11
        line: 16
        color: Quiet.muted
    }

    QuietPressButton {
        id: fold
        objectName: "timeline.evidenceFold"
        visible: evidence.hasItems
        implicitHeight: 44
        implicitWidth: foldLabel.implicitWidth
        Accessible.name: "From the conversation"
        onClicked: evidence.open = !evidence.open
        Row {
            id: foldLabel
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PebbleText {
                anchors.verticalCenter: parent.verticalCenter
                text: "From the conversation"
                size: 12
                line: 18
                color: Quiet.ink
            }
            ActivityChevron {
                anchors.verticalCenter: parent.verticalCenter
                expanded: evidence.open
                color: Quiet.ink
            }
        }
    }

    Column {
        objectName: "timeline.evidenceList"
        width: parent.width
        spacing: 8
        visible: opacity > 0
        opacity: evidence.hasItems && evidence.open ? 1 : 0
        Behavior on opacity {
            TimelineContentAnimation {}
        }
        PebbleSelectableText {
            width: parent.width
            plainText: evidence.row.observed
            size: 11
            line: 16
            color: Quiet.muted
        }
        Repeater {
            model: evidence.row.evidence
            delegate: Item {
                id: quote
                required property var modelData
                objectName: "timeline.quote"
                width: evidence.width
                height: quoteColumn.implicitHeight
                Rectangle {
                    width: 2
                    height: parent.height
                    color: Quiet.line
                }
                Column {
                    id: quoteColumn
                    x: 10
                    width: parent.width - 10
                    spacing: 3
                    PebbleSelectableText {
                        objectName: "timeline.quoteTime"
                        width: parent.width
                        plainText: quote.modelData.time
                        size: 11
                        line: 16
                        color: Quiet.muted
                    }
                    PebbleSelectableText {
                        objectName: "timeline.quoteText"
                        width: parent.width
                        plainText: quote.modelData.quote
                        size: 15
                        line: 23
                        color: Quiet.secondary
                    }
                }
            }
        }
    }
}
