import QtQuick

// The five slot petals, left to right, fanning out of the capsule.
Item {
    id: fan
    readonly property bool open: hub.expanded
    implicitWidth: 380
    implicitHeight: 72

    function actionOf(raw) {
        const all = view.petalActions
        for (let i = 0; i < all.length; ++i)
            if (all[i].action === raw)
                return all[i]
        return {}
    }
    function isSelected(raw) {
        if (raw === "tone")
            return view.toneSelected
        return view.isModeAction(raw) && raw === view.currentMode
    }

    CapsuleBackground {
        objectName: "fanBackground"
        anchors.fill: parent
        radius: 20
        opacity: fan.open ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Row {
        anchors.centerIn: parent
        spacing: (fan.implicitWidth - 16 - 5 * 56) / 4
        Repeater {
            model: hub.petalSlots
            PetalButton {
                required property string modelData
                required property int index
                action: fan.actionOf(modelData)
                selected: fan.isSelected(modelData)
                onTapped: view.tapPetal(modelData)
                opacity: fan.open ? 1 : 0
                transform: Translate { y: fan.open ? 0 : 18 + Math.abs(index - 2) * 6 }
                Behavior on opacity { NumberAnimation { duration: 220 + index * 30; easing.type: Easing.OutCubic } }
            }
        }
    }
}
