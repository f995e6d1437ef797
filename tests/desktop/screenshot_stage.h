#pragma once

#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

namespace zelk::test {

// What a screenshot test puts behind the window it shoots: a painted desktop,
// light or dark, with lines of text from `textTop` down (so translucency and
// contrast show), and a compositor when the row asks for translucency.
class ScreenshotStage {
public:
    ScreenshotStage();
    ~ScreenshotStage();

    // Sets the stage from a test's SetUp. A row this desktop cannot give (no
    // xcompmgr, or a compositor already running for an opaque row) skips the
    // test; the caller returns when IsSkipped() or HasFatalFailure().
    void set(bool compositor, bool dark, int textTop, const std::function<bool()>& compositing);
    // Takes the backdrop down and stops the compositor the stage started.
    void clear();

    // build/<preset>/artefacts/<subfolder>, created.
    static QString artefactFolder(const QString& subfolder);

private:
    class Backdrop;
    std::unique_ptr<Backdrop> m_backdrop;
    QProcess m_compositor;
};

} // namespace zelk::test
