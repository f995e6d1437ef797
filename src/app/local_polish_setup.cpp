#include "app/local_polish_setup.h"

#include "core/folders.h"
#include "core/web_network_access.h"
#include "polish/cloud_account.h"
#include "polish/local_runtime_installer.h"
#include "polish/runtime_table.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zelk {

namespace {

QString findHelperScript() {
    for (const QString& candidate : {QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zelk/polish_helper.py"),
                                     QStringLiteral(ZELK_RESOURCES_DIR "/polish_helper.py")}) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

} // namespace

LocalPolishEngine::Environment localPolishEnvironment(const SystemInfo& system, MemoryPressureSource& pressure, Clock& clock) {
    LocalPolishEngine::Environment env;
    env.clock = &clock;
    env.physicalMemory = system.physicalMemory();
    env.root = folders::llmCache();
    env.helperScript = findHelperScript();
    if (const auto table = RuntimeTables::current()) {
        env.runtimeInstallable = true;
        env.runtimeBytes = LocalRuntimeInstaller(*table, env.root).approxBytes();
        env.installRuntime = [table = *table, root = env.root](DownloadMirror::Region region,
                                                               std::function<void(double)> progress) -> Task<void> {
            static WebNetworkAccess network;
            LocalRuntimeInstaller installer(table, root);
            Task<void> installing = installer.install(region, LocalRuntimeInstaller::networkFetcher(network, root), progress);
            co_await std::move(installing);
        };
    }
    env.memoryPressure = &pressure;
    env.region = [] {
        return CloudAccount::shared().isInternational() ? DownloadMirror::Region::international
                                                        : DownloadMirror::Region::domestic;
    };
    return env;
}

} // namespace zelk
