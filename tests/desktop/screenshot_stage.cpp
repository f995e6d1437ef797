#include "desktop/screenshot_stage.h"

#include "support/test_env.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <gtest/gtest.h>

namespace zelk::test {

class ScreenshotStage::Backdrop : public QRasterWindow {
public:
    bool dark = false;
    int textTop = 40;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(dark ? "#1b2330" : "#f3efe6"));
        g.setColorAt(1, QColor(dark ? "#3c2f4f" : "#9fc4e8"));
        p.fillRect(QRect(0, 0, width(), height()), g);
        p.setPen(QColor(dark ? "#c8c8d0" : "#333"));
        QFont f;
        f.setPixelSize(18);
        p.setFont(f);
        for (int y = textTop; y < height(); y += 28)
            p.drawText(40, y,
                       QStringLiteral("The quick brown fox jumps over the lazy dog — 敏捷的棕色狐狸跳过了懒狗。 0123456789"));
    }
};

ScreenshotStage::ScreenshotStage() : m_backdrop(std::make_unique<Backdrop>()) {}

ScreenshotStage::~ScreenshotStage() { clear(); }

void ScreenshotStage::set(bool compositor, bool dark, int textTop, const std::function<bool()>& compositing) {
    if (compositor && !compositing()) {
        m_compositor.start(QStringLiteral("xcompmgr"), {});
        if (!m_compositor.waitForStarted(5000))
            GTEST_SKIP() << "xcompmgr is not installed";
        ASSERT_TRUE(waitUntil(compositing, 5000));
    }
    if (!compositor && compositing())
        GTEST_SKIP() << "a compositor runs on this desktop";
    m_backdrop->dark = dark;
    m_backdrop->textTop = textTop;
    // Below everything, and not quite the whole screen, so the window manager never treats it as full-screen.
    m_backdrop->setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnBottomHint);
    m_backdrop->setGeometry(QGuiApplication::screens().first()->geometry().adjusted(0, 0, 0, -1));
    m_backdrop->show();
    ASSERT_TRUE(waitUntil([&] { return m_backdrop->isExposed(); }, 5000));
}

void ScreenshotStage::clear() {
    m_backdrop->hide();
    if (m_compositor.state() != QProcess::NotRunning) {
        m_compositor.kill();
        m_compositor.waitForFinished(5000);
    }
}

QString ScreenshotStage::artefactFolder(const QString& subfolder) {
    const QString folder = qEnvironmentVariable("ZELK_BUILD_DIR") + QStringLiteral("/artefacts/") + subfolder;
    QDir().mkpath(folder);
    return folder;
}

} // namespace zelk::test
