import QtQuick

// One petal: icon and short label; grows a little under the pointer.
Rectangle {
    id: button
    property var action: ({})
    property bool selected: false
    signal tapped()

    implicitWidth: 56
    implicitHeight: 56
    radius: 14
    color: selected ? Qt.rgba(0.24, 0.55, 1.0, 0.42) : hover.hovered ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(1, 1, 1, 0.07)
    border.width: selected ? 1 : 0
    border.color: Qt.rgba(0.55, 0.75, 1.0, 0.7)
    scale: hover.hovered ? 1.08 : 1.0
    Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Behavior on color { ColorAnimation { duration: 150 } }

    Theme { id: theme }

    HoverHandler { id: hover }
    TapHandler { onTapped: button.tapped() }

    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 9
        width: 22
        height: 22
        sourceSize: Qt.size(44, 44)
        source: button.action.icon || ""
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 35
        width: parent.width - 4
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: button.action.shortLabel || ""
        color: "white"
        font.family: theme.family
        font.pixelSize: 10
        font.weight: Font.Medium
    }
}
