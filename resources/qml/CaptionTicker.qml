import QtQuick
import Zelk.Hud

// The live caption on one line; the newest words stay visible and the left
// edge fades while older words scroll out.
Item {
    id: ticker
    property string committed: ""
    property string pending: ""
    property bool dimmed: false
    property bool micWarning: false
    readonly property bool empty: committed === "" && pending === ""
    readonly property real overflow: Math.max(line.textWidth - width, 0)

    implicitHeight: 44
    clip: true
    opacity: dimmed ? 0.55 : 1.0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Theme { id: theme }

    Text {
        id: placeholder
        visible: ticker.empty && !ticker.dimmed
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        elide: Text.ElideRight
        font.family: theme.family
        font.pixelSize: 13
        font.weight: ticker.micWarning ? Font.Medium : Font.Normal
        color: ticker.micWarning ? theme.amber : theme.dim
        text: view.placeholder
    }

    CaptionLine {
        id: line
        objectName: "tickerLine"
        visible: !placeholder.visible
        anchors.fill: parent
        committed: ticker.committed
        pending: ticker.pending
        font: view.captionFont
        scroll: ticker.overflow
        Behavior on scroll { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
}
