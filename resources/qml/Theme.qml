import QtQuick

// Colours and fonts the capsule views share.
QtObject {
    readonly property color amber: Qt.rgba(1.0, 0.76, 0.4, 1)
    readonly property color lightRed: Qt.rgba(1.0, 0.56, 0.56, 1)
    readonly property color badgeBlue: Qt.rgba(0.62, 0.86, 1.0, 1)
    readonly property color dim: Qt.rgba(1, 1, 1, 0.45)
    readonly property color accent: "#3d8bff"
    readonly property string family: view.captionFont.family
}
