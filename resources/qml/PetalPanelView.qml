import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One of the hub's panels: modes, tones or the capsule shortcuts.
Item {
    id: panelView
    property string kind: "modes"
    implicitWidth: 320
    implicitHeight: content.implicitHeight + 28
    // The pickers line up after the widest of their labels.
    readonly property real pickerLabelWidth: Math.max(56, Math.ceil(Math.max(slotMetrics.advanceWidth, defaultOutputLabel.implicitWidth)))

    TextMetrics {
        id: slotMetrics
        font.family: theme.family
        font.pixelSize: 12
        text: view.slotLabels[view.slotLabels.length - 1] || ""
    }

    Theme { id: theme }

    palette {
        window: "#2b2b31"
        base: "#34343b"
        alternateBase: "#3a3a42"
        button: "#3a3a42"
        buttonText: "white"
        text: "white"
        windowText: "white"
        highlight: theme.accent
        highlightedText: "white"
        placeholderText: Qt.rgba(1, 1, 1, 0.4)
        mid: "#50505a"
        light: "#4a4a52"
        dark: "#1e1e22"
    }

    CapsuleBackground {
        anchors.fill: parent
        radius: 20
    }

    ColumnLayout {
        id: content
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: panelView.kind === "modes" ? view.texts.modesTitle
                    : panelView.kind === "tones" ? view.texts.tonesTitle
                    : view.texts.settingsTitle
                color: "white"
                font.family: theme.family
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "closeButton"
                implicitWidth: 22
                implicitHeight: 22
                radius: 11
                color: closeMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(1, 1, 1, 0.08)
                Image {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    sourceSize: Qt.size(24, 24)
                    source: view.iconUrl("xmark")
                }
                MouseArea {
                    id: closeMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: view.closePanel()
                }
            }
        }

        // Modes and tones: one row each, a check mark on the current one.
        Repeater {
            model: panelView.kind === "modes" ? view.modes : panelView.kind === "tones" ? view.tones : []
            Rectangle {
                required property var modelData
                readonly property bool current: panelView.kind === "modes" ? modelData.mode === view.currentMode
                                                                             : modelData.tone === view.storedTone
                Layout.fillWidth: true
                implicitHeight: 28
                radius: 8
                color: rowMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    text: modelData.label
                    color: "white"
                    font.family: theme.family
                    font.pixelSize: 13
                }
                Image {
                    visible: parent.current
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    width: 14
                    height: 14
                    sourceSize: Qt.size(28, 28)
                    source: view.iconUrl("checkmark")
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: panelView.kind === "modes" ? view.chooseMode(modelData.mode) : view.chooseTone(modelData.tone)
                }
            }
        }

        // The custom prompt or custom tone, stored as typed.
        Text {
            visible: editor.visible
            Layout.topMargin: 4
            text: panelView.kind === "modes" ? view.texts.customPromptCaption : view.texts.customToneCaption
            color: theme.dim
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            font.family: theme.family
            font.pixelSize: 11
        }
        TextArea {
            id: editor
            objectName: "promptEditor"
            visible: (panelView.kind === "modes" && view.currentMode === "custom")
                  || (panelView.kind === "tones" && view.storedTone === 6)
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            wrapMode: TextEdit.Wrap
            font.family: theme.family
            font.pixelSize: 12
            color: "white"
            text: panelView.kind === "modes" ? view.customPrompt : view.customTonePrompt
            background: Rectangle { radius: 8; color: "#34343b"; border.color: Qt.rgba(1, 1, 1, 0.14) }
            onTextChanged: {
                if (panelView.kind === "modes")
                    view.customPrompt = text
                else
                    view.customTonePrompt = text
            }
        }

        // Capsule shortcuts: five slot pickers and the default output.
        Text {
            visible: panelView.kind === "settings"
            text: view.texts.slotsHint
            color: theme.dim
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            font.family: theme.family
            font.pixelSize: 11
        }
        Repeater {
            model: panelView.kind === "settings" ? 5 : 0
            RowLayout {
                required property int index
                Layout.fillWidth: true
                Text {
                    text: view.slotLabels[index] || ""
                    color: "white"
                    font.family: theme.family
                    font.pixelSize: 12
                    Layout.preferredWidth: panelView.pickerLabelWidth
                }
                ComboBox {
                    id: slotPicker
                    objectName: "slotPicker" + index
                    Layout.fillWidth: true
                    implicitHeight: 28
                    Connections {
                        target: slotPicker.popup
                        function onVisibleChanged() { panel.popupChanged(slotPicker.popup, slotPicker.popup.visible) }
                    }
                    font.family: theme.family
                    font.pixelSize: 12
                    model: view.petalActions
                    textRole: "label"
                    currentIndex: {
                        const raw = hub.petalSlots[index]
                        for (let i = 0; i < view.petalActions.length; ++i)
                            if (view.petalActions[i].action === raw)
                                return i
                        return -1
                    }
                    onActivated: function (i) { view.setSlot(index, view.petalActions[i].action) }
                }
            }
        }
        RowLayout {
            visible: panelView.kind === "settings"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Text {
                id: defaultOutputLabel
                objectName: "defaultOutputLabel"
                text: view.texts.defaultOutput
                color: "white"
                font.family: theme.family
                font.pixelSize: 12
                Layout.preferredWidth: panelView.pickerLabelWidth
            }
            ComboBox {
                id: defaultOutputPicker
                objectName: "defaultOutputPicker"
                Layout.fillWidth: true
                implicitHeight: 28
                Connections {
                    target: defaultOutputPicker.popup
                    function onVisibleChanged() { panel.popupChanged(defaultOutputPicker.popup, defaultOutputPicker.popup.visible) }
                }
                font.family: theme.family
                font.pixelSize: 12
                model: view.modes
                textRole: "label"
                currentIndex: {
                    for (let i = 0; i < view.modes.length; ++i)
                        if (view.modes[i].mode === view.defaultMode)
                            return i
                    return -1
                }
                onActivated: function (i) { view.setDefaultMode(view.modes[i].mode) }
            }
        }
    }
}
