import QtQuick

// A small white activity indicator.
Item {
    id: spinner
    implicitWidth: 12
    implicitHeight: 12
    Repeater {
        model: 8
        Rectangle {
            required property int index
            x: spinner.width / 2 - width / 2 + Math.cos(index * Math.PI / 4) * spinner.width * 0.36
            y: spinner.height / 2 - height / 2 + Math.sin(index * Math.PI / 4) * spinner.height * 0.36
            width: 2.4
            height: 2.4
            radius: 1.2
            color: "white"
            opacity: 0.2 + index / 10
        }
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: spinner.visible
    }
}
