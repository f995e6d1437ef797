import QtQuick

// The rewrite panel's microphone button: speak a further instruction, or end
// it while recording (filled red, with a ring pulsing outwards).
Item {
    id: button
    property string text
    property string icon
    property bool recording: false
    signal clicked

    readonly property bool pressed: mouse.pressed
    implicitHeight: 32
    // From the parts, not the row: a row sizes itself only on its next polish.
    implicitWidth: 14 + row.spacing + label.implicitWidth + 24
    opacity: !enabled ? 0.4 : (pressed ? 0.8 : 1)

    Rectangle {
        id: ring
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(1.0, 0.36, 0.45, 1)
        visible: button.recording
        property real progress: 0
        scale: 1 + 0.18 * progress
        opacity: 0.6 * (1 - progress)
        NumberAnimation on progress {
            from: 0
            to: 1
            duration: 833
            loops: Animation.Infinite
            running: ring.visible
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.recording ? Qt.rgba(1.0, 0.36, 0.45, 0.85) : Qt.rgba(1, 1, 1, button.pressed ? 0.18 : 0.11)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: panelModel.iconUrl(button.icon)
            sourceSize: Qt.size(28, 28)
            width: 14
            height: 14
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: "white"
            font.family: panel.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
