import QtQuick

// Right-click anywhere opens the capsule settings; a left drag moves the window.
MouseArea {
    property var onRightClick: function () {}
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    hoverEnabled: false
    onPressed: function (mouse) {
        if (mouse.button === Qt.RightButton)
            onRightClick()
        else
            panel.beginDrag()
    }
    onPositionChanged: function (mouse) {
        if (pressedButtons & Qt.LeftButton)
            panel.dragMoved()
    }
}
