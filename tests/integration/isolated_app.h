#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace zelk::test {

// Folders of its own for a `zelk` started by a test: its home, and a runtime
// folder holding the single-instance claim, so no other Zelk of this desktop
// takes part.
struct IsolatedApp {
    QTemporaryDir home, runtime;

    QProcessEnvironment environment() const {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("ZELK_SHOW_MAIN");
        return env;
    }
};

} // namespace zelk::test
