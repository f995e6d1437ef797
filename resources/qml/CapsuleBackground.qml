import QtQuick

// The dark pill background shared by the capsule, its hub and the rewrite
// panel: translucent where a compositor blends it, opaque otherwise.
Rectangle {
    property bool composited: panel ? panel.composited : true
    color: composited ? Qt.rgba(0.10, 0.10, 0.12, 0.94) : "#26262b"
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, composited ? 0.10 : 0.08)
    antialiasing: true
    // The black veil over the material.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Qt.rgba(0, 0, 0, 0.28)
        visible: parent.composited
    }
}
