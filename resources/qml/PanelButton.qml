import QtQuick

// A capsule-shaped button of the rewrite panel: the primary one on the violet
// gradient, the others on a faint white.
Item {
    id: button
    property string text
    property string icon: ""
    property bool primary: false
    signal clicked

    readonly property bool pressed: mouse.pressed
    implicitHeight: 32
    // From the parts, not the row: a row sizes itself only on its next polish.
    implicitWidth: label.implicitWidth + (button.icon !== "" ? 14 + row.spacing : 0) + 24
    opacity: !enabled ? 0.4 : (pressed ? 0.8 : 1)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        visible: !button.primary
        color: Qt.rgba(1, 1, 1, button.pressed ? 0.16 : 0.09)
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        visible: button.primary
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.4, 0.4, 1.0, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.6, 0.42, 1.0, 1) }
        }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.primary ? "white" : Qt.rgba(1, 1, 1, 0.85)
            font.family: panel.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Image {
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            source: visible ? panelModel.iconUrl(button.icon) : ""
            sourceSize: Qt.size(28, 28)
            width: 14
            height: 14
            opacity: button.primary ? 1 : 0.85
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
