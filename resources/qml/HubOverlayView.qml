import QtQuick

// The hub window's content: the petal fan, or the open panel.
Item {
    id: root
    readonly property real radius: 20
    implicitWidth: loader.item ? loader.item.implicitWidth : 1
    implicitHeight: loader.item ? loader.item.implicitHeight : 1

    HoverHandler {
        onHoveredChanged: view.hoverChanged(hovered)
    }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: hub.panel === "" ? fan : panelView
    }
    Component {
        id: fan
        PetalFanView {}
    }
    Component {
        id: panelView
        PetalPanelView { kind: hub.panel }
    }
}
