import QtQuick

// The live caption on one line; the newest words stay visible and the left
// edge fades while older words scroll out.
Item {
    id: ticker
    property string committed: ""
    property string pending: ""
    property bool dimmed: false
    property bool micWarning: false
    property color fadeColor: "#202025"
    readonly property bool empty: committed === "" && pending === ""
    readonly property real overflow: Math.max(line.implicitWidth - width, 0)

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

    Row {
        id: line
        objectName: "tickerLine"
        visible: !placeholder.visible
        anchors.verticalCenter: parent.verticalCenter
        x: -ticker.overflow
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Text {
            text: ticker.committed
            color: "white"
            font.family: theme.family
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        Text {
            text: ticker.pending
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: theme.family
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }

    Rectangle {
        objectName: "tickerFade"
        visible: line.visible && ticker.overflow > 0
        width: 28
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: ticker.fadeColor }
            GradientStop { position: 1; color: Qt.rgba(ticker.fadeColor.r, ticker.fadeColor.g, ticker.fadeColor.b, 0) }
        }
    }
}
