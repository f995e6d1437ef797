#include "platform/linux/qt_clipboard.h"

#include "core/log.h"
#include "platform/linux/x11_windows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace zelk {

namespace {

QClipboard* board() { return QGuiApplication::clipboard(); }

const QMimeData* contents() { return board()->mimeData(QClipboard::Clipboard); }

// Whether a window was made on Qt's own connection, so Qt serves its clipboard.
bool isOurWindow(unsigned long window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    const xcb_setup_t* setup = xcb_get_setup(x11->connection());
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

} // namespace

QtClipboard::QtClipboard(QObject* parent) : QObject(parent) {
    connect(board(), &QClipboard::dataChanged, this, [this] { ++m_changes; });
}

bool QtClipboard::ownerAnswers() {
    // The server, not ownsClipboard(), says who owns the clipboard: Qt learns
    // of a new owner only when that event is handled, and until then it still
    // claims the clipboard while its reads already go to the new owner.
    const unsigned long owner = x11::selectionOwner(x11::display(), "CLIPBOARD");
    if (owner != 0 && isOurWindow(owner))
        return true;
    if (m_probedAt != m_changes || owner != m_probedOwner) {
        m_probedAt = m_changes;
        m_probedOwner = owner;
        m_ownerAnswered = x11::selectionOwnerAnswers(x11::display(), "CLIPBOARD", 300);
        if (!m_ownerAnswered)
            qCInfo(Log::app) << "剪贴板的持有程序没有应答，按空剪贴板处理";
    }
    return m_ownerAnswered;
}

QList<QStringList> QtClipboard::itemTypes() {
    if (!ownerAnswers())
        return {};
    const QMimeData* mime = contents();
    if (!mime)
        return {};
    const QStringList formats = mime->formats();
    if (formats.isEmpty())
        return {};
    return {formats};
}

std::optional<QByteArray> QtClipboard::data(int index, const QString& type) {
    if (!ownerAnswers())
        return std::nullopt;
    const QMimeData* mime = contents();
    if (index != 0 || !mime || !mime->hasFormat(type))
        return std::nullopt;
    QByteArray bytes = mime->data(type);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QString> QtClipboard::text() {
    if (!ownerAnswers())
        return std::nullopt;
    const QMimeData* mime = contents();
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

void QtClipboard::clear() {
    m_lastWrite.reset();
    board()->clear(QClipboard::Clipboard);
}

void QtClipboard::setText(const QString& text) {
    board()->setText(text, QClipboard::Clipboard);
    m_lastWrite = text;
}

bool QtClipboard::ownsLastWrite() {
    const unsigned long owner = x11::selectionOwner(x11::display(), "CLIPBOARD");
    if (!m_lastWrite || owner == 0 || !isOurWindow(owner))
        return false;
    const QMimeData* mime = contents();
    return mime && mime->hasText() && mime->text() == *m_lastWrite;
}

void QtClipboard::writeItems(const QList<Item>& items) {
    m_lastWrite.reset();
    auto* mime = new QMimeData;
    for (const Item& item : items) {
        for (const auto& [type, bytes] : item) {
            if (!mime->hasFormat(type))
                mime->setData(type, bytes);
        }
    }
    board()->setMimeData(mime, QClipboard::Clipboard);
}

} // namespace zelk
